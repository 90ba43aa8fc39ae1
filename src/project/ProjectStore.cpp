/*
 * Keeps a project's archive file in step with the TUpdateProject model: opening, creating, saving
 * entries, backups, and the temporary project used before the user names a file. OpenProject reads
 * the trailer and every list before it touches the model, and restores the previous archive if
 * anything fails. Each save opens a TArchiveUpdate and commits it; SaveProject and SaveStepEntry
 * run the smaller saves inside their own update. The lock from ProjectFileGuard is taken on open
 * and on Save As and released by CloseArchive. Backups are timestamped copies in a Backups folder
 * beside the file, trimmed to BackupsKept.
 */
#include "project/ProjectStore.h"

#include "project/ArchiveFileSource.h"
#include "support/AppFolders.h"
#include "support/Messages.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace krk {

namespace fs = std::filesystem;

namespace {

// Every line the store writes ends with CR LF.
const std::string kCrLf = "\r\n";

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string BaseName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// On any filesystem error the path comes back unchanged, so the comparison falls back to plain
// text.
std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    return ec ? path : p.string();
}

// When both files exist, device and inode are compared, so two spellings of one file match.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return CanonicalPath(a) == CanonicalPath(b);
}

// Drops the first character of a key, e.g. "A7" gives "7", so the description and comment entries
// become "O7.sql" and "K7.sql".
std::string KeyTail(const std::string& key)
{
    return key.empty() ? key : key.substr(1);
}

} // namespace

// Accepts CR, LF or CR LF as a line end. "a\r\nb\rc\n" gives "a", "b", "c": a last line without an
// end is kept, but a final end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Every line, the last included, gets CR LF, so SplitLines of the result gives the same lines
// back.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + kCrLf;
    return out;
}

std::string ScriptEntryName(const std::string& key)
{
    return key + ".sql";
}

std::string DescriptionEntryName(const std::string& key)
{
    return "O" + KeyTail(key) + ".sql";
}

std::string CommentEntryName(const std::string& key)
{
    return "K" + KeyTail(key) + ".sql";
}

TProjectStore::TProjectStore(TUpdateProject& project, TArchiveHost& host) : project_(project), host_(host)
{
    OnProgress = [this](const std::string& statusText) { host_.ArchiveProgress(statusText); };
}

std::string TProjectStore::TemporaryProjectPath() const
{
    // AppDir, when set, overrides the per-user data folder.
    std::string dir = AppDir.empty() ? AppDataDir(InitSystemTools().AppDir) : AppDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + TemporaryName;
}

bool TProjectStore::IsTemporaryProject(const std::string& path) const
{
    // The name check first spares a stat for most paths. SameFile then excludes a file of the same
    // name in another folder.
    if (path.empty() || BaseName(path) != TemporaryName)
        return false;
    return SameFile(path, TemporaryProjectPath());
}

void TProjectStore::CloseArchive()
{
    CheckIdle();
    lock_.Release();
    Close();
}

void TProjectStore::UpdateBegun()
{
    // A list left pending from an earlier update is dropped, so only a list saved in this update
    // can be promoted.
    pendingStepList_.reset();
}

void TProjectStore::UpdateWritten()
{
    // Only a list that SaveStepList produced in this update becomes the baseline StepListChanged
    // compares against.
    if (pendingStepList_) {
        savedStepList_ = *pendingStepList_;
        pendingStepList_.reset();
    }
}

void TProjectStore::UpdateCancelled()
{
    pendingStepList_.reset();
}

