/*
 * Keeps the project file as a libzip archive and maps the project model onto its entries: step
 * names and keys, conditional definitions, table names, settings, and for each step a script,
 * description and comment. Changes are grouped between BeginUpdate and EndUpdate, which nest by
 * depth. Only the outermost EndUpdate writes, through Commit, which closes the archive with
 * zip_close and reopens the new file. pending_ holds the data of entries added in the open update
 * until they are written and answers reads of them, and dirty_ tells whether anything changed.
 * busy_ makes CheckIdle refuse calls while zip_close runs. Opening, saving under a new name and
 * new projects also handle the 66-byte trailer, the editor's lock, backups in a Backups folder and
 * the temporary project.
 */
#include "project/ProjectArchive.h"

#include "project/ArchiveFileSource.h"
#include "support/AppFolders.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace krk {

namespace fs = std::filesystem;

namespace {

const std::string kCrLf = "\r\n";

// Gives Polish texts for the codes a damaged, foreign or wrongly encrypted project produces, and
// libzip's own text for every other code.
std::string ZipErrorText(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return "plik nie jest archiwum ZIP";
    case ZIP_ER_WRONGPASSWD:
        return "archiwum ma inne has\xB3o";
    case ZIP_ER_NOPASSWD:
        return "wpis wymaga has\xB3" "a";
    case ZIP_ER_CRC:
        return "b\xB3\xB9" "d sumy kontrolnej (uszkodzone dane lub inne has\xB3o)";
    case ZIP_ER_INCONS:
        return "archiwum jest niesp\xF3jne";
    case ZIP_ER_EXISTS:
        return "archiwum zawiera dwa wpisy o tej samej nazwie";
    default:
        return zip_error_strerror(error);
    }
}

