/*
 * Keeps files for the project's scripts inside the project archive, each under the upper-case
 * hexadecimal MD5 of its content plus ExternalFileSuffix, with the source file's name as the entry
 * comment. Adding runs in two stages. Check refuses a read-only project, probes and digests the
 * file, and reports whether that content is already stored. Store then writes it in one archive
 * update. Add chains the two without asking, and the reading methods find entries by key through
 * the same entry name.
 */
#include "project/ExternalFiles.h"

#include "support/Gcrypt.h"
#include "support/Messages.h"
#include "support/Stream.h"
#include "support/Text.h"

#include <cstdio>
#include <gcrypt.h>
#include <mutex>

namespace krk {

namespace {

const char kNoSuchFile[] = "Plik nie istnieje!";

// Two digits per byte, high nibble first: byte 0x3F becomes "3F", so a 16-byte MD5 gives 32
// characters.
std::string HexUpper(const unsigned char* digest, std::size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    return out;
}

std::string BaseName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// File names come from the system in UTF-8; the comment is Windows-1250 text
// like every text of the project. A name the code page cannot hold stays as
// it is.
std::string CommentFor(const std::string& path)
{
    std::string name = BaseName(path);
    std::string converted = Utf8ToCp1250(name);
    // The converted text is used only when converting it back gives the original name; a character
    // the code page lacks keeps the UTF-8 name.
    return Cp1250ToUtf8(converted) == name ? converted : name;
}

std::string EntryOf(const std::string& key)
{
    return key + ExternalFileSuffix;
}

// Opens and reads the file's first byte, so that a folder or an unreadable
// file fails here and not in the middle of the archive update.
void CheckReadable(const std::string& path)
{
    TFileStream file(path, TFileMode::OpenRead);
    char probe;
    file.Read(&probe, 1);
}

} // namespace

std::string Md5Key(const std::string& bytes)
{
    InitGcrypt();
    unsigned char digest[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, digest, bytes.data(), bytes.size());
    return HexUpper(digest, sizeof digest);
}

std::string FileMd5Key(const std::string& path)
{
    InitGcrypt();
    TFileStream file(path, TFileMode::OpenRead);
    gcry_md_hd_t md = nullptr;
    if (gcry_md_open(&md, GCRY_MD_MD5, 0) != 0)
        throw EArchiveError(Message(TMessage::Md5Unavailable));
    try {
        // Reads in 1 MiB blocks, so a large file is digested without being held in memory; a read
        // of zero bytes ends the loop.
        std::string buffer(1 << 20, '\0');
        for (;;) {
            std::size_t n = file.Read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            gcry_md_write(md, buffer.data(), n);
        }
    } catch (...) {
        // The digest handle is closed on any exception before the exception is passed on.
        gcry_md_close(md);
        throw;
    }
    std::string key = HexUpper(gcry_md_read(md, GCRY_MD_MD5), 16);
    gcry_md_close(md);
    return key;
}

std::string ExternalFileDescriptionText(const TEntryInfo& entry)
{
    double ratio = 0.0;
    // An empty file counts as 100 % and a packed size above the real size as 0 %. Otherwise the
    // saving is used: 1000 bytes packed to 250 give 75.00 %.
    if (entry.Size == 0)
        ratio = 100.0;
    else if (entry.CompressedSize <= entry.Size)
        ratio = (1.0 - static_cast<double>(entry.CompressedSize) / static_cast<double>(entry.Size)) * 100.0;
    // printf follows the locale's decimal separator, as the pattern "0.00 %" does.
    char ratioText[64];
    std::snprintf(ratioText, sizeof ratioText, "%.2f %%", ratio);
    return "Source : " + entry.Comment + "; Size : " + std::to_string(entry.Size) +
           "; Compr. Size : " + std::to_string(entry.CompressedSize) + "; Ratio : " + ratioText;
}

std::vector<std::string> TExternalFiles::Keys()
{
    std::vector<std::string> keys;
    // The mask matches without case, and each key is the name cut at its last dot, so "ABC.HASH"
    // yields "ABC".
    for (auto& name : archive_.EntryNames(std::string("*") + ExternalFileSuffix))
        keys.push_back(name.substr(0, name.find_last_of('.')));
    return keys;
}

std::string TExternalFiles::ReadError(const std::string& path)
{
    // Writability is checked first, so a read-only project throws before the file is touched; only
    // stream errors become the returned message.
    archive_.CheckWritable();
    try {
        CheckReadable(path);
    } catch (const EStreamError& e) {
        return e.what();
    }
    return {};
}

TExternalFileCheck TExternalFiles::Check(const std::string& path)
{
    TExternalFileCheck check;
    check.ReadError = ReadError(path);
    if (!check.ReadError.empty())
        return check;
    try {
        // Reading can still fail during the digest after the probe passed; that message is
        // reported the same way, with Key left empty.
        check.Key = FileMd5Key(path);
    } catch (const EStreamError& e) {
        check.ReadError = e.what();
        return check;
    }
    check.AlreadyStored = archive_.EntryExists(EntryOf(check.Key));
    return check;
}

void TExternalFiles::Store(const std::string& key, const std::string& path)
{
    std::string name = EntryOf(key);
    // The new content is added under a temporary name and replaces the old entry only after it was
    // added, all before the update's Commit. A stale entry of that temporary name is deleted
    // first.
    std::string temp = name + "tmp";
    TArchiveUpdate update(archive_);
    archive_.DeleteEntries(temp);
    archive_.AddFileEntry(temp, path);
    archive_.DeleteEntries(name);
    archive_.RenameEntry(temp, name);
    archive_.SetEntryComment(name, CommentFor(path));
    archive_.MarkEntriesArchived();
    update.Commit();
}

std::string TExternalFiles::Add(const std::string& path)
{
    const TExternalFileCheck check = Check(path);
    // When the file cannot be read nothing is stored and the empty key is returned.
    if (check.ReadError.empty())
        Store(check.Key, path);
    return check.Key;
}

void TExternalFiles::Remove(const std::string& key)
{
    archive_.DeleteEntries(EntryOf(key));
}

std::optional<std::string> TExternalFiles::Description(const std::string& key)
{
    auto entry = archive_.FindEntry(EntryOf(key));
    if (!entry)
        return std::nullopt;
    return ExternalFileDescriptionText(*entry);
}

std::string TExternalFiles::Describe(const std::string& key)
{
    // A missing entry gives kNoSuchFile instead of a description.
    return Description(key).value_or(kNoSuchFile);
}

std::optional<std::string> TExternalFiles::Read(const std::string& key)
{
    return archive_.ReadEntry(EntryOf(key));
}

} // namespace krk