// The file's last 66 bytes are a 32-byte name, 32 bytes holding eight int32 values (four for the
// minimum version, four for the maximum), and the marker "OK".
void TProjectStore::ReadProjectTrailer(const std::string& path)
{
    std::string tail;
    {
        TFileStream file(path, TFileMode::OpenRead);
        std::int64_t size = file.Size();
        // A file shorter than 66 bytes has no trailer and takes the cleared branch below.
        if (size >= 66) {
            file.Seek(-66, TSeekOrigin::End);
            tail.resize(66);
            file.ReadBuffer(tail.data(), tail.size());
        }
    }
    Trailer.clear();
    if (tail.size() != 66 || tail.compare(64, 2, "OK") != 0) {
        project_.ApplicationCodeName.clear();
        project_.MinVersion = {0, 0, 0, 0};
        project_.MaxVersion = {0, 0, 0, 0};
        return;
    }
    Trailer = tail;
    // The name field is 32 bytes; a name without its zero ends there.
    std::string name = tail.substr(0, 32);
    // find returns npos when there is no zero, and substr then keeps all 32 bytes.
    project_.ApplicationCodeName = name.substr(0, name.find('\0'));
    TMemoryStream versions(tail.substr(32, 32));
    for (auto& v : project_.MinVersion)
        v = StreamReadInt32(versions);
    for (auto& v : project_.MaxVersion)
        v = StreamReadInt32(versions);
}

// Writes to a mkstemp file beside the target and renames it over the target, so the target is
// either the old file or the complete copy. The temporary file is removed on any failure.
void TProjectStore::CopyFile(const std::string& source, const std::string& target)
{
    // Copying a file onto itself does nothing when that file exists.
    if (SameFile(source, target) && FileExists(target))
        return;
    TFileStream in(source, TFileMode::OpenRead);
    std::string temp = target + ".krkcopy-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw EFOpenError("Cannot create file \"" + target + "\": " + std::strerror(errno));
    ::close(fd);
    try {
        {
            TFileStream out(temp, TFileMode::OpenReadWrite);
            std::string buffer(1 << 20, '\0');
            for (;;) {
                std::size_t n = in.Read(buffer.data(), buffer.size());
                if (n == 0)
                    break;
                out.Write(buffer.data(), n);
            }
            out.Flush();
        }
        ::chmod(temp.c_str(), 0644);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw EWriteError("Cannot replace file \"" + target + "\": " + std::strerror(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    FsyncDirectoryOf(target);
}

std::string TProjectStore::BackupName(const std::string& path) const
{
    std::string folder = FolderOf(path) + "Backups/";
    std::error_code ec;
    // If the Backups folder cannot be created, an error is thrown before any copy starts.
    fs::create_directories(folder, ec);
    if (ec)
        throw EArchiveError(Message(TMessage::BackupFolderNotCreated, {Quoted(folder), ec.message()}));
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds (0 to 999) keep backups made within the same second apart.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char stamp[64];
    // The suffix is ".YYYYMMDD.HHMMSS.mmm.bak", local time, zero-padded.
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d.%02d%02d%02d.%03d.bak", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return folder + BaseName(path) + stamp;
}

void TProjectStore::TrimBackups(const std::string& folder, const std::string& baseName)
{
    // The stamp sorts as the time does: the names' order is their age.
    const std::string prefix = baseName + ".";
    std::vector<std::string> backups;
    std::error_code ec;
    // A folder that cannot be listed sets ec and leaves the list empty.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // After "<base>." come exactly 23 characters: the eight-digit date, a dot, six digits, a
        // dot, three digits and ".bak".
        if (name.size() == prefix.size() + 23 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".bak") == 0 && entry.is_regular_file(ec))
            backups.push_back(name);
    }
    std::sort(backups.begin(), backups.end());
    // Deletes from the oldest until BackupsKept remain, e.g. seven backups with five kept remove
    // indices 0 and 1.
    for (std::size_t i = 0; i + BackupsKept < backups.size(); ++i)
        fs::remove(folder + backups[i], ec);
}

void TProjectStore::MakeBackup(const std::string& path)
{
    // BackupsKept of 0 turns off backups on open; MoveToBackups does not check it.
    if (BackupsKept == 0)
        return;
    std::string target = BackupName(path);
    CopyFile(path, target);
    TrimBackups(FolderOf(target), BaseName(path));
}

void TProjectStore::MoveToBackups(const std::string& path)
{
    std::string target = BackupName(path);
    // A rename fails across filesystems; the file is then copied and the original deleted.
    if (::rename(path.c_str(), target.c_str()) != 0) {
        CopyFile(path, target);
        ::unlink(path.c_str());
    }
    FsyncDirectoryOf(target);
    TrimBackups(FolderOf(target), BaseName(path));
}