std::string ZipErrorText(zip_t* zip)
{
    return ZipErrorText(zip_get_error(zip));
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Matches a name against a mask in which '*' stands for any run of characters, none included, and
// '?' for exactly one character; letters compare without case through the Windows-1250 upper-case
// mapping. For "*.HASH" and "ab.hash" the star tries each tail of the name until ".hash" matches
// the rest of the mask.
bool MatchMask(const char* mask, const char* name)
{
    for (; *mask; ++mask, ++name) {
        if (*mask == '*') {
            // Tries the rest of the mask at every position of the name, its end included, so a
            // trailing star matches any remainder.
            for (const char* rest = name;; ++rest) {
                if (MatchMask(mask + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name)
            return false;
        if (*mask != '?' && UpperChar1250(*mask) != UpperChar1250(*name))
            return false;
    }
    // The mask is used up, so the name matches only when it is used up as well.
    return !*name;
}

bool MatchesMask(const std::string& mask, const std::string& name)
{
    // Both catch-all masks match every name, one without a dot included, without walking it.
    if (mask == "*.*" || mask == "*")
        return true;
    return MatchMask(mask.c_str(), name.c_str());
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

std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    // A path that cannot be normalised is compared as given.
    return ec ? path : p.string();
}

// Two existing paths are the same file when device and inode agree, whatever their spelling. When
// either does not exist, the normalised absolute paths are compared instead.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return CanonicalPath(a) == CanonicalPath(b);
}

// libzip would cut a longer name to its low 16 bits of length.
void CheckEntryName(const std::string& name)
{
    // An empty name is refused as well, and the message gives the length in bytes.
    if (name.empty() || name.size() > 0xFFFF)
        throw EArchiveError("Nieprawid\xB3owa nazwa wpisu archiwum (" + std::to_string(name.size()) + " bajt\xF3w)");
}

std::string KeyTail(const std::string& key)
{
    // Drops the key's first character, so for key "S12" the description entry is "O12.sql" and the
    // comment entry "K12.sql".
    return key.empty() ? key : key.substr(1);
}

} // namespace

// Each CR, LF or CR LF pair ends a line, and a last line without an end is kept. "a\r\nb\n" and
// "a\r\nb" both give "a" and "b", while "a\n\n" gives "a" and one empty line.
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

// Every line, the last included, ends in CR LF; an empty list gives empty text.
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

TProjectArchive::TProjectArchive(TUpdateProject& project, TArchiveHost& host, TUiServices& ui)
    : project_(project), host_(host), ui_(ui)
{
}

TProjectArchive::~TProjectArchive()
{
    // Dropping the archive writes nothing: changes of an update that was not committed are lost.
    if (zip_) {
        zip_discard(zip_);
        zip_ = nullptr;
    }
}

std::string TProjectArchive::TemporaryProjectPath() const
{
    // An AppDir that is set wins; otherwise the program's per-user data folder is used. A slash is
    // added only when missing.
    std::string dir = AppDir.empty() ? AppDataDir(InitSystemTools().AppDir) : AppDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + TemporaryName;
}

bool TProjectArchive::IsTemporaryProject(const std::string& path) const
{
    // The cheap base-name test comes first; only a matching name is compared as a file with the
    // temporary project's path.
    if (path.empty() || BaseName(path) != TemporaryName)
        return false;
    return SameFile(path, TemporaryProjectPath());
}

void TProjectArchive::CheckIdle() const
{
    // Set while zip_close writes. The progress callback pumps messages, and this check keeps a
    // call made from there away from the archive being closed.
    if (busy_)
        throw EArchiveError("Archiwum projektu jest w trakcie zapisu");
}

void TProjectArchive::CheckWritable() const
{
    CheckIdle();
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    if (readOnly_)
        throw EArchiveError("Projekt " + Quoted(fileName_) + " otwarto tylko do odczytu");
}

// The editor shows the text to the person; a batch run writes it to the log.
void TProjectArchive::Report(const std::string& text)
{
    if (host_.EditorMode())
        ui_.ShowInfoMessage(text);
    else
        host_.WriteLog(text);
}

void TProjectArchive::ProgressCallback(zip_t*, double done, void* self)
{
    auto* archive = static_cast<TProjectArchive*>(self);
    char percent[64];
    // done runs from 0 to 1, so 0.5 appears as 50 inside the brackets.
    std::snprintf(percent, sizeof percent, "%.15g", done * 100.0);
    try {
        archive->host_.ArchiveProgress(std::string("Uaktualnianie [") + percent + "] ");
        archive->ui_.ProcessMessages();
    } catch (...) {
        // An exception must not cross libzip; the save goes on.
    }
}

void TProjectArchive::OpenArchive(const std::string& path, bool readOnly)
{
    // Temporary files of an interrupted save are cleared before the project is read.
    RemoveLeftoverSaveFiles(path);
    // Creates the project source with the trailer and opens it, read-only when asked, freeing the
    // source itself when libzip refuses it. A failure throws with its reason, with the system's
    // text added for open and read errors. The exception is an inconsistency found under
    // ZIP_CHECKCONS, which returns null so the caller can retry.
    auto attempt = [&](int flags, int& code) -> zip_t* {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = CreateProjectFileSource(path, !readOnly, &error, trailer_);
        zip_t* zip = src ? zip_open_from_source(src, flags | (readOnly ? ZIP_RDONLY : 0), &error) : nullptr;
        if (!zip && src)
            zip_source_free(src);
        code = zip_error_code_zip(&error);
        if (!zip) {
            std::string why = ZipErrorText(&error);
            if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
                why += std::string(": ") + std::strerror(zip_error_code_system(&error));
            zip_error_fini(&error);
            if (code != ZIP_ER_INCONS || !(flags & ZIP_CHECKCONS))
                throw EArchiveError("Nie mo\xBFna otworzy\xE6 projektu " + Quoted(path) + ": " + why);
            return nullptr;
        }
        zip_error_fini(&error);
        return zip;
    };
    int code = 0;
    // The consistency check also refuses the trailer some projects carry;
    // such files are opened without it and checked for repeated names here.
    zip_t* zip = attempt(ZIP_CHECKCONS, code);
    if (!zip) {
        // Without ZIP_CHECKCONS every failure throws, so zip is not null here. Names are compared
        // in upper case because Locate falls back to a lookup that ignores case.
        zip = attempt(0, code);
        std::set<std::string> names;
        zip_int64_t n = zip_get_num_entries(zip, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (name && !names.insert(AnsiUpperCase(name)).second) {
                std::string repeated = name;
                // The archive is dropped before throwing, so nothing stays open.
                zip_discard(zip);
                throw EArchiveError("Nie mo\xBFna otworzy\xE6 projektu " + Quoted(path) +
                                    ": archiwum zawiera dwa wpisy o nazwie " + Quoted(repeated));
            }
        }
    }
    // The callback gets this object as its state and runs in steps of 1 % while zip_close writes.
    zip_register_progress_callback_with_state(zip, 0.01, &TProjectArchive::ProgressCallback, nullptr, this);
    Adopt(zip, path, readOnly);
}

void TProjectArchive::Adopt(zip_t* zip, const std::string& path, bool readOnly)
{
    zip_ = zip;
    fileName_ = path;
    readOnly_ = readOnly;
    // What this editor read or wrote: a save checks the file is still that.
    stamp_ = readOnly ? TFileStamp{} : TakeFileStamp(path);
    // A freshly opened archive has no open update, so the depth, the change flag and the kept
    // buffers start empty.
    updateDepth_ = 0;
    dirty_ = false;
    pending_.clear();
}

void TProjectArchive::CloseArchive()
{
    CheckIdle();
    // The lock is released even when no archive is open.
    lock_.Release();
    if (!zip_)
        return;
    // Every change is written by its own update, so closing never writes.
    zip_discard(zip_);
    zip_ = nullptr;
    pending_.clear();
    updateDepth_ = 0;
    dirty_ = false;
}

void TProjectArchive::Commit()
{
    // busy_ covers only the zip_close call.
    busy_ = true;
    int rc = zip_close(zip_);
    busy_ = false;
    // On failure the update's changes are discarded and the file is reopened as it is on disk. If
    // the reopen fails too, its reason is appended and the archive stays closed.
    if (rc != 0) {
        std::string why = ZipErrorText(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        pending_.clear();
        dirty_ = false;
        std::string message = "Nie uda\xB3o si\xEA zapisa\xE6 projektu " + Quoted(fileName_) + ": " + why;
        try {
            OpenArchive(fileName_, readOnly_);
        } catch (const std::exception& e) {
            message += std::string("; ") + e.what();
        }
        throw EArchiveError(message);
    }
    // A successful zip_close frees the archive itself, so the handle is only cleared, and the
    // written file is opened again for further work.
    zip_ = nullptr;
    pending_.clear();
    dirty_ = false;
    OpenArchive(fileName_, readOnly_);
}

void TProjectArchive::Discard()
{
    if (!zip_)
        return;
    // The update's changes are dropped and the file is reopened as last written, with the same
    // read-only state.
    zip_discard(zip_);
    zip_ = nullptr;
    pending_.clear();
    dirty_ = false;
    OpenArchive(fileName_, readOnly_);
}

bool TProjectArchive::ChangedOnDisk() const
{
    // Only a writable open archive is compared with the stamp taken when it was opened or last
    // written.
    return zip_ && !readOnly_ && FileChangedSince(stamp_, fileName_);
}

void TProjectArchive::BeginUpdate()
{
    CheckWritable();
    // The file on disk is compared only when the outermost update begins and a handler is set;
    // nested updates go on under that answer.
    if (updateDepth_ == 0 && OnFileChanged && ChangedOnDisk()) {
        switch (OnFileChanged()) {
        case TChangedFileAnswer::Overwrite:
            // Taking a new stamp lets the coming save go ahead without asking again.
            stamp_ = TakeFileStamp(fileName_);
            break;
        case TChangedFileAnswer::SavedAs:
            // The handler ran between the first check and the update, so the archive's state is
            // checked again.
            CheckWritable();
            break;
        case TChangedFileAnswer::Cancel:
            throw EProjectChanged("Projekt " + Quoted(fileName_) +
                                  " zmieni\xB3 si\xEA na dysku od ostatniego odczytu; nie zapisano zmian");
        }
    }
    if (updateDepth_ == 0)
        pendingStepList_.reset();
    ++updateDepth_;
}

void TProjectArchive::EndUpdate()
{
    CheckIdle();
    if (updateDepth_ == 0)
        throw EArchiveError("Brak rozpocz\xEAtej aktualizacji archiwum");
    // Nested ends only count down; the outermost end writes.
    if (--updateDepth_ > 0)
        return;
    if (dirty_)
        Commit();
    // The step list counts as saved only after the write. A Commit that throws leaves
    // savedStepList_ as it was, so StepListChanged still reports the change.
    if (pendingStepList_) {
        savedStepList_ = *pendingStepList_;
        pendingStepList_.reset();
    }
}

void TProjectArchive::CancelUpdate()
{
    // Does nothing outside an update or while zip_close runs; otherwise it drops every nesting
    // level at once.
    if (updateDepth_ == 0 || busy_)
        return;
    updateDepth_ = 0;
    pendingStepList_.reset();
    // Only a changed archive is reopened; an unchanged one is kept.
    if (dirty_)
        Discard();
}

std::int64_t TProjectArchive::Locate(const std::string& name)
{
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    // An exact match is tried first, then one that ignores case.
    zip_int64_t i = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
    if (i < 0)
        i = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    return i;
}

void TProjectArchive::AddEntry(const std::string& name, std::shared_ptr<const std::string> data, const std::string& path)
{
    CheckEntryName(name);
    // The buffer source is not given the data to free. The file source reads the whole file when
    // the archive is written.
    zip_source_t* src = data ? zip_source_buffer(zip_, data->data(), data->size(), 0)
                             : zip_source_file(zip_, path.c_str(), 0, -1);
    if (!src)
        throw EArchiveError("Nie mo\xBFna doda\xE6 wpisu " + Quoted(name) + ": " + ZipErrorText(zip_));
    zip_int64_t index = zip_file_add(zip_, name.c_str(), src, 0);
    if (index < 0) {
        std::string why = ZipErrorText(zip_);
        // The archive did not take the source over, so it is freed here.
        zip_source_free(src);
        throw EArchiveError("Nie mo\xBFna doda\xE6 wpisu " + Quoted(name) + ": " + why);
    }
    auto i = static_cast<zip_uint64_t>(index);
    // The buffer has to live until the update is written.
    pending_[i] = TPending{std::move(data), path};
    dirty_ = true;
    // No explicit time: the encryption header's check byte is made from
    // the time the source reports.
    if (zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, 9) != 0 ||
        (!Password.empty() && zip_file_set_encryption(zip_, i, ZIP_EM_TRAD_PKWARE, Password.c_str()) != 0) ||
        zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_DOS, 0x20) != 0)
        throw EArchiveError("Nie mo\xBFna doda\xE6 wpisu " + Quoted(name) + ": " + ZipErrorText(zip_));
}

void TProjectArchive::WriteEntry(const std::string& name, std::string data)
{
    TArchiveUpdate update(*this);
    // Every entry the name matches as a mask, in any case, is removed first, so the new entry
    // replaces it within the same update.
    DeleteEntries(name);
    AddEntry(name, std::make_shared<const std::string>(std::move(data)), {});
    update.Commit();
}

void TProjectArchive::WriteEntry(const std::string& name, TStream& stream)
{
    // The whole stream is copied from its start, whatever its current position was.
    stream.SetPosition(0);
    std::string data(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(data.data(), data.size());
    WriteEntry(name, std::move(data));
}

void TProjectArchive::DeleteEntries(const std::string& name)
{
    TArchiveUpdate update(*this);
    // Deleted entries keep their index until the archive is written and return no name, so the
    // loop skips them and indexes stay valid while it deletes.
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto u = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(zip_, u, ZIP_FL_ENC_RAW);
        if (!entry || !MatchesMask(name, entry))
            continue;
        if (zip_delete(zip_, u) != 0)
            throw EArchiveError("Nie mo\xBFna usun\xB9\xE6 wpisu " + Quoted(entry) + ": " + ZipErrorText(zip_));
        // A deleted entry's kept data is no longer needed.
        pending_.erase(u);
        dirty_ = true;
    }
    update.Commit();
}

void TProjectArchive::RenameEntry(const std::string& oldName, const std::string& newName)
{
    CheckEntryName(newName);
    TArchiveUpdate update(*this);
    zip_int64_t i = Locate(oldName);
    if (i < 0)
        throw EArchiveError("W projekcie nie ma wpisu " + Quoted(oldName));
    if (zip_file_rename(zip_, static_cast<zip_uint64_t>(i), newName.c_str(), 0) != 0)
        throw EArchiveError("Nie mo\xBFna zmieni\xE6 nazwy wpisu " + Quoted(oldName) + ": " + ZipErrorText(zip_));
    dirty_ = true;
    update.Commit();
}

void TProjectArchive::SetEntryComment(const std::string& name, const std::string& comment)
{
    TArchiveUpdate update(*this);
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto u = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(zip_, u, ZIP_FL_ENC_RAW);
        if (!entry || !MatchesMask(name, entry))
            continue;
        // The entry comment field holds at most 65535 bytes; a longer comment is cut there.
        if (zip_file_set_comment(zip_, u, comment.data(), static_cast<zip_uint16_t>(std::min<std::size_t>(comment.size(), 0xFFFF)), 0) != 0)
            throw EArchiveError("Nie mo\xBFna zapisa\xE6 komentarza wpisu " + Quoted(entry) + ": " + ZipErrorText(zip_));
        dirty_ = true;
    }
    update.Commit();
}

