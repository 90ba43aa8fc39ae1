/*
 * Keeps one libzip archive open on the project file and turns every change into an update.
 * BeginUpdate checks the file on disk and counts nesting, the entry methods change the open
 * archive and keep their buffers in pending_, and the outermost EndUpdate calls Commit. Commit
 * closes the archive, so libzip writes it through the project file source, and then reopens the
 * new file. CancelUpdate and a failed Commit throw away the unwritten changes with zip_discard and
 * reopen the file, so the object again mirrors what is on disk. Each public entry change wraps
 * itself in a TArchiveUpdate, so a call made outside any update writes at once, while a call
 * inside an open update joins it.
 */
#include "project/ArchiveFile.h"

#include "project/ArchiveFileSource.h"
#include "support/Messages.h"
#include "support/Stream.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <set>
#include <zip.h>

namespace krk {

namespace {

} // namespace

std::string SystemErrorText(int code)
{
    // Errors a user can act on get the program's own text; any other errno falls back to the C
    // library's text for it.
    switch (code) {
    case ENOSPC: return Message(TMessage::SystemNoSpace);
    case EDQUOT: return Message(TMessage::SystemQuota);
    case EACCES:
    case EPERM: return Message(TMessage::SystemNoPermission);
    case EROFS: return Message(TMessage::SystemReadOnly);
    case ENOENT: return Message(TMessage::SystemNoFile);
    case EIO: return Message(TMessage::SystemInputOutput);
    default: return std::strerror(code);
    }
}

std::string ZipErrorText(int zipCode, int systemCode)
{
    // A zero system code adds nothing: a ZIP_ER_WRITE with errno ENOSPC reads as the write
    // message, a colon and the no-space message, while the same code with 0 gives the write
    // message alone.
    const std::string reason = systemCode != 0 ? SystemErrorText(systemCode) : std::string();
    auto withReason = [&](TMessage id) { return reason.empty() ? Message(id) : Message(id) + ": " + reason; };
    switch (zipCode) {
    case ZIP_ER_SEEK: return withReason(TMessage::ZipSeekError);
    case ZIP_ER_READ: return withReason(TMessage::ZipReadError);
    case ZIP_ER_WRITE: return withReason(TMessage::ZipWriteError);
    case ZIP_ER_CLOSE: return withReason(TMessage::ZipCloseError);
    case ZIP_ER_RENAME: return withReason(TMessage::ZipRenameError);
    case ZIP_ER_TMPOPEN: return withReason(TMessage::ZipTempFileError);
    case ZIP_ER_OPEN: return withReason(TMessage::ZipOpenError);
    // Codes without a message of the program's own take libzip's text, built in a temporary error
    // object that is released again before returning.
    default: {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, zipCode, systemCode);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return text;
    }
    }
}