bool TProjectStore::TemporaryProjectHoldsWork() const
{
    struct stat sb {};
    const std::string path = TemporaryProjectPath();
    // A temporary project counts as holding work only when it is larger than an empty archive.
    return ::stat(path.c_str(), &sb) == 0 && static_cast<std::size_t>(sb.st_size) > EmptyArchiveBytes().size();
}

void TProjectStore::DisposeTemporaryProject()
{
    if (!IsTemporaryProject())
        return;
    // The path is taken before CloseArchive, since it is still needed after the archive closes.
    const std::string path = FileName();
    CloseArchive();
    if (!FileExists(path))
        return;
    if (TemporaryProjectHoldsWork())
        MoveToBackups(path);
    else
        ::unlink(path.c_str());
}

// Looks for "undefined-<digits>.upr" files whose process is gone. Those with content go to the
// backups; empty ones are deleted. This process's own TemporaryName is skipped.
void TProjectStore::KeepLeftoverTemporaryProjects()
{
    std::string folder = FolderOf(TemporaryProjectPath());
    if (folder.empty())
        folder = "./";
    const std::size_t emptySize = EmptyArchiveBytes().size();
    std::error_code ec;
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // "undefined-<process>.upr" of an editor that is gone.
        const std::string head = "undefined-", tail = ".upr";
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0 || name == TemporaryName)
            continue;
        std::string pid = name.substr(head.size(), name.size() - head.size() - tail.size());
        // At most nine digits, so stol cannot overflow and the id fits pid_t. The length check
        // above guarantees at least one digit.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
            continue;
        long id = std::stol(pid);
        // This uses the same liveness probe as the lock: EPERM still means alive.
        if (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM)
            continue;
        leftovers.push_back(folder + name);
    }
    // Files are collected first and moved afterwards, so the folder is not changed while it is
    // being iterated.
    for (const auto& path : leftovers) {
        struct stat sb {};
        if (::stat(path.c_str(), &sb) != 0)
            continue;
        // A failure on one leftover is swallowed so the others are still handled.
        try {
            if (static_cast<std::size_t>(sb.st_size) > emptySize)
                MoveToBackups(path);
            else
                ::unlink(path.c_str());
        } catch (const std::exception&) {
        }
    }
}

void TProjectStore::NewProject()
{
    // The model is reset before the archive closes. In editor mode, earlier temporary work goes to
    // the backups and a fresh empty archive is opened.
    CheckIdle();
    std::string path = TemporaryProjectPath();
    project_.SetProjectFileName(path);
    project_.MinVersion = {0, 0, 0, 0};
    project_.MaxVersion = {0, 0, 0, 0};
    project_.ClearProject();
    project_.RecordHistory = false;
    project_.Identity = NewProjectIdentity();
    CloseArchive();
    Trailer.clear();
    savedStepList_.clear();
    savedSettings_.clear();
    readOnlyReason_.clear();
    // Outside editor mode no file is created or moved.
    if (!host_.EditorMode()) {
        // A batch run writes no file: the empty project lives in memory.
        OpenEmptyInMemory(path);
        return;
    }
    // The per-user folder of an installed program may not exist yet.
    std::error_code ec;
    fs::create_directories(FolderOf(path), ec);
    // Work in the temporary project is never emptied: it goes to the backups.
    if (TemporaryProjectHoldsWork())
        MoveToBackups(path);
    WriteEmptyArchive(path);
    Open(path, false);
}