void TProjectArchive::MarkEntriesArchived()
{
    CheckIdle();
    // A closed or read-only archive is left alone, without starting an update.
    if (!zip_ || readOnly_)
        return;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    if (n <= 0)
        return;
    TArchiveUpdate update(*this);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto u = static_cast<zip_uint64_t>(i);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip_, u, 0, &system, &attributes) != 0)
            continue; // a deleted entry
        // Entries that already have the DOS archive attribute are skipped, so nothing is marked
        // changed when all of them have it.
        if (system == ZIP_OPSYS_DOS && attributes == 0x20)
            continue;
        if (zip_file_set_external_attributes(zip_, u, 0, ZIP_OPSYS_DOS, 0x20) != 0)
            throw EArchiveError("Nie mo\xBFna ustawi\xE6 atrybut\xF3w wpis\xF3w: " + ZipErrorText(zip_));
        dirty_ = true;
    }
    update.Commit();
}

int TProjectArchive::EntryCount()
{
    CheckIdle();
    if (!zip_)
        return 0;
    int count = 0;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    // Deleted entries of the open update have no name and are not counted.
    for (zip_int64_t i = 0; i < n; ++i)
        if (zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            ++count;
    return count;
}

bool TProjectArchive::EntryExists(const std::string& name)
{
    CheckIdle();
    return Locate(name) >= 0;
}

std::optional<std::string> TProjectArchive::ReadEntry(const std::string& name)
{
    CheckIdle();
    zip_int64_t index = Locate(name);
    if (index < 0)
        return std::nullopt;
    auto u = static_cast<zip_uint64_t>(index);
    // libzip cannot read back an entry changed in the open update.
    if (auto it = pending_.find(u); it != pending_.end()) {
        // Added data is returned from its buffer; an added file is read from its path.
        if (it->second.Data)
            return *it->second.Data;
        return ReadFileBytes(it->second.Path);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(zip_, u, 0, &st);
    // Checked here: libzip leaks the entry's reader when it refuses an
    // encryption method itself.
    if (((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && !zip_encryption_method_supported(st.encryption_method, 0)) ||
        ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)))
        throw EArchiveError("Nie mo\xBFna odczyta\xE6 wpisu " + Quoted(name) + " projektu " + Quoted(fileName_) +
                            ": nieobs\xB3ugiwana metoda kompresji lub szyfrowania");
    zip_file_t* file = zip_fopen_index_encrypted(zip_, u, 0, Password.empty() ? nullptr : Password.c_str());
    if (!file)
        throw EArchiveError("Nie mo\xBFna odczyta\xE6 wpisu " + Quoted(name) + " projektu " + Quoted(fileName_) + ": " +
                            ZipErrorText(zip_));
    auto tooLarge = [&] {
        return EArchiveError("Wpis " + Quoted(name) + " projektu " + Quoted(fileName_) + " jest za du\xBFy: ponad " +
                             std::to_string(MaxEntrySize) + " bajt\xF3w po rozpakowaniu");
    };
    // A stored size above MaxEntrySize is refused before anything is unpacked.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > MaxEntrySize) {
        zip_fclose(file);
        throw tooLarge();
    }
    std::string data;
    // Space is reserved only when libzip knows the size.
    if (st.valid & ZIP_STAT_SIZE)
        data.reserve(static_cast<std::size_t>(st.size));
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        // The stored size may lie; what is unpacked counts.
        if (n > 0 && data.size() + static_cast<std::uint64_t>(n) > MaxEntrySize) {
            zip_fclose(file);
            throw tooLarge();
        }
        if (n < 0) {
            std::string why = ZipErrorText(zip_file_get_error(file));
            zip_fclose(file);
            throw EArchiveError("Nie mo\xBFna odczyta\xE6 wpisu " + Quoted(name) + " projektu " + Quoted(fileName_) +
                                ": " + why);
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    return data;
}

std::optional<TEntryInfo> TProjectArchive::FindEntry(const std::string& name)
{
    CheckIdle();
    zip_int64_t index = Locate(name);
    if (index < 0)
        return std::nullopt;
    auto u = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, u, 0, &st) != 0)
        return std::nullopt;
    TEntryInfo info;
    // The raw name replaces libzip's converted one when present, so names match what EntryNames
    // returns.
    info.Name = st.name ? st.name : name;
    if (const char* raw = zip_get_name(zip_, u, ZIP_FL_ENC_RAW))
        info.Name = raw;
    info.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // An entry added in the open update has no packed size yet, so 0 is reported; its Size is
    // taken from the kept buffer below.
    info.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) && !pending_.count(u) ? st.comp_size : 0;
    info.Time = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    zip_uint32_t length = 0;
    if (const char* comment = zip_file_get_comment(zip_, u, &length, ZIP_FL_ENC_RAW))
        info.Comment.assign(comment, length);
    if (auto it = pending_.find(u); it != pending_.end() && it->second.Data)
        info.Size = it->second.Data->size();
    return info;
}

