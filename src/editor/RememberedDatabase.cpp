/*
 * Keeps, in the user's INI settings, one map from a project file's absolute path to the name of
 * its database. Lookups and updates convert the name between Windows-1250 and QString. A
 * temporary, unsaved or closed project has no key, so both calls do nothing for it.
 */
#include "editor/RememberedDatabase.h"

#include "editor/QtText.h"
#include "project/ProjectStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

namespace krk {

namespace {

const QString kKey = QStringLiteral("Projekty/Bazy");

QSettings UserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Krokownik"),
                     QStringLiteral("Krokownik"));
}

// The project's absolute path; empty for a project that has no file of its own.
QString ProjectKey(const TProjectStore& archive)
{
    if (!archive.IsOpen() || archive.IsTemporaryProject() || archive.FileName().empty())
        return {};
    // The path is decoded with the local file-name encoding and made absolute, so a relative and
    // an absolute opening of one file share a single entry.
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(archive.FileName()))).absoluteFilePath();
}

} // namespace

std::optional<std::string> RememberedDatabase(const TProjectStore& archive)
{
    const QString project = ProjectKey(archive);
    if (project.isEmpty())
        return std::nullopt;
    const QVariant name = UserSettings().value(kKey).toMap().value(project);
    // A missing entry and an empty name both count as nothing remembered.
    if (!name.isValid() || name.toString().isEmpty())
        return std::nullopt;
    return ToCp1250(name.toString());
}

void RememberDatabase(const TProjectStore& archive, const std::string& databaseName)
{
    const QString project = ProjectKey(archive);
    if (project.isEmpty())
        return;
    QSettings settings = UserSettings();
    // The whole map is read, changed and written back, so the entries of other projects are kept.
    QVariantMap databases = settings.value(kKey).toMap();
    if (databaseName.empty())
        databases.remove(project);
    else
        databases.insert(project, FromCp1250(databaseName));
    settings.setValue(kKey, databases);
}

} // namespace krk