// Each definition value defaults to 0. A value line without a matching name, or one that is not an
// integer, throws with its 1-based line number: three names and four values fail at line "4".
void TProjectStore::ReadProjectLists(const std::string& path, std::vector<std::string>& names,
                                     std::vector<std::string>& keys, std::vector<std::string>& definitionNames,
                                     std::vector<std::int32_t>& values, std::optional<std::string>& tableNames)
{
    names = SplitLines(ReadEntry(StepNamesEntry).value_or(""));
    keys = SplitLines(ReadEntry(StepKeysEntry).value_or(""));
    definitionNames = SplitLines(ReadEntry(DefinitionsEntry).value_or(""));
    // values is sized by the names, so the definition loop in OpenProject can index it safely.
    values.assign(definitionNames.size(), 0);
    if (auto text = ReadEntry(DefinitionValuesEntry)) {
        std::vector<std::string> lines = SplitLines(*text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string line = std::to_string(i + 1);
            if (i >= values.size())
                throw EArchiveError(Message(TMessage::DefinitionValueWithoutName,
                                            {Quoted(lines[i]), line, Quoted(DefinitionValuesEntry), Quoted(path)}));
            auto value = TryStrToInt(lines[i]);
            if (!value)
                throw EArchiveError(Message(TMessage::DefinitionValueNotInteger,
                                            {Quoted(lines[i]), line, Quoted(DefinitionValuesEntry), Quoted(path)}));
            values[i] = *value;
        }
    }
    tableNames = ReadEntry(TableNamesEntry);
}

void TProjectStore::OpenProject(const std::string& path, const std::vector<std::string>& definitions)
{
    // The previous file, read-only state, trailer, reason and versions are kept so a failed open
    // can restore them.
    CheckIdle();
    bool editor = host_.EditorMode();
    // A project that cannot be opened leaves the previous one open.
    const std::string previous = IsOpen() ? FileName() : std::string();
    const bool previousReadOnly = ReadOnly();
    const std::string previousTrailer = Trailer, previousReason = readOnlyReason_;
    const auto previousMin = project_.MinVersion, previousMax = project_.MaxVersion;
    CloseArchive();
    std::vector<std::string> names, keys, definitionNames;
    std::vector<std::int32_t> values;
    std::optional<std::string> tableNames;
    // Outside editor mode a project is always opened read-only.
    bool readOnly = !editor;
    try {
        project_.MinVersion = {0, 0, 0, 0};
        project_.MaxVersion = {0, 0, 0, 0};
        readOnlyReason_.clear();
        if (editor) {
            // A file this editor cannot write, or one another editor
            // holds, is opened read-only; saving asks for another name.
            const std::string folder = FolderOf(path).empty() ? "." : FolderOf(path);
            struct stat sb {};
            // A file with no write bits at all is read-only even where access would allow writing,
            // as for a superuser.
            const bool markedReadOnly = ::stat(path.c_str(), &sb) == 0 && (sb.st_mode & 0222) == 0;
            // A folder without write access also forces read-only, since the lock and the
            // temporary copies are created in that folder.
            if ((FileExists(path) && (markedReadOnly || ::access(path.c_str(), W_OK) != 0)) ||
                ::access(folder.c_str(), W_OK) != 0)
                readOnlyReason_ = Message(TMessage::ProjectFolderReadOnly, {Quoted(path)});
            else if (!IsTemporaryProject(path) && !lock_.Acquire(path))
                readOnlyReason_ = Message(TMessage::ProjectHeldElsewhere,
                                          {Quoted(path), std::to_string(lock_.HolderId())});
            readOnly = !readOnlyReason_.empty();
        }
        // A file the user names is opened as it is, the program folder's
        // temporary project too; only NewProject empties that one.
        if (FileExists(path)) {
            // A backup is made on open only for a named project that will be written.
            if (editor && !readOnly && !IsTemporaryProject(path))
                MakeBackup(path);
            ReadProjectTrailer(path);
        } else {
            // A missing file cannot be created read-only, so it is an error.
            if (readOnly)
                throw EArchiveError(Message(TMessage::ProjectFileNotFound, {Quoted(path)}));
            Trailer.clear();
            WriteEmptyArchive(path);
        }
        // A batch run only reads: the archive cannot write the file.
        Open(path, readOnly);
        // Everything is read and checked before the model changes; a
        // project that fails is closed again. Opening never writes the
        // project (a start that is refused after it must leave the file
        // as it was); the entries are marked archived by the first save.
        ReadProjectLists(path, names, keys, definitionNames, values, tableNames);
    } catch (...) {
        // The failed archive is closed and its lock dropped before the previous project is
        // reopened.
        if (IsOpen())
            CloseArchive();
        lock_.Release();
        if (!previous.empty()) {
            try {
                Trailer = previousTrailer;
                readOnlyReason_ = previousReason;
                project_.MinVersion = previousMin;
                project_.MaxVersion = previousMax;
                // The lock is taken again only if the previous project was writable.
                if (!previousReadOnly && !IsTemporaryProject(previous))
                    lock_.Acquire(previous);
                Open(previous, previousReadOnly);
            } catch (...) {
            }
        }
        // Errors while restoring are swallowed so the original exception is the one rethrown.
        throw;
    }
    project_.ClearProject();
    // Steps are numbered from 1. A step with no key line keeps an empty key, and each step starts
    // with one cursor at zero.
    for (std::size_t i = 0; i < names.size(); ++i) {
        TUpdateStep step;
        step.Number = static_cast<int>(i) + 1;
        step.Name = names[i];
        if (i < keys.size())
            step.Key = keys[i];
        step.Cursors.push_back(TCursor{0, 0, 0});
        project_.Steps.push_back(std::move(step));
    }
    for (std::size_t i = 0; i < definitionNames.size(); ++i)
        project_.ConditionalDefinitions.push_back({definitionNames[i], values[i]});
    project_.MergeDefinitions(definitions);
    if (tableNames)
        project_.TableNames = SplitLines(*tableNames);
    project_.RecordHistory = false;
    project_.Identity.clear();
    savedSettings_ = ReadEntry(SettingsEntry).value_or(std::string());
    // Settings are "name=value" lines with names matched case-insensitively; lines without '=' are
    // skipped. Any nonzero integer turns history on.
    if (!savedSettings_.empty())
        for (const std::string& line : SplitLines(savedSettings_)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string name = Trim(line.substr(0, eq));
            if (SameText(name, kHistorySetting))
                project_.RecordHistory = StrToIntDef(Trim(line.substr(eq + 1)), 0) != 0;
            else if (SameText(name, kIdentitySetting))
                project_.Identity = Trim(line.substr(eq + 1));
        }
    // EntryTime compares entry times against this moment.
    project_.OpenTime = std::chrono::system_clock::now();
    // This becomes the baseline StepListChanged compares against.
    savedStepList_ = SavedStepList();
}