std::vector<std::string> TProjectArchive::EntryNames(const std::string& mask)
{
    CheckIdle();
    std::vector<std::string> names;
    if (!zip_)
        return names;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name && MatchesMask(mask, name))
            names.emplace_back(name);
    }
    return names;
}

void TProjectArchive::ReadProjectTrailer(const std::string& path)
{
    // The trailer is the file's last 66 bytes. The first 32 hold the application name, the next 32
    // hold eight 32-bit numbers (four for the minimum version, four for the maximum), and "OK"
    // sits at offsets 64 and 65.
    std::string tail;
    {
        TFileStream file(path, TFileMode::OpenRead);
        std::int64_t size = file.Size();
        if (size >= 66) {
            file.Seek(-66, TSeekOrigin::End);
            tail.resize(66);
            file.ReadBuffer(tail.data(), tail.size());
        }
    }
    trailer_.clear();
    // A file under 66 bytes or without the "OK" mark has no trailer. The name and both versions
    // are cleared so that no value of an earlier project remains.
    if (tail.size() != 66 || tail.compare(64, 2, "OK") != 0) {
        project_.ApplicationCodeName.clear();
        project_.MinVersion = {0, 0, 0, 0};
        project_.MaxVersion = {0, 0, 0, 0};
        return;
    }
    // Kept whole, so every file a later save writes ends with the same bytes.
    trailer_ = tail;
    // The name field is 32 bytes; a name without its zero ends there.
    std::string name = tail.substr(0, 32);
    project_.ApplicationCodeName = name.substr(0, name.find('\0'));
    TMemoryStream versions(tail.substr(32, 32));
    for (auto& v : project_.MinVersion)
        v = StreamReadInt32(versions);
    for (auto& v : project_.MaxVersion)
        v = StreamReadInt32(versions);
}

