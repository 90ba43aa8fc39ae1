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
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    if (archive.IsOpen() && !archive.IsTemporaryProject()) {
        const QFileInfo project(QFile::decodeName(QByteArray::fromStdString(archive.FileName())));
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