std::string TProjectStore::SavedStepList() const
{
    // Name and key of each step on separate lines, so a rename, a reorder or a key change each
    // alter the list.
    std::string list;
    for (const auto& step : project_.Steps)
        list += step.Name + '\n' + step.Key + '\n';
    return list;
}

bool TProjectStore::StepListChanged() const
{
    return SavedStepList() != savedStepList_;
}

void TProjectStore::SaveStepList()
{
    // Renumbered before writing, so the numbers match the list order.
    project_.Renumber();
    std::string names, keys;
    for (const auto& step : project_.Steps) {
        names += step.Name + kCrLf;
        keys += step.Key + kCrLf;
    }
    TArchiveUpdate update(*this);
    WriteEntry(StepNamesEntry, std::move(names));
    WriteEntry(StepKeysEntry, std::move(keys));
    MarkEntriesArchived();
    // Held as pending until UpdateWritten promotes it once the update reaches the file.
    pendingStepList_ = SavedStepList();
    update.Commit();
}

void TProjectStore::SaveDefinitions()
{
    std::string names, values;
    for (const auto& d : project_.ConditionalDefinitions) {
        names += d.Name + kCrLf;
        values += std::to_string(d.Enabled) + kCrLf;
    }
    TArchiveUpdate update(*this);
    WriteEntry(DefinitionsEntry, std::move(names));
    WriteEntry(DefinitionValuesEntry, std::move(values));
    MarkEntriesArchived();
    update.Commit();
}

void TProjectStore::SaveTableNames()
{
    TArchiveUpdate update(*this);
    WriteEntry(TableNamesEntry, JoinLines(project_.TableNames));
    MarkEntriesArchived();
    update.Commit();
}