void TProjectArchive::CopyFile(const std::string& source, const std::string& target)
{
    // Copying an existing file onto itself does nothing.
    if (SameFile(source, target) && FileExists(target))
        return;
    TFileStream in(source, TFileMode::OpenRead);
    // The copy goes to a unique temporary file beside the target and replaces the target only when
    // complete, so the target is either the old file or the whole copy.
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
        // mkstemp creates a file only its owner can read, so the copy first gets owner write and
        // read for all; the rename then replaces the target in one step.
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw EWriteError("Cannot replace file \"" + target + "\": " + std::strerror(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        // A failure removes the partial temporary file before the exception goes on.
        throw;
    }
    // The folder is flushed so that the rename survives a crash.
    FsyncDirectoryOf(target);
}

std::string TProjectArchive::BackupName(const std::string& path) const
{
    // Backups go into a Backups folder beside the project, created when missing.
    std::string folder = FolderOf(path) + "Backups/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw EArchiveError("Nie mo\xBFna utworzy\xE6 folderu " + Quoted(folder) + ": " + ec.message());
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char stamp[64];
    // The stamp is the local time with milliseconds, as ".YYYYMMDD.HHMMSS.mmm.bak": 24 characters
    // of fixed-width digits, so the names sort by time.
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d.%02d%02d%02d.%03d.bak", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return folder + BaseName(path) + stamp;
}

void TProjectArchive::TrimBackups(const std::string& folder, const std::string& baseName)
{
    // The stamp sorts as the time does: the names' order is their age.
    const std::string prefix = baseName + ".";
    std::vector<std::string> backups;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // A backup's name is the base name plus the 24-character stamp, and prefix already holds
        // the stamp's first dot, so the check adds 23. Other files, backups of other projects
        // included, are left out.
        if (name.size() == prefix.size() + 23 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".bak") == 0 && entry.is_regular_file(ec))
            backups.push_back(name);
    }
    std::sort(backups.begin(), backups.end());
    // All but the BackupsKept newest are removed: with 7 backups and 5 kept, the first 2 in sorted
    // order go. Errors are ignored.
    for (std::size_t i = 0; i + BackupsKept < backups.size(); ++i)
        fs::remove(folder + backups[i], ec);
}

void TProjectArchive::MakeBackup(const std::string& path)
{
    // BackupsKept of 0 turns backups off.
    if (BackupsKept == 0)
        return;
    std::string target = BackupName(path);
    CopyFile(path, target);
    TrimBackups(FolderOf(target), BaseName(path));
}

void TProjectArchive::MoveToBackups(const std::string& path)
{
    std::string target = BackupName(path);
    // When the rename fails, for example across file systems, the file is copied and the original
    // deleted.
    if (::rename(path.c_str(), target.c_str()) != 0) {
        CopyFile(path, target);
        ::unlink(path.c_str());
    }
    FsyncDirectoryOf(target);
    TrimBackups(FolderOf(target), BaseName(path));
}

bool TProjectArchive::TemporaryProjectHoldsWork() const
{
    struct stat sb {};
    const std::string path = TemporaryProjectPath();
    // The empty archive is the smallest file; a larger temporary project holds entries worth
    // keeping.
    return ::stat(path.c_str(), &sb) == 0 && static_cast<std::size_t>(sb.st_size) > EmptyArchiveBytes().size();
}

void TProjectArchive::DisposeTemporaryProject()
{
    // Only the temporary project is disposed of. Its archive is closed, which also releases the
    // lock, before the file is moved or deleted.
    if (!IsTemporaryProject())
        return;
    const std::string path = fileName_;
    CloseArchive();
    if (!FileExists(path))
        return;
    if (TemporaryProjectHoldsWork())
        MoveToBackups(path);
    else
        ::unlink(path.c_str());
}

void TProjectArchive::KeepLeftoverTemporaryProjects()
{
    // Leftovers of other editors are looked for in the folder of this editor's temporary project.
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
        // Names without that form, and this editor's own temporary project, are skipped.
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0 || name == TemporaryName)
            continue;
        std::string pid = name.substr(head.size(), name.size() - head.size() - tail.size());
        // Digits only, at most 9 of them, so stol cannot overflow. The length check above leaves
        // at least one character between head and tail, so the id is never empty.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
            continue;
        long id = std::stol(pid);
        // Signal 0 only tests the id. Success or EPERM means a process with that id exists, so its
        // file is left alone.
        if (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM)
            continue;
        leftovers.push_back(folder + name);
    }
    // A file holding work moves to the backups and an empty one is deleted; a failure on one file
    // does not stop the others.
    for (const auto& path : leftovers) {
        struct stat sb {};
        if (::stat(path.c_str(), &sb) != 0)
            continue;
        try {
            if (static_cast<std::size_t>(sb.st_size) > emptySize)
                MoveToBackups(path);
            else
                ::unlink(path.c_str());
        } catch (const std::exception&) {
        }
    }
}

