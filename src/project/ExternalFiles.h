#pragma once
// Files a project carries for its scripts (reports, libraries): each is an
// entry "<MD5 of the content>.HASH" whose comment is the source file's name.
// Nothing here asks the person: a caller that must ask does so between
// Check and Store.

#include "project/ArchiveFile.h"

#include <optional>
#include <string>
#include <vector>

namespace krk {

inline constexpr char ExternalFileSuffix[] = ".HASH";

// Upper-case hexadecimal MD5 of bytes, and of a file's content.
std::string Md5Key(const std::string& bytes);
std::string FileMd5Key(const std::string& path);

// "Source : ...; Size : ...; Compr. Size : ...; Ratio : 0.00 %".
std::string ExternalFileDescriptionText(const TEntryInfo& entry);

// What adding a file found out before anything was stored.
struct TExternalFileCheck {
    std::string Key;            // the content's digest; empty when the file cannot be read
    std::string ReadError;      // the system's message when it cannot be read
    bool AlreadyStored = false; // the project holds this content: storing replaces it
};

class TExternalFiles {
public:
    explicit TExternalFiles(TArchiveFile& archive) : archive_(archive) {}

    std::vector<std::string> Keys();
    // Reads the file before anything is stored, so that a folder or an
    // unreadable file fails here and not in the middle of the update.
    // Throws EArchiveError when the project cannot be written.
    TExternalFileCheck Check(const std::string& path);
    // The system's message when path cannot be read, empty when it can;
    // throws as Check does.
    std::string ReadError(const std::string& path);
    // Stores the file's content under key, replacing an entry of that key,
    // with the file's name as the comment.
    void Store(const std::string& key, const std::string& path);
    // Check and Store without a question: the key, or empty when the file
    // cannot be read.
    std::string Add(const std::string& path);
    void Remove(const std::string& key);
    std::optional<std::string> Description(const std::string& key);
    std::string Describe(const std::string& key); // or "Plik nie istnieje!"
    std::optional<std::string> Read(const std::string& key);

private:
    TArchiveFile& archive_;
};

} // namespace krk