void TProjectStore::SaveSettings()
{
    // Lines the program does not know are kept as they are; a project that
    // never had the history setting on does not get the line.
    if (project_.Identity.empty())
        project_.Identity = NewProjectIdentity();
    // Built from what was read at the opening (or written since), so that
    // a save of a step does not read the entry again.
    std::vector<std::string> lines;
    // Known lines are rewritten in place and unknown ones kept. For example, "X=1" alone with
    // history off gives "X=1" plus a new identity line.
    if (!savedSettings_.empty())
        lines = SplitLines(savedSettings_);
    bool history = false, identity = false;
    for (std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = Trim(line.substr(0, eq));
        if (SameText(name, kHistorySetting)) {
            history = true;
            line = std::string(kHistorySetting) + "=" + (project_.RecordHistory ? "1" : "0");
        } else if (SameText(name, kIdentitySetting)) {
            identity = true;
            line = std::string(kIdentitySetting) + "=" + project_.Identity;
        }
    }
    if (!history && project_.RecordHistory)
        lines.push_back(std::string(kHistorySetting) + "=1");
    if (!identity)
        lines.push_back(std::string(kIdentitySetting) + "=" + project_.Identity);
    const std::string text = JoinLines(lines);
    // Nothing is written when the text is unchanged; savedSettings_ changes only after the commit.
    if (text == savedSettings_)
        return;
    TArchiveUpdate update(*this);
    WriteEntry(SettingsEntry, text);
    MarkEntriesArchived();
    update.Commit();
    savedSettings_ = text;
}

void TProjectStore::SaveProject()
{
    // The four saves each open their own update inside this one, and it is committed once at the
    // end.
    TArchiveUpdate update(*this);
    SaveStepList();
    SaveDefinitions();
    SaveTableNames();
    SaveSettings();
    update.Commit();
}

bool TProjectStore::SaveStepEntry(std::string (*entryName)(const std::string&), const std::vector<std::string>& lines,
                                   bool withLists)
{
    int current = project_.CurrentStep;
    // With no valid current step nothing is written and false is returned.
    if (current < 0 || current >= project_.StepCount())
        return false;
    TArchiveUpdate update(*this);
    WriteEntry(entryName(project_.Steps[static_cast<std::size_t>(current)].Key), JoinLines(lines));
    // A script save also writes the whole project within the same update.
    if (withLists)
        SaveProject();
    MarkEntriesArchived();
    update.Commit();
    return true;
}

bool TProjectStore::SaveScriptText(const std::vector<std::string>& lines)
{
    return SaveStepEntry(ScriptEntryName, lines, true);
}

bool TProjectStore::SaveDescription(const std::vector<std::string>& lines)
{
    return SaveStepEntry(DescriptionEntryName, lines, false);
}

bool TProjectStore::SaveComment(const std::vector<std::string>& lines)
{
    return SaveStepEntry(CommentEntryName, lines, false);
}

void TProjectStore::CheckMovable() const
{
    CheckIdle();
    if (!IsOpen())
        throw EArchiveError("Nie otwarto projektu");
    if (InUpdate())
        throw EArchiveError(Message(TMessage::RenameDuringUpdate));
}

// True only when the new name is a different file that already exists.
bool TProjectStore::SaveAsReplaces(const std::string& newName) const
{
    return !SameFile(FileName(), newName) && FileExists(newName);
}

void TProjectStore::SaveAs(const std::string& newName)
{
    // A read-only project is saved under another name, and writable there.
    CheckMovable();
    std::string oldName = FileName();
    // Saving onto the same file changes only the name in the model.
    if (SameFile(oldName, newName)) {
        project_.SetProjectFileName(newName);
        return;
    }
    bool moveTemporary = IsTemporaryProject(oldName);
    CloseArchive();
    try {
        bool moved = false;
        if (moveTemporary) {
            // The temporary project is moved by renaming; anything else, or a failed rename, is
            // copied.
            moved = ::rename(oldName.c_str(), newName.c_str()) == 0;
            if (moved) {
                FsyncDirectoryOf(newName);
                FsyncDirectoryOf(oldName);
            }
        }
        if (!moved) {
            CopyFile(oldName, newName);
            // After a copy, the temporary original is removed.
            if (moveTemporary)
                ::unlink(oldName.c_str());
        }
        lock_.Acquire(newName);
        Open(newName, false);
    } catch (...) {
        // On failure, the old file is reopened if it is still there.
        if (!IsOpen() && FileExists(oldName))
            Open(oldName, ReadOnly());
        throw;
    }
    // The new file was opened writable, so any read-only reason no longer applies.
    readOnlyReason_.clear();
    project_.SetProjectFileName(newName);
}