void TProjectArchive::NewProject()
{
    CheckIdle();
    std::string path = TemporaryProjectPath();
    // The model is reset before the archive is closed; the previous project's trailer, saved step
    // list and read-only reason are cleared as well.
    project_.SetProjectFileName(path);
    project_.MinVersion = {0, 0, 0, 0};
    project_.MaxVersion = {0, 0, 0, 0};
    project_.ClearProject();
    project_.RecordHistory = false;
    CloseArchive();
    trailer_.clear();
    savedStepList_.clear();
    readOnlyReason_.clear();
    if (!host_.EditorMode()) {
        // A batch run writes no file: the empty project lives in memory.
        OpenEmptyInMemory(path);
        return;
    }
    // The per-user folder of an installed program may not exist yet.
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be created makes the write below fail.
    fs::create_directories(FolderOf(path), ec);
    // Work in the temporary project is never emptied: it goes to the backups.
    if (TemporaryProjectHoldsWork())
        MoveToBackups(path);
    // The new project file is an empty archive, opened writable.
    WriteEmptyArchive(path);
    OpenArchive(path, false);
}

void TProjectArchive::OpenEmptyInMemory(const std::string& path)
{
    // The buffer source does not own the bytes, so they live in a static string that outlasts
    // every archive opened on them.
    static const std::string empty = EmptyArchiveBytes();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(empty.data(), empty.size(), 0, &error);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        if (src)
            zip_source_free(src);
        std::string why = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EArchiveError("Nie mo\xBFna utworzy\xE6 pustego projektu: " + why);
    }
    zip_error_fini(&error);
    // Opened read-only, so a batch run's empty project is never written.
    Adopt(zip, path, true);
}

void TProjectArchive::ReadProjectLists(const std::string& path, std::vector<std::string>& names,
                                       std::vector<std::string>& keys, std::vector<std::string>& definitionNames,
                                       std::vector<std::int32_t>& values, std::optional<std::string>& tableNames)
{
    // A missing entry gives an empty list.
    names = SplitLines(ReadEntry(StepNamesEntry).value_or(""));
    keys = SplitLines(ReadEntry(StepKeysEntry).value_or(""));
    definitionNames = SplitLines(ReadEntry(DefinitionsEntry).value_or(""));
    // Each definition starts at 0 and the values entry fills them line by line. With three
    // definitions and two value lines the third stays 0, while a fourth value line would throw.
    values.assign(definitionNames.size(), 0);
    if (auto text = ReadEntry(DefinitionValuesEntry)) {
        std::vector<std::string> lines = SplitLines(*text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The message names the 1-based line, the entry and the project file.
            std::string where = " (wiersz " + std::to_string(i + 1) + " wpisu " + Quoted(DefinitionValuesEntry) +
                                " projektu " + Quoted(path) + ")";
            if (i >= values.size())
                throw EArchiveError("Warto\x9C\xE6 " + Quoted(lines[i]) + " nie ma definicji warunkowej" + where);
            auto value = TryStrToInt(lines[i]);
            if (!value)
                throw EArchiveError(Quoted(lines[i]) + " nie jest liczb\xB9 ca\xB3kowit\xB9" + where);
            values[i] = *value;
        }
    }
    // Left empty when the entry is missing, so the model's table names are then not replaced.
    tableNames = ReadEntry(TableNamesEntry);
}

void TProjectArchive::OpenProject(const std::string& path, const std::vector<std::string>& definitions)
{
    CheckIdle();
    bool editor = host_.EditorMode();
    // A project that cannot be opened leaves the previous one open.
    const std::string previous = zip_ ? fileName_ : std::string();
    const bool previousReadOnly = readOnly_;
    // These are saved too, because opening the new file overwrites them.
    const std::string previousTrailer = trailer_, previousReason = readOnlyReason_;
    const auto previousMin = project_.MinVersion, previousMax = project_.MaxVersion;
    CloseArchive();
    std::vector<std::string> names, keys, definitionNames;
    std::vector<std::int32_t> values;
    std::optional<std::string> tableNames;
    // A batch run always opens read-only; in the editor the checks below decide.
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
            // A file with no write bit for anyone counts as read-only even when the access test
            // would pass.
            const bool markedReadOnly = ::stat(path.c_str(), &sb) == 0 && (sb.st_mode & 0222) == 0;
            // Write rights are tested first; only a writable file is locked, and the temporary
            // project never is.
            if ((FileExists(path) && (markedReadOnly || ::access(path.c_str(), W_OK) != 0)) ||
                ::access(folder.c_str(), W_OK) != 0)
                readOnlyReason_ = "Projekt " + Quoted(path) +
                                  " otwarto tylko do odczytu: brak prawa zapisu pliku lub jego folderu. Zapis "
                                  "poprosi o inn\xB9 nazw\xEA.";
            else if (!IsTemporaryProject(path) && !lock_.Acquire(path))
                readOnlyReason_ = "Projekt " + Quoted(path) + " jest otwarty w innym edytorze (proces " +
                                  std::to_string(lock_.HolderId()) +
                                  "); otwarto go tylko do odczytu. Zapis poprosi o inn\xB9 nazw\xEA.";
            readOnly = !readOnlyReason_.empty();
        }
        // A file the user names is opened as it is, the program folder's
        // temporary project too; only NewProject empties that one.
        if (FileExists(path)) {
            // A writable project the user named is copied to the backups before it is opened.
            if (editor && !readOnly && !IsTemporaryProject(path))
                MakeBackup(path);
            ReadProjectTrailer(path);
        } else {
            // A missing file is created as an empty archive only when it may be written; opening
            // read-only refuses it.
            if (readOnly)
                throw EArchiveError("Nie mo\xBFna otworzy\xE6 projektu " + Quoted(path) + ": plik nie istnieje");
            trailer_.clear();
            WriteEmptyArchive(path);
        }
        // A batch run only reads: the archive cannot write the file.
        OpenArchive(path, readOnly);
        // Everything is read and checked before the model changes; a
        // project that fails is closed again. Opening never writes the
        // project (a start that is refused after it must leave the file
        // as it was); the entries are marked archived by the first save.
        ReadProjectLists(path, names, keys, definitionNames, values, tableNames);
    } catch (...) {
        // On any failure the new archive and the lock are given up, and the previous project, if
        // any, is reopened with its saved state and lock. A failure there is swallowed, so the
        // caller sees the original exception.
        if (zip_)
            CloseArchive();
        lock_.Release();
        if (!previous.empty()) {
            try {
                trailer_ = previousTrailer;
                readOnlyReason_ = previousReason;
                project_.MinVersion = previousMin;
                project_.MaxVersion = previousMax;
                if (!previousReadOnly && !IsTemporaryProject(previous))
                    lock_.Acquire(previous);
                OpenArchive(previous, previousReadOnly);
            } catch (...) {
            }
        }
        throw;
    }
    if (!readOnlyReason_.empty())
        Report(readOnlyReason_);
    // The model is changed only after everything above succeeded.
    project_.ClearProject();
    for (std::size_t i = 0; i < names.size(); ++i) {
        TUpdateStep step;
        step.Number = static_cast<int>(i) + 1;
        step.Name = names[i];
        // A step without a key line keeps an empty key.
        if (i < keys.size())
            step.Key = keys[i];
        step.Cursors.push_back(TCursor{0, 0, 0});
        project_.Steps.push_back(std::move(step));
    }
    // values has one slot per definition name, so the index stays in range.
    for (std::size_t i = 0; i < definitionNames.size(); ++i)
        project_.ConditionalDefinitions.push_back({definitionNames[i], values[i]});
    project_.MergeDefinitions(definitions);
    if (tableNames)
        project_.TableNames = SplitLines(*tableNames);
    project_.RecordHistory = false;
    if (auto settings = ReadEntry(SettingsEntry))
        for (const std::string& line : SplitLines(*settings)) {
            const auto eq = line.find('=');
            // Only a "HISTORIA" key is read, compared ignoring case and surrounding spaces. A
            // value that is not a number counts as 0, and the last such line wins.
            if (eq != std::string::npos && SameText(Trim(line.substr(0, eq)), "HISTORIA"))
                project_.RecordHistory = StrToIntDef(Trim(line.substr(eq + 1)), 0) != 0;
        }
    project_.OpenTime = std::chrono::system_clock::now();
    // This snapshot lets StepListChanged tell whether the steps differ from the file.
    savedStepList_ = SavedStepList();
}

