/*
 * Keeps the last chosen folder in a process-wide static. File dialogs start there, or else in the
 * project file's folder, or else in the home folder.
 */
#include "editor/FileDialogFolder.h"

#include "project/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace krk {

namespace {

QString& LastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString FileDialogFolder(const TProjectStore& archive)
{
    // A closed or temporary project counts as having no file and passes an empty name.
    return FileDialogFolder(archive.IsOpen() && !archive.IsTemporaryProject() ? archive.FileName() : std::string());
}

QString FileDialogFolder(const std::string& projectFile)
{
    // A remembered folder that has been deleted since is passed over rather than returned.
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    if (!projectFile.empty()) {
        const QFileInfo project(QFile::decodeName(QByteArray::fromStdString(projectFile)));
        if (project.absoluteDir().exists())
            return project.absolutePath();
    }
    return QDir::homePath();
}

void RememberDialogFolder(const QString& chosenFile)
{
    if (!chosenFile.isEmpty())
        LastFolder() = QFileInfo(chosenFile).absolutePath();
}

void ForgetDialogFolder()
{
    LastFolder().clear();
}

} // namespace krk