void TProjectStore::SaveCopyAs(const std::string& newName)
{
    CheckMovable();
    struct TCopied {
        std::string Name, Data, Comment;
    };
    std::vector<TCopied> entries;
    // Every entry, with its data and comment, is read into memory before the archive closes,
    // because the new file is built from scratch.
    for (const std::string& name : EntryNames()) {
        auto info = FindEntry(name);
        entries.push_back({name, ReadEntry(name).value_or(""), info ? info->Comment : std::string()});
    }
    const std::string oldName = FileName();
    const bool oldReadOnly = ReadOnly();
    CloseArchive();
    try {
        WriteEmptyArchive(newName);
        lock_.Acquire(newName);
        Open(newName, false);
        TArchiveUpdate update(*this);
        for (auto& e : entries)
            AddEntry(e.Name, std::move(e.Data), e.Comment);
        update.Commit();
    } catch (...) {
        if (IsOpen())
            CloseArchive();
        lock_.Release();
        // On failure the old file is reopened with its former read-only state; the old file itself
        // is never written.
        if (FileExists(oldName))
            Open(oldName, oldReadOnly);
        throw;
    }
    readOnlyReason_.clear();
    project_.SetProjectFileName(newName);
}

void TProjectStore::RemoveStep(int index)
{
    if (index < 0 || index >= project_.StepCount())
        return;
    // The removed step is kept so it can be reinserted at the same index if the save fails.
    auto position = project_.Steps.begin() + index;
    TUpdateStep removed = *position;
    TArchiveUpdate update(*this);
    DeleteEntries(ScriptEntryName(removed.Key));
    project_.Steps.erase(position);
    try {
        SaveStepList();
        update.Commit();
    } catch (...) {
        project_.Steps.insert(project_.Steps.begin() + index, std::move(removed));
        project_.Renumber();
        throw;
    }
    // CurrentStep is clamped to the last step, which gives -1 when no steps remain.
    if (project_.CurrentStep >= project_.StepCount())
        project_.CurrentStep = project_.StepCount() - 1;
}

TStepTexts TProjectStore::ReadStepTexts(const TUpdateStep& step)
{
    TStepTexts texts;
    // A missing entry reads as empty text.
    texts.Script = ReadEntry(ScriptEntryName(step.Key)).value_or("");
    texts.Description = ReadEntry(DescriptionEntryName(step.Key)).value_or("");
    texts.Comment = ReadEntry(CommentEntryName(step.Key)).value_or("");
    return texts;
}

TStepTexts TProjectStore::ReadStepTexts(int index)
{
    if (index < 0 || index >= project_.StepCount())
        throw EArchiveError("Nie ma kroku o numerze " + std::to_string(index + 1));
    return ReadStepTexts(project_.Steps[static_cast<std::size_t>(index)]);
}

std::optional<TEntryTime> TProjectStore::EntryTime(const std::string& name)
{
    auto info = FindEntry(name);
    if (!info)
        return std::nullopt;
    TEntryTime result;
    result.Time = info->Time;
    std::tm tm {};
    ::localtime_r(&info->Time, &tm);
    char text[64];
    // Local time as "dd.mm.yyyy hh:mm".
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min);
    result.Text = text;
    // The stored time has two-second steps: an entry written in the same
    // two seconds as the opening still counts as written after it.
    std::time_t opened = std::chrono::system_clock::to_time_t(project_.OpenTime);
    // For example, opening at second 7 rounds down to 6, so an entry stamped at second 6 is marked
    // red.
    opened -= opened % 2;
    result.Red = info->Time >= opened;
    return result;
}

} // namespace krk