std::string TProjectArchive::SavedStepList() const
{
    std::string list;
    // Each step's name and key go on a line each, joined with LF; the text is only compared, never
    // written.
    for (const auto& step : project_.Steps)
        list += step.Name + '\n' + step.Key + '\n';
    return list;
}

bool TProjectArchive::StepListChanged() const
{
    return SavedStepList() != savedStepList_;
}

void TProjectArchive::SaveStepList()
{
    // Steps are renumbered before the lists are written.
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
    // Becomes the saved list only once the outermost update has written.
    pendingStepList_ = SavedStepList();
    update.Commit();
}

void TProjectArchive::SaveDefinitions()
{
    std::string names, values;
    for (const auto& d : project_.ConditionalDefinitions) {
        names += d.Name + kCrLf;
        // Enabled is written as a number, one line per definition, in the order of the names.
        values += std::to_string(d.Enabled) + kCrLf;
    }
    TArchiveUpdate update(*this);
    WriteEntry(DefinitionsEntry, std::move(names));
    WriteEntry(DefinitionValuesEntry, std::move(values));
    MarkEntriesArchived();
    update.Commit();
}

void TProjectArchive::SaveTableNames()
{
    TArchiveUpdate update(*this);
    WriteEntry(TableNamesEntry, JoinLines(project_.TableNames));
    MarkEntriesArchived();
    update.Commit();
}

void TProjectArchive::SaveSettings()
{
    // A project that never had the setting on stays as older programs wrote it.
    if (!project_.RecordHistory && !EntryExists(SettingsEntry))
        return;
    TArchiveUpdate update(*this);
    WriteEntry(SettingsEntry, std::string("HISTORIA=") + (project_.RecordHistory ? "1" : "0") + kCrLf);
    MarkEntriesArchived();
    update.Commit();
}

void TProjectArchive::SaveProject()
{
    // All four writes share one update, so the file is written once, by the outermost end.
    TArchiveUpdate update(*this);
    SaveStepList();
    SaveDefinitions();
    SaveTableNames();
    SaveSettings();
    update.Commit();
}

bool TProjectArchive::SaveStepEntry(std::string (*entryName)(const std::string&), const std::vector<std::string>& lines,
                                     bool withLists)
{
    int current = project_.CurrentStep;
    // With no current step, or one out of range, nothing is written and false is returned.
    if (current < 0 || current >= project_.StepCount())
        return false;
    TArchiveUpdate update(*this);
    // The entry name comes from the step's key through the naming function passed in.
    WriteEntry(entryName(project_.Steps[static_cast<std::size_t>(current)].Key), JoinLines(lines));
    if (withLists)
        SaveProject();
    MarkEntriesArchived();
    update.Commit();
    return true;
}

bool TProjectArchive::SaveScriptText(const std::vector<std::string>& lines)
{
    // Saving a script also writes the project's lists; saving a description or comment does not.
    return SaveStepEntry(ScriptEntryName, lines, true);
}

bool TProjectArchive::SaveDescription(const std::vector<std::string>& lines)
{
    return SaveStepEntry(DescriptionEntryName, lines, false);
}

bool TProjectArchive::SaveComment(const std::vector<std::string>& lines)
{
    return SaveStepEntry(CommentEntryName, lines, false);
}

bool TProjectArchive::SaveAsReplaces(const std::string& newName) const
{
    // True only when another file, not the project itself, exists under the new name.
    return !SameFile(fileName_, newName) && FileExists(newName);
}

std::string TProjectArchive::SaveAsReplaceQuestion(const std::string& newName)
{
    return "Plik " + Quoted(newName) + " ju\xBF istnieje. Czy zast\xB9pi\xE6 go bie\xBF\xB9" "cym projektem?";
}