namespace {

std::string ZipErrorText(zip_error_t* error)
{
    // Codes that carry no useful errno get a fixed message; the rest go to the public overload,
    // which appends the system reason.
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return Message(TMessage::ZipNotArchive);
    case ZIP_ER_WRONGPASSWD:
        return Message(TMessage::ZipWrongPassword);
    case ZIP_ER_NOPASSWD:
        return Message(TMessage::ZipPasswordNeeded);
    case ZIP_ER_CRC:
        return Message(TMessage::ZipChecksum);
    case ZIP_ER_INCONS:
        return Message(TMessage::ZipInconsistent);
    case ZIP_ER_EXISTS:
        return Message(TMessage::ZipRepeatedName);
    default:
        return krk::ZipErrorText(zip_error_code_zip(error), zip_error_code_system(error));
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

bool MatchMask(const char* mask, const char* name)
{
    // Compares mask and name character by character: '?' takes any one character, other characters
    // compare after UpperChar1250 so case does not count, and '*' tries every possible rest of the
    // name. For mask "*.HASH" and name "a.hash", the star first tries "a.hash" and fails, then
    // ".hash", where ".HASH" matches letter by letter and both strings end.
    for (; *mask; ++mask, ++name) {
        if (*mask == '*') {
            // The star may take no characters (rest == name) up to all of them (rest at the
            // terminator), which is why the end test comes after the recursive try.
            for (const char* rest = name;; ++rest) {
                if (MatchMask(mask + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        // The name ran out while the mask still needs a character.
        if (!*name)
            return false;
        if (*mask != '?' && UpperChar1250(*mask) != UpperChar1250(*name))
            return false;
    }
    // Both strings must end together; name characters left over mean no match.
    return !*name;
}

bool MatchesMask(const std::string& mask, const std::string& name)
{
    // Shortcut for the list-all masks; through MatchMask "*.*" would demand a dot in the name.
    if (mask == "*.*" || mask == "*")
        return true;
    return MatchMask(mask.c_str(), name.c_str());
}
// libzip would cut a longer name to its low 16 bits of length.
void CheckEntryName(const std::string& name)
{
    // An empty name is refused as well; the message carries the offending length.
    if (name.empty() || name.size() > 0xFFFF)
        throw EArchiveError(Message(TMessage::EntryNameInvalid, {std::to_string(name.size())}));
}

} // namespace

TArchiveFile::~TArchiveFile()
{
    // Unwritten changes are dropped: destruction never writes the file.
    if (zip_) {
        zip_discard(zip_);
        zip_ = nullptr;
    }
}

void TArchiveFile::CheckIdle() const
{
    // busy_ is set only while Commit runs zip_close, so this refuses calls made from OnProgress
    // during the write.
    if (busy_)
        throw EArchiveError("Archiwum projektu jest w trakcie zapisu");
}

void TArchiveFile::CheckWritable() const
{
    CheckIdle();
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    if (readOnly_)
        throw EArchiveError("Projekt " + Quoted(fileName_) + " otwarto tylko do odczytu");
}

void TArchiveFile::ProgressCallback(zip_t*, double done, void* self)
{
    // self is the this pointer registered in Open.
    auto* archive = static_cast<TArchiveFile*>(self);
    char percent[64];
    // done is the fraction written, 0 to 1: 0.455 becomes "45.5" and the status text
    // "Uaktualnianie [45.5] "; %.15g drops trailing zeros, so 0.5 gives "50".
    std::snprintf(percent, sizeof percent, "%.15g", done * 100.0);
    try {
        if (archive->OnProgress)
            archive->OnProgress(std::string("Uaktualnianie [") + percent + "] ");
    } catch (...) {
        // An exception must not cross libzip; the save goes on.
    }
}

void TArchiveFile::Open(const std::string& path, bool readOnly)
{
    // Runs before opening so stale temporary files of an interrupted save are gone; a save still
    // being written keeps its lock and therefore its file.
    RemoveLeftoverSaveFiles(path);
    // Opens the project through its own source, writable only for a writable archive. A failure
    // throws, except an inconsistency found while ZIP_CHECKCONS was asked for, which returns
    // nullptr so the caller can retry without the check; code receives libzip's error code in
    // every case.
    auto attempt = [&](int flags, int& code) -> zip_t* {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = CreateProjectFileSource(path, !readOnly, &error, Trailer);
        zip_t* zip = src ? zip_open_from_source(src, flags | (readOnly ? ZIP_RDONLY : 0), &error) : nullptr;
        // zip_open_from_source takes over the source only on success; after a failure it is still
        // ours to free.
        if (!zip && src)
            zip_source_free(src);
        code = zip_error_code_zip(&error);
        if (!zip) {
            std::string why = ZipErrorText(&error);
            if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
                why += std::string(": ") + std::strerror(zip_error_code_system(&error));
            zip_error_fini(&error);
            if (code != ZIP_ER_INCONS || !(flags & ZIP_CHECKCONS))
                throw EArchiveError(Message(TMessage::ProjectNotOpened, {Quoted(path), why}));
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
        // Without ZIP_CHECKCONS the attempt throws on any failure, so zip is not null below.
        zip = attempt(0, code);
        std::set<std::string> names;
        zip_int64_t n = zip_get_num_entries(zip, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            // Names are compared upper-cased, so "Data.txt" and "DATA.TXT" count as repeated. The
            // archive is not adopted yet, so it has to be discarded here before throwing.
            if (name && !names.insert(AnsiUpperCase(name)).second) {
                std::string repeated = name;
                zip_discard(zip);
                throw EArchiveError(Message(TMessage::ProjectRepeatedEntry, {Quoted(path), Quoted(repeated)}));
            }
        }
    }
    // Progress is reported in steps of 1% while zip_close writes; the callback gets this, so the
    // archive object must outlive zip_.
    zip_register_progress_callback_with_state(zip, 0.01, &TArchiveFile::ProgressCallback, nullptr, this);
    Adopt(zip, path, readOnly);
}

void TArchiveFile::Adopt(zip_t* zip, const std::string& path, bool readOnly)
{
    zip_ = zip;
    fileName_ = path;
    readOnly_ = readOnly;
    // What this editor read or wrote: a save checks the file is still that.
    stamp_ = readOnly ? TFileStamp{} : TakeFileStamp(path);
    // A freshly opened archive starts with no nesting, nothing dirty and no buffers kept.
    updateDepth_ = 0;
    dirty_ = false;
    pending_.clear();
}

void TArchiveFile::Close()
{
    // Refused during a save so zip_close is not cut off from under itself; closing an archive that
    // is not open does nothing.
    CheckIdle();
    if (!zip_)
        return;
    // Changes of an open update are lost, not written.
    zip_discard(zip_);
    zip_ = nullptr;
    pending_.clear();
    updateDepth_ = 0;
    dirty_ = false;
}

void TArchiveFile::OpenEmptyInMemory(const std::string& path)
{
    // Static so the bytes stay valid for the whole life of every archive opened on them; the
    // buffer source is created with freep 0 and never owns them.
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
        throw EArchiveError(Message(TMessage::EmptyProjectNotCreated, {why}));
    }
    zip_error_fini(&error);
    // Read-only, so CheckWritable refuses every change; path only names the archive and no file is
    // read.
    Adopt(zip, path, true);
}

void TArchiveFile::Commit()
{
    // busy_ covers the whole of zip_close, during which OnProgress may run; CheckIdle then refuses
    // reentrant calls.
    busy_ = true;
    int rc = zip_close(zip_);
    busy_ = false;
    // A failed zip_close leaves the archive open with its changes; it is discarded and the file is
    // opened again. If that reopening fails too, its text joins the message and the archive stays
    // closed.
    if (rc != 0) {
        std::string why = ZipErrorText(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        pending_.clear();
        dirty_ = false;
        std::string message = Message(TMessage::ProjectNotWritten, {Quoted(fileName_), why});
        try {
            Open(fileName_, readOnly_);
        } catch (const std::exception& e) {
            message += std::string("; ") + e.what();
        }
        throw EArchiveError(message);
    }
    // A successful zip_close frees the archive itself; the new file is opened at once so indices,
    // pending_ and the stamp follow what was written.
    zip_ = nullptr;
    pending_.clear();
    dirty_ = false;
    Open(fileName_, readOnly_);
}

void TArchiveFile::Discard()
{
    if (!zip_)
        return;
    // Reopening makes the entry list match the file again after the dropped changes.
    zip_discard(zip_);
    zip_ = nullptr;
    pending_.clear();
    dirty_ = false;
    Open(fileName_, readOnly_);
}

bool TArchiveFile::ChangedOnDisk() const
{
    // A closed or read-only archive never reports a change.
    return zip_ && !readOnly_ && FileChangedSince(stamp_, fileName_);
}

void TArchiveFile::BeginUpdate()
{
    CheckWritable();
    // The file on disk is checked once per outermost update; nested BeginUpdate calls rely on the
    // check already made.
    if (updateDepth_ == 0 && OnFileChanged && ChangedOnDisk()) {
        switch (OnFileChanged()) {
        case TChangedFileAnswer::Overwrite:
            // Taking the stamp now keeps later updates from asking again about the same outside
            // change.
            stamp_ = TakeFileStamp(fileName_);
            break;
        case TChangedFileAnswer::SavedAs:
            // The handler has moved the project elsewhere; the archive it left open must still be
            // open and writable.
            CheckWritable();
            break;
        case TChangedFileAnswer::Cancel:
            // Thrown before the depth is raised, so no update is left open and the file is
            // untouched.
            throw EProjectChanged(Message(TMessage::ProjectChangedOnDisk, {Quoted(fileName_)}));
        }
    }
    // Only the first level calls UpdateBegun; deeper levels just count.
    if (++updateDepth_ == 1)
        UpdateBegun();
}

void TArchiveFile::EndUpdate()
{
    CheckIdle();
    if (updateDepth_ == 0)
        throw EArchiveError(Message(TMessage::NoUpdateBegun));
    // Inner levels only count down; all changes wait for the outermost level.
    if (--updateDepth_ > 0)
        return;
    // An update that changed nothing writes no file, yet UpdateWritten is still called; when
    // Commit throws, the depth is already 0 and UpdateWritten is skipped.
    if (dirty_)
        Commit();
    UpdateWritten();
}

void TArchiveFile::CancelUpdate()
{
    // Ignored when no update is open or while zip_close is writing.
    if (updateDepth_ == 0 || busy_)
        return;
    // A cancel at any level ends the whole update, not just its own level; a later EndUpdate of an
    // outer level then finds depth 0 and throws.
    updateDepth_ = 0;
    UpdateCancelled();
    // Changes already made to the open archive are thrown away by reopening the file.
    if (dirty_)
        Discard();
}

std::int64_t TArchiveFile::Locate(const std::string& name)
{
    if (!zip_)
        throw EArchiveError("Nie otwarto projektu");
    // An exact match wins; only when none exists is the name looked up ignoring case. Returns -1
    // when neither finds it.
    zip_int64_t i = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
    if (i < 0)
        i = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    return i;
}

void TArchiveFile::Add(const std::string& name, std::shared_ptr<const std::string> data, const std::string& path)
{
    CheckEntryName(name);
    // A buffer source is created with freep 0, so libzip reads the caller's bytes without owning
    // them; a file source reads path only when the update is written.
    zip_source_t* src = data ? zip_source_buffer(zip_, data->data(), data->size(), 0)
                             : zip_source_file(zip_, path.c_str(), 0, -1);
    if (!src)
        throw EArchiveError(Message(TMessage::EntryNotAdded, {Quoted(name), ZipErrorText(zip_)}));
    zip_int64_t index = zip_file_add(zip_, name.c_str(), src, 0);
    if (index < 0) {
        std::string why = ZipErrorText(zip_);
        // zip_file_add did not take the source, so it is freed here.
        zip_source_free(src);
        throw EArchiveError(Message(TMessage::EntryNotAdded, {Quoted(name), why}));
    }
    auto i = static_cast<zip_uint64_t>(index);
    // The buffer has to live until the update is written.
    pending_[i] = TPending{std::move(data), path};
    // dirty_ is set before the settings below, so a failure among them still makes CancelUpdate
    // discard the added entry.
    dirty_ = true;
    // No explicit time: the encryption header's check byte is made from
    // the time the source reports.
    if (zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, 9) != 0 ||
        (!Password.empty() && zip_file_set_encryption(zip_, i, ZIP_EM_TRAD_PKWARE, Password.c_str()) != 0) ||
        zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_DOS, 0x20) != 0)
        throw EArchiveError(Message(TMessage::EntryNotAdded, {Quoted(name), ZipErrorText(zip_)}));
}

void TArchiveFile::WriteEntry(const std::string& name, std::string data)
{
    // The update makes deletion and addition one save: either both reach the file or neither does.
    TArchiveUpdate update(*this);
    // The name is matched as a mask, ignoring case, so every entry it fits is removed, and any
    // wildcard in it widens the match.
    DeleteEntries(name);
    Add(name, std::make_shared<const std::string>(std::move(data)), {});
    update.Commit();
}

void TArchiveFile::AddEntry(const std::string& name, std::string data, const std::string& comment)
{
    TArchiveUpdate update(*this);
    Add(name, std::make_shared<const std::string>(std::move(data)), {});
    // The comment goes to the entry Locate finds and is cut to 65535 bytes, the most a ZIP comment
    // field holds.
    if (!comment.empty())
        zip_file_set_comment(zip_, static_cast<zip_uint64_t>(Locate(name)), comment.data(),
                             static_cast<zip_uint16_t>(std::min<std::size_t>(comment.size(), 0xFFFF)), 0);
    update.Commit();
}

void TArchiveFile::AddFileEntry(const std::string& name, const std::string& path)
{
    TArchiveUpdate update(*this);
    Add(name, nullptr, path);
    update.Commit();
}

void TArchiveFile::WriteEntry(const std::string& name, TStream& stream)
{
    // The whole stream is read from its start, whatever its current position, and kept in memory.
    stream.SetPosition(0);
    std::string data(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(data.data(), data.size());
    WriteEntry(name, std::move(data));
}

void TArchiveFile::ForEachEntry(const std::string& mask, const std::function<void(std::uint64_t, const char*)>& act)
{
    // Entries deleted in the open update keep their index but have no name, so they are skipped.
    // zip_ must be open; callers check it directly or through CheckWritable.
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto u = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(zip_, u, ZIP_FL_ENC_RAW);
        if (entry && MatchesMask(mask, entry))
            act(u, entry);
    }
}

void TArchiveFile::DeleteEntries(const std::string& name)
{
    TArchiveUpdate update(*this);
    // zip_delete leaves the indices of other entries unchanged, so the loop goes on over the same
    // numbering; the dropped entry's buffer is released from pending_.
    ForEachEntry(name, [this](std::uint64_t u, const char* entry) {
        if (zip_delete(zip_, u) != 0)
            throw EArchiveError(Message(TMessage::EntryNotDeleted, {Quoted(entry), ZipErrorText(zip_)}));
        pending_.erase(u);
        dirty_ = true;
    });
    update.Commit();
}

void TArchiveFile::RenameEntry(const std::string& oldName, const std::string& newName)
{
    // Checked before the update begins, so a bad name neither opens nor cancels one.
    CheckEntryName(newName);
    TArchiveUpdate update(*this);
    // The old name may match ignoring case; the new one is stored exactly as given.
    zip_int64_t i = Locate(oldName);
    if (i < 0)
        throw EArchiveError("W projekcie nie ma wpisu " + Quoted(oldName));
    if (zip_file_rename(zip_, static_cast<zip_uint64_t>(i), newName.c_str(), 0) != 0)
        throw EArchiveError(Message(TMessage::EntryNotRenamed, {Quoted(oldName), ZipErrorText(zip_)}));
    dirty_ = true;
    update.Commit();
}

void TArchiveFile::SetEntryComment(const std::string& name, const std::string& comment)
{
    TArchiveUpdate update(*this);
    ForEachEntry(name, [&](std::uint64_t u, const char* entry) {
        // Every entry the name matches as a mask gets the comment, cut to 65535 bytes.
        if (zip_file_set_comment(zip_, u, comment.data(), static_cast<zip_uint16_t>(std::min<std::size_t>(comment.size(), 0xFFFF)), 0) != 0)
            throw EArchiveError(Message(TMessage::EntryCommentNotWritten, {Quoted(entry), ZipErrorText(zip_)}));
        dirty_ = true;
    });
    update.Commit();
}

void TArchiveFile::MarkEntriesArchived()
{
    CheckIdle();
    // Nothing to do for a closed, read-only or empty archive; no update is opened then.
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
        // Entries already holding the attributes Add gives are left alone, so when all of them
        // hold them no file is written.
        if (system == ZIP_OPSYS_DOS && attributes == 0x20)
            continue;
        if (zip_file_set_external_attributes(zip_, u, 0, ZIP_OPSYS_DOS, 0x20) != 0)
            throw EArchiveError(Message(TMessage::EntryAttributesNotSet, {ZipErrorText(zip_)}));
        dirty_ = true;
    }
    update.Commit();
}

int TArchiveFile::EntryCount()
{
    CheckIdle();
    if (!zip_)
        return 0;
    int count = 0;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    // Entries deleted inside an open update still count in zip_get_num_entries but have no name.
    for (zip_int64_t i = 0; i < n; ++i)
        if (zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            ++count;
    return count;
}

bool TArchiveFile::EntryExists(const std::string& name)
{
    CheckIdle();
    // Locate throws when no archive is open.
    return Locate(name) >= 0;
}

std::optional<std::string> TArchiveFile::ReadEntry(const std::string& name)
{
    CheckIdle();
    zip_int64_t index = Locate(name);
    if (index < 0)
        return std::nullopt;
    auto u = static_cast<zip_uint64_t>(index);
    // libzip cannot read back an entry changed in the open update.
    if (auto it = pending_.find(u); it != pending_.end()) {
        // Bytes given to Add are returned as they are; a file-backed entry rereads its file.
        if (it->second.Data)
            return *it->second.Data;
        return ReadFileBytes(it->second.Path);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // A failed stat leaves valid empty, so the checks below that depend on it are skipped.
    zip_stat_index(zip_, u, 0, &st);
    // Checked here: libzip leaks the entry's reader when it refuses an
    // encryption method itself.
    if (((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && !zip_encryption_method_supported(st.encryption_method, 0)) ||
        ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)))
        throw EArchiveError(Message(TMessage::EntryMethodUnsupported, {Quoted(name), Quoted(fileName_)}));
    // An empty Password opens the entry without any password.
    zip_file_t* file = zip_fopen_index_encrypted(zip_, u, 0, Password.empty() ? nullptr : Password.c_str());
    if (!file)
        throw EArchiveError(Message(TMessage::EntryNotRead, {Quoted(name), Quoted(fileName_), ZipErrorText(zip_)}));
    auto tooLarge = [&] {
        return EArchiveError(
            Message(TMessage::EntryTooLarge, {Quoted(name), Quoted(fileName_), std::to_string(MaxEntrySize)}));
    };
    // The stored size is checked first to refuse a large entry without reading it: with the
    // default limit of 256 MiB, an entry recorded at 300 MiB is refused here.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > MaxEntrySize) {
        zip_fclose(file);
        throw tooLarge();
    }
    std::string data;
    // Only the stored size is reserved; the real size is still checked while reading.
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
        // A read error is described by the entry's own error, not the archive's.
        if (n < 0) {
            std::string why = ZipErrorText(zip_file_get_error(file));
            zip_fclose(file);
            throw EArchiveError(Message(TMessage::EntryNotRead, {Quoted(name), Quoted(fileName_), why}));
        }
        // zip_fread returns 0 at the end of the entry.
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    return data;
}

std::optional<TEntryInfo> TArchiveFile::FindEntry(const std::string& name)
{
    CheckIdle();
    zip_int64_t index = Locate(name);
    if (index < 0)
        return std::nullopt;
    auto u = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    zip_stat_init(&st);
    // A stat failure is reported as no entry.
    if (zip_stat_index(zip_, u, 0, &st) != 0)
        return std::nullopt;
    TEntryInfo info;
    info.Name = st.name ? st.name : name;
    // The raw stored name replaces libzip's converted name, so the name is given exactly as
    // written in the archive.
    if (const char* raw = zip_get_name(zip_, u, ZIP_FL_ENC_RAW))
        info.Name = raw;
    info.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // An entry waiting in the open update has no compressed size yet.
    info.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) && !pending_.count(u) ? st.comp_size : 0;
    info.Time = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    zip_uint32_t length = 0;
    if (const char* comment = zip_file_get_comment(zip_, u, &length, ZIP_FL_ENC_RAW))
        info.Comment.assign(comment, length);
    // An entry added from bytes reports their size; one backed by a file keeps what libzip states.
    if (auto it = pending_.find(u); it != pending_.end() && it->second.Data)
        info.Size = it->second.Data->size();
    return info;
}

std::vector<std::string> TArchiveFile::EntryNames(const std::string& mask)
{
    CheckIdle();
    std::vector<std::string> names;
    // A closed archive lists nothing instead of throwing.
    if (!zip_)
        return names;
    ForEachEntry(mask, [&names](std::uint64_t, const char* name) { names.emplace_back(name); });
    return names;
}

} // namespace krk