void TProjectArchive::SaveAs(const std::string& newName)
{
    // A read-only project is saved under another name, and writable there.
    CheckIdle();
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    if (InUpdate())
        throw EArchiveError("Nie mo\xBFna zmieni\xE6 nazwy projektu w trakcie aktualizacji archiwum");
    std::string oldName = fileName_;
    // Saving under the project's own name, however it is spelt, only renames it in the model.
    if (SameFile(oldName, newName)) {
        project_.SetProjectFileName(newName);
        return;
    }
    // The temporary project is moved rather than copied, so it does not stay behind; after a
    // rename both folders are flushed.
    bool moveTemporary = IsTemporaryProject(oldName);
    CloseArchive();
    try {
        bool moved = false;
        if (moveTemporary) {
            moved = ::rename(oldName.c_str(), newName.c_str()) == 0;
            if (moved) {
                FsyncDirectoryOf(newName);
                FsyncDirectoryOf(oldName);
            }
        }
        // When the rename fails, or for any other project, the file is copied; the temporary
        // project's file is deleted after its copy.
        if (!moved) {
            CopyFile(oldName, newName);
            if (moveTemporary)
                ::unlink(oldName.c_str());
        }
        // The new file is locked and opened writable, even when the old one was read-only.
        lock_.Acquire(newName);
        OpenArchive(newName, false);
    } catch (...) {
        // On failure the old project is reopened with its read-only state when its file still
        // exists.
        if (!zip_ && FileExists(oldName))
            OpenArchive(oldName, readOnly_);
        throw;
    }
    readOnlyReason_.clear();
    project_.SetProjectFileName(newName);
}

void TProjectArchive::SaveCopyAs(const std::string& newName)
{
    CheckIdle();
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    if (InUpdate())
        throw EArchiveError("Nie mo\xBFna zmieni\xE6 nazwy projektu w trakcie aktualizacji archiwum");
    struct TCopied {
        std::string Name, Data, Comment;
    };
    std::vector<TCopied> entries;
    // Every entry is read, decrypted, into memory with its comment before the old archive is
    // closed.
    for (const std::string& name : EntryNames()) {
        auto info = FindEntry(name);
        entries.push_back({name, ReadEntry(name).value_or(""), info ? info->Comment : std::string()});
    }
    const std::string oldName = fileName_;
    const bool oldReadOnly = readOnly_;
    CloseArchive();
    try {
        // The target becomes an empty archive first, replacing any file of that name. The entries
        // are then added in one update, in which AddEntry compresses them and encrypts them with
        // the current Password.
        WriteEmptyArchive(newName);
        lock_.Acquire(newName);
        OpenArchive(newName, false);
        TArchiveUpdate update(*this);
        for (auto& e : entries) {
            AddEntry(e.Name, std::make_shared<const std::string>(std::move(e.Data)), {});
            // The entry was just added, so Locate finds it.
            if (!e.Comment.empty())
                zip_file_set_comment(zip_, static_cast<zip_uint64_t>(Locate(e.Name)), e.Comment.data(),
                                     static_cast<zip_uint16_t>(std::min<std::size_t>(e.Comment.size(), 0xFFFF)), 0);
        }
        update.Commit();
    } catch (...) {
        if (zip_)
            CloseArchive();
        lock_.Release();
        if (FileExists(oldName))
            OpenArchive(oldName, oldReadOnly);
        throw;
    }
    readOnlyReason_.clear();
    project_.SetProjectFileName(newName);
}

void TProjectArchive::RemoveStep(int index)
{
    if (index < 0 || index >= project_.StepCount())
        return;
    auto position = project_.Steps.begin() + index;
    TUpdateStep removed = *position;
    TArchiveUpdate update(*this);
    // The step's script entry is deleted in the same update that writes the shortened step list,
    // so both reach the file together.
    DeleteEntries(ScriptEntryName(removed.Key));
    project_.Steps.erase(position);
    try {
        SaveStepList();
        update.Commit();
    } catch (...) {
        // If saving fails, the step goes back to its place in the model and the numbers are
        // restored.
        project_.Steps.insert(project_.Steps.begin() + index, std::move(removed));
        project_.Renumber();
        throw;
    }
    // The current step moves back when it is past the end; removing the only step leaves it at -1.
    if (project_.CurrentStep >= project_.StepCount())
        project_.CurrentStep = project_.StepCount() - 1;
}

TStepTexts TProjectArchive::ReadStepTexts(const TUpdateStep& step)
{
    TStepTexts texts;
    // A missing entry gives empty text.
    texts.Script = ReadEntry(ScriptEntryName(step.Key)).value_or("");
    texts.Description = ReadEntry(DescriptionEntryName(step.Key)).value_or("");
    texts.Comment = ReadEntry(CommentEntryName(step.Key)).value_or("");
    return texts;
}

TStepTexts TProjectArchive::ReadStepTexts(int index)
{
    if (index < 0 || index >= project_.StepCount())
        throw EArchiveError("Nie ma kroku o numerze " + std::to_string(index + 1));
    return ReadStepTexts(project_.Steps[static_cast<std::size_t>(index)]);
}

std::optional<TEntryTime> TProjectArchive::EntryTime(const std::string& name)
{
    auto info = FindEntry(name);
    if (!info)
        return std::nullopt;
    TEntryTime result;
    result.Time = info->Time;
    std::tm tm {};
    ::localtime_r(&info->Time, &tm);
    char text[64];
    // Local time as day.month.year hours:minutes.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min);
    result.Text = text;
    // The stored time has two-second steps: an entry written in the same
    // two seconds as the opening still counts as written after it.
    std::time_t opened = std::chrono::system_clock::to_time_t(project_.OpenTime);
    opened -= opened % 2;
    // For example, an opening at second 37 of a minute counts from second 36, so an entry stamped
    // at second 36 is shown red.
    result.Red = info->Time >= opened;
    return result;
}

} // namespace krk
