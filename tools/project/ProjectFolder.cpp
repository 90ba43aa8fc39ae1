/*
 * Converts between the encrypted zip project file and an exported folder of text files, and opens
 * either form for the tool's commands. ReadProjectFileEntries and ReadEntries turn a project into
 * raw entries. ExportFolder writes the entries it can show as text into list files and per-step
 * files, and the rest as files with an index. ImportFolder checks such a folder and rebuilds the
 * entries, and WriteProjectFile packs them with the trailer. A process-wide registry of
 * temporaries, emptied by a thread that waits for signals, lets a cancelled command remove
 * half-written folders and save files.
 */
#include "ProjectFolder.h"

#include "TextEscape.h"

#include "project/ArchiveFileSource.h"
#include "support/Stream.h"
#include "support/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <csignal>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace krk::projecttool {

namespace fs = std::filesystem;

namespace {

const char kGitAttributes[] = ".gitattributes";
// Git must never change a byte of these files: line ends of the texts are
// part of the format, and external files are kept as they are.
const char kGitAttributesText[] = "* -text\n";

// Pairs a function that maps a step key to its archive entry name with the suffix of that step's
// file in the steps folder. Export and import both walk kStepFiles, so each side uses the same
// three names.
struct TStepFileKind {
    std::string (*EntryName)(const std::string& key);
    const char* Suffix;
};
const TStepFileKind kStepFiles[] = {
    {ScriptEntryName, ".sql"},
    {DescriptionEntryName, ".description.txt"},
    {CommentEntryName, ".comment.txt"},
};

// What a cancelled command removes: folders it writes (their whole tree,
// or only their contents when the folder was there before) and the save
// files beside a project it writes.
class TTemporaries {
public:
    // One registry is shared by all threads. Every member locks mutex_, including RemoveAll, which
    // runs on the signal thread.
    static TTemporaries& Get()
    {
        static TTemporaries* t = new TTemporaries; // never destroyed: a signal may come at exit
        return *t;
    }
    void Add(const fs::path& tree, bool contentsOnly)
    {
        std::lock_guard lock(mutex_);
        trees_.emplace_back(tree, contentsOnly);
    }
    // Drops every registration with this path, not only the most recent one.
    void Remove(const fs::path& tree)
    {
        std::lock_guard lock(mutex_);
        trees_.erase(std::remove_if(trees_.begin(), trees_.end(), [&](const auto& t) { return t.first == tree; }),
                     trees_.end());
    }
    void AddSave(const std::string& target)
    {
        std::lock_guard lock(mutex_);
        saves_.push_back(target);
    }
    void RemoveSave(const std::string& target)
    {
        std::lock_guard lock(mutex_);
        saves_.erase(std::remove(saves_.begin(), saves_.end(), target), saves_.end());
    }
    // A tree registered with contentsOnly is emptied but kept; any other tree is removed whole.
    // Then, in each save target's folder, every file whose name starts with the save-file prefix's
    // name is removed. Errors are never reported.
    void RemoveAll()
    {
        std::lock_guard lock(mutex_);
        std::error_code ec;
        for (const auto& [tree, contentsOnly] : trees_) {
            if (!contentsOnly) {
                fs::remove_all(tree, ec);
                continue;
            }
            for (fs::directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec))
                fs::remove_all(it->path(), ec);
        }
        for (const std::string& target : saves_) {
            const fs::path prefix = SaveFilePrefix(target);
            const std::string name = prefix.filename().string();
            // A target given without a folder has an empty parent path, so the current folder is
            // listed.
            for (fs::directory_iterator it(prefix.parent_path().empty() ? "." : prefix.parent_path(), ec), end;
                 !ec && it != end; it.increment(ec))
                if (it->path().filename().string().compare(0, name.size(), name) == 0)
                    fs::remove(it->path(), ec);
        }
    }

private:
    std::mutex mutex_;
    // Each tree with its contentsOnly flag: true means the folder existed before and only its
    // contents may go.
    std::vector<std::pair<fs::path, bool>> trees_;
    // Project paths being written right now, whose save files a cancel must remove.
    std::vector<std::string> saves_;
};

// Registers a temporary for the lifetime of the scope.
class TTemporaryTree {
public:
    // Only registers and unregisters the folder. Deleting it on failure is the owner's job; the
    // registration matters only if a signal arrives meanwhile.
    TTemporaryTree(fs::path tree, bool contentsOnly) : tree_(std::move(tree)) { TTemporaries::Get().Add(tree_, contentsOnly); }
    ~TTemporaryTree() { TTemporaries::Get().Remove(tree_); }
    TTemporaryTree(const TTemporaryTree&) = delete;
    TTemporaryTree& operator=(const TTemporaryTree&) = delete;

private:
    fs::path tree_;
};

// The two error kinds the tool raises: Io for file-system failures, Input for bad project or
// folder contents.
EToolError IoError(const std::string& what)
{
    return EToolError(EToolError::Io, what);
}

EToolError InputError(const std::string& what)
{
    return EToolError(EToolError::Input, what);
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string SystemError(int code)
{
    return std::strerror(code);
}

// Every line ends with CR LF: SplitLines and JoinLines give the bytes back.
bool CanonicalList(const std::string& data)
{
    // A list is canonical when splitting it into lines and joining them again gives the same
    // bytes. Export keeps a list as a text file only then, and import refuses a tables file that
    // fails this test.
    return JoinLines(SplitLines(data)) == data;
}

// A name that can stand as a file name on any system a team may check the
// folder out on, and that means the same there.
bool SafeFileName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.back() == '.' || name.back() == ' ')
        return false;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || !Cp1250Defined(b) || std::strchr("/\\:*?\"<>|", c))
            return false;
    }
    static const std::set<std::string> reserved = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                                   "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // The part before the first dot is compared, in upper case, to the device names. "com1.txt"
    // gives "COM1" and is refused, while "com10" and "auxiliary" pass.
    return !reserved.count(AnsiUpperCase(name.substr(0, name.find('.'))));
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // Mode "wbx" fails when the file already exists, so a write can never overwrite a file in the
    // folder being filled.
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f)
        throw IoError("cannot create " + Quoted(path.string()) + ": " + SystemError(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved right after fwrite, before fclose can change it. If fwrite left it 0, the
    // errno from fclose is reported instead.
    int e = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw IoError("cannot write " + Quoted(path.string()) + ": " + SystemError(e ? e : errno));
}

// The producer is given a sink and pushes chunks into it. After the first short write, later
// chunks are dropped and the failure is raised once the file is closed. If the producer throws,
// the file is closed and the exception goes on, leaving the partial file to the caller's cleanup.
void WriteStreamed(const fs::path& path, const std::function<void(const std::function<void(const char*, std::size_t)>&)>& stream)
{
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f)
        throw IoError("cannot create " + Quoted(path.string()) + ": " + SystemError(errno));
    bool ok = true;
    int e = 0;
    try {
        stream([&](const char* p, std::size_t n) {
            if (ok && std::fwrite(p, 1, n, f) != n) {
                ok = false;
                e = errno;
            }
        });
    } catch (...) {
        std::fclose(f);
        throw;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw IoError("cannot write " + Quoted(path.string()) + ": " + SystemError(e ? e : errno));
}

std::string ReadWholeFile(const fs::path& path)
{
    try {
        // Stream errors from reading become Io errors, so callers see one error type.
        return ReadFileBytes(path.string());
    } catch (const EStreamError& e) {
        throw IoError(e.what());
    }
}

void RemoveTree(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The plain files of a folder by name; anything else in it is refused.
std::map<std::string, fs::path> ListFiles(const fs::path& folder, const std::string& shown)
{
    std::map<std::string, fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        // Not ours: an editor's swap file, a file manager's notes.
        if (p.filename().string().front() == '.')
            continue;
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            throw InputError(shown + "/" + p.filename().string() + ": not a plain file (links and folders are refused)");
        files[p.filename().string()] = p;
    }
    if (ec)
        throw IoError("cannot read the folder " + Quoted(folder.string()) + ": " + ec.message());
    return files;
}

// Accepts only a single path component: not empty, not "." or "..", with no slash, backslash or
// NUL, and without one fixed byte sequence.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos && name.find("\xE2\x9F\xA8") == std::string::npos;
}

// No entry may name a place outside the folder it is unpacked into.
bool SafeEntryName(const std::string& name)
{
    // Refuses a name starting with a separator or with ':' as its second character, and any ".."
    // component split on both / and \. For example, "a/../b" is refused while "a..b" is accepted.
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = name.find_first_of("/\\", start);
        if (name.substr(start, at == std::string::npos ? std::string::npos : at - start) == "..")
            return false;
        if (at == std::string::npos)
            return true;
        start = at + 1;
    }
}

// A line git leaves where a merge met a conflict.
bool ConflictMarker(std::string_view line)
{
    // A prefix test, so a longer line such as "=======x" also counts as a marker.
    for (std::string_view marker : {"<<<<<<<", "=======", ">>>>>>>", "|||||||"})
        if (line.substr(0, marker.size()) == marker)
            return true;
    return false;
}

// A value that comes back as exactly one line of its list.
bool OneLine(const std::string& value)
{
    // True when the value has neither CR nor LF.
    return value.find_first_of("\r\n") == std::string::npos;
}

// The step lists as steps.txt can hold them and import takes them back:
// each key once, one line each, and the batch finds every key's script.
bool ImportableStepLists(const std::vector<std::string>& keys, const std::function<bool(const std::string&)>& hasEntry)
{
    // A key fails if it is empty, if it repeats exactly, if its encoded form starts like a
    // conflict marker, or if there is no script entry for it. The script is looked up by hasEntry,
    // which export passes as a case-blind test.
    std::set<std::string> seen;
    for (const std::string& key : keys)
        if (key.empty() || ConflictMarker(EncodeField(key)) || !seen.insert(key).second ||
            !hasEntry(ScriptEntryName(key)))
            return false;
    return true;
}

bool ImportableValues(const std::vector<std::string>& values)
{
    // Every value must parse as a whole number; definitions are refused otherwise.
    return std::all_of(values.begin(), values.end(), [](const std::string& v) { return TryStrToInt(v).has_value(); });
}

// Runs decode and passes on its result. An ETextFormat is turned into an Input error "where: line
// N: text", which is why lambdas with nothing to give back return 0.
template <typename F>
auto Decoding(const std::string& where, F decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const ETextFormat& e) {
        throw InputError(where + ": line " + std::to_string(e.Line) + ": " + e.what());
    }
}

// A list file of the folder, split into lines of fields.
std::vector<std::vector<std::string>> ReadListFile(const fs::path& path, const std::string& shown, char separator,
                                                   std::size_t minFields, std::size_t maxFields)
{
    std::vector<std::vector<std::string>> rows;
    const std::string text = ReadWholeFile(path);
    int line = 0;
    // Each line is split at every separator, so a separator inside a field must arrive escaped.
    for (const std::string& l : ListLines(text)) {
        ++line;
        // A conflict marker is refused by line number before its fields are counted, so an
        // unfinished merge is named as such.
        if (ConflictMarker(l))
            throw InputError(shown + ": line " + std::to_string(line) +
                             ": a git conflict marker: the merge of this file is not finished");
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t at = l.find(separator, start);
            fields.push_back(l.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos)
                break;
            start = at + 1;
        }
        // With '=' both bounds are 2: "A=B=C" gives three fields and is refused. A TAB list passes
        // the caller's own bounds.
        if (fields.size() < minFields || fields.size() > maxFields)
            throw InputError(shown + ": line " + std::to_string(line) + ": expected " +
                             (separator == '\t' ? "fields separated by one TAB" : "NAME=VALUE"));
        rows.push_back(std::move(fields));
    }
    return rows;
}

// Two parallel lists (keys and names, definitions and values) as one file
// of lines "FIRST separator SECOND".
std::string PairListText(const std::string& first, const std::string& second, char separator, std::string_view escape)
{
    // The caller has checked that both lists have the same number of lines; second is indexed by
    // first's count.
    const auto a = SplitLines(first), b = SplitLines(second);
    std::string text;
    for (std::size_t i = 0; i < a.size(); ++i)
        // An empty second field leaves no separator at the line's end, which
        // editors that trim lines would drop.
        text += EncodeField(a[i], escape) + (b[i].empty() && separator == '\t' ? "" : separator + EncodeField(b[i])) + "\n";
    return text;
}

// Such a file back as the two list entries' contents; firsts gets the
// first fields.
std::pair<std::string, std::string> ReadPairList(const fs::path& path, const std::string& shown, char separator,
                                                 std::vector<std::string>* firsts, std::vector<std::string>* seconds)
{
    std::pair<std::string, std::string> lists;
    int line = 0;
    // A TAB file needs only its first field, so a step's name may be empty. An '=' file needs both
    // sides.
    for (const auto& row : ReadListFile(path, shown, separator, separator == '\t' ? 1 : 2, 2)) {
        ++line;
        Decoding(shown, [&] {
            const std::string first = DecodeField(row[0], line);
            const std::string second = row.size() > 1 ? DecodeField(row[1], line) : std::string();
            if (!OneLine(first) || !OneLine(second))
                throw ETextFormat(line, "a value holds a line break (CR or LF), which would split it into two "
                                        "lines of the project's list");
            // Each value is rebuilt with CR LF after it, so the result is the canonical form
            // export required.
            lists.first += first + "\r\n";
            lists.second += second + "\r\n";
            if (firsts)
                firsts->push_back(first);
            if (seconds)
                seconds->push_back(second);
            return 0;
        });
    }
    return lists;
}

} // namespace

// Only threads started after this call inherit the blocked mask, so it must run before other
// threads start. Otherwise a signal could reach an unblocked thread and take its default action.
void RemoveTemporariesOnSignals()
{
    // The signals go to one thread that waits for them, so the removal runs
    // as ordinary code, never inside a handler.
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    // If the mask cannot be set, no waiting thread is started and the signals keep their default
    // action.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            return;
        TTemporaries::Get().RemoveAll();
        // _Exit skips atexit handlers and static destructors. The status is 128 plus the signal
        // number, so SIGINT gives 130.
        std::_Exit(128 + sig);
    }).detach();
}

// The environment variable wins when set and not empty; otherwise the built-in default is used.
std::string ArchivePassword()
{
    const char* pw = std::getenv("KROKOWNIK_ARCHIVE_PASSWORD");
    return pw && *pw ? std::string(pw) : std::string(DefaultArchivePassword);
}

std::vector<TRawEntry> ReadEntries(TProjectStore& archive)
{
    std::vector<TRawEntry> entries;
    for (const std::string& name : archive.EntryNames("*.*")) {
        TRawEntry e;
        e.Name = name;
        // An entry that cannot be read is kept with empty data rather than dropped.
        e.Data = archive.ReadEntry(name).value_or("");
        if (auto info = archive.FindEntry(name))
            e.Comment = info->Comment;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Returns the last 66 bytes only when the file has at least 66 bytes and they end in "OK".
// Otherwise, including a 50-byte file, it returns an empty string, meaning no trailer.
std::string ReadProjectTrailer(const std::string& path)
{
    std::string tail;
    try {
        TFileStream file(path, TFileMode::OpenRead);
        if (file.Size() >= 66) {
            file.Seek(-66, TSeekOrigin::End);
            tail.resize(66);
            file.ReadBuffer(tail.data(), tail.size());
        }
    } catch (const EStreamError& e) {
        throw IoError(e.what());
    }
    return tail.size() == 66 && tail.compare(64, 2, "OK") == 0 ? tail : std::string();
}

namespace {

// Reads four little-endian 32-bit numbers, prints each as signed and joins them with dots. Bytes
// 05 00 00 00 give 5, and FF FF FF FF gives -1.
std::string VersionText(std::string_view bytes)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i * 4 + b)]);
        text += (i ? "." : "") + std::to_string(static_cast<std::int32_t>(v));
    }
    return text;
}

// The reverse of VersionText, returning empty on any malformed text. "1.2.3" fails because the
// third part finds no dot, and "1.2.3.4.5" fails because the fourth part still finds one.
std::string VersionBytes(const std::string& text)
{
    std::string bytes;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        if ((i < 3) != (dot != std::string::npos))
            return {};
        const auto v = TryStrToInt(text.substr(start, dot == std::string::npos ? dot : dot - start));
        if (!v)
            return {};
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(*v) >> (8 * b)) & 0xFF));
        start = dot + 1;
    }
    return bytes;
}

} // namespace

// Three lines when the name field is a name and zeros; else the bytes.
std::string TrailerText(const std::string& trailer)
{
    // The trailer is 66 bytes: a 32-byte name field, 16 bytes of minimum version, 16 of maximum,
    // then "OK". A name field with a NUL and only NULs after it gives three lines; a full 32-byte
    // name or stray bytes after the NUL give the bytes= form.
    const std::string field = trailer.substr(0, 32);
    const std::size_t end = field.find('\0');
    const std::string name = field.substr(0, end);
    if (end != std::string::npos && field.find_first_not_of('\0', end) == std::string::npos)
        return "name=" + EncodeField(name) + "\nmin=" + VersionText(std::string_view(trailer).substr(32, 16)) +
               "\nmax=" + VersionText(std::string_view(trailer).substr(48, 16)) + "\n";
    return "bytes=" + EncodeField(trailer) + "\n";
}

std::string TrailerFromText(const std::string& text, const std::string& where)
{
    std::map<std::string, std::string> fields;
    int line = 0;
    // Every line must be KEY=VALUE with one of the four keys, each key at most once. A repeated
    // key or an unknown one is refused with its line number.
    for (const std::string& l : ListLines(text)) {
        ++line;
        const std::size_t eq = l.find('=');
        const std::string key = l.substr(0, eq);
        if (eq == std::string::npos || !fields.emplace(key, l.substr(eq + 1)).second ||
            (key != "name" && key != "min" && key != "max" && key != "bytes"))
            throw InputError(where + ": line " + std::to_string(line) +
                             ": expected name=, min= and max= lines, or one bytes= line");
    }
    return Decoding(where, [&] {
        if (fields.size() == 1 && fields.count("bytes")) {
            std::string bytes = DecodeField(fields["bytes"], 1);
            if (bytes.size() != 66 || bytes.compare(64, 2, "OK") != 0)
                throw ETextFormat(1, "the trailer must have 66 bytes ending with OK");
            return bytes;
        }
        if (fields.size() != 3 || !fields.count("name") || !fields.count("min") || !fields.count("max"))
            throw ETextFormat(1, "expected name=, min= and max= lines");
        std::string name = DecodeField(fields["name"], 1);
        // At most 31 bytes, so at least one NUL pads the field. That is the condition TrailerText
        // needs to write the three-line form, so the trailer reads back the same.
        if (name.size() > 31 || name.find('\0') != std::string::npos)
            throw ETextFormat(1, "the application name has at most 31 bytes");
        const std::string min = VersionBytes(fields["min"]), max = VersionBytes(fields["max"]);
        if (min.empty() || max.empty())
            throw ETextFormat(1, "a version is four whole numbers separated by dots");
        name.resize(32, '\0');
        // 32 + 16 + 16 + 2 = 66 bytes, the size ReadProjectTrailer checks for.
        return name + min + max + "OK";
    });
}

namespace {

// The archive stays open while any streamed entry may still be read.
struct TZipHolder {
    // Shared by every streaming closure of one read. The read-only archive is discarded, not
    // saved, when the last holder goes, so entries can be streamed after ReadProjectFileEntries
    // has returned.
    zip_t* Zip = nullptr;
    ~TZipHolder()
    {
        if (Zip)
            zip_discard(Zip);
    }
};

// The list entries and any name ending in ".sql", in any case, are always read into memory even
// when streaming, because export parses or re-encodes them.
bool TextEntryName(const std::string& name)
{
    for (const char* list : {StepNamesEntry, StepKeysEntry, DefinitionsEntry, DefinitionValuesEntry, TableNamesEntry})
        if (name == list)
            return true;
    return name.size() >= 4 && SameText(std::string_view(name).substr(name.size() - 4), ".sql");
}

} // namespace

std::vector<TRawEntry> ReadProjectFileEntries(const std::string& path, std::string* trailer, bool streamed)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw IoError(Quoted(path) + ": no such file");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = CreateProjectFileSource(path, false, &error);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        // Open and read failures are Io errors; any other failure to open, such as bytes that are
        // not a zip archive, is an Input error.
        const bool io = zip_error_code_zip(&error) == ZIP_ER_OPEN || zip_error_code_zip(&error) == ZIP_ER_READ;
        std::string why = zip_error_strerror(&error);
        if (src)
            zip_source_free(src);
        zip_error_fini(&error);
        throw EToolError(io ? EToolError::Io : EToolError::Input, "cannot read " + Quoted(path) + ": " + why);
    }
    zip_error_fini(&error);
    auto holder = std::make_shared<TZipHolder>();
    holder->Zip = zip;
    const std::string password = ArchivePassword();
    std::vector<TRawEntry> entries;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        TRawEntry e;
        e.Name = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
        zip_uint32_t length = 0;
        if (const char* comment = zip_file_get_comment(zip, i, &length, ZIP_FL_ENC_RAW))
            e.Comment.assign(comment, length);
        // In streamed mode, other entries get a closure instead of data. Each call opens the entry
        // afresh and pushes it in 64 KiB chunks; a read error is raised after the entry is closed.
        if (streamed && !TextEntryName(e.Name)) {
            e.Stream = [holder, i, password, path, name = e.Name](const std::function<void(const char*, std::size_t)>& sink) {
                zip_file_t* file = zip_fopen_index_encrypted(holder->Zip, i, 0, password.c_str());
                if (!file)
                    throw InputError("cannot read the entry " + Quoted(Printable(name)) + " of " + Quoted(path) + ": " +
                                     zip_error_strerror(zip_get_error(holder->Zip)));
                std::vector<char> buffer(1 << 16);
                zip_int64_t got;
                while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0)
                    sink(buffer.data(), static_cast<std::size_t>(got));
                const std::string why = got < 0 ? zip_error_strerror(zip_file_get_error(file)) : "";
                zip_fclose(file);
                if (got < 0)
                    throw InputError("cannot read the entry " + Quoted(Printable(name)) + " of " + Quoted(path) + ": " + why);
            };
            entries.push_back(std::move(e));
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            e.Data.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, 1u << 30)));
        zip_file_t* file = zip_fopen_index_encrypted(zip, i, 0, password.c_str());
        // got starts at 1 so the loop test relies on file alone. A failed open is then caught by
        // !file, and a failed read by got < 0.
        zip_int64_t got = 1;
        char buffer[1 << 16];
        while (file && (got = zip_fread(file, buffer, sizeof buffer)) > 0)
            e.Data.append(buffer, static_cast<std::size_t>(got));
        if (!file || got < 0) {
            std::string why = zip_error_strerror(file ? zip_file_get_error(file) : zip_get_error(zip));
            if (file)
                zip_fclose(file);
            throw InputError("cannot read the entry " + Quoted(Printable(e.Name)) + " of " + Quoted(path) + ": " + why);
        }
        zip_fclose(file);
        entries.push_back(std::move(e));
    }
    if (trailer)
        *trailer = ReadProjectTrailer(path);
    return entries;
}

void WriteProjectFile(const std::vector<TRawEntry>& entries, const std::string& path, bool replace,
                      const std::string& trailer)
{
    std::error_code ec;
    // Without replace, anything at the path counts as existing, even a dangling link. A folder is
    // refused even with replace.
    if (!replace && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        throw IoError(Quoted(path) + " exists (--force replaces it)");
    if (fs::is_directory(path, ec))
        throw IoError(Quoted(path) + " is a folder");
    const std::string password = ArchivePassword();
    // The target stays registered while the archive is written, so a signal removes its save
    // files. TUnregister drops the registration on every way out.
    TTemporaries::Get().AddSave(path);
    struct TUnregister {
        const std::string& Path;
        ~TUnregister() { TTemporaries::Get().RemoveSave(Path); }
    } unregister{path};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = CreateProjectFileSource(path, true, &error, trailer);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!zip) {
        std::string why = zip_error_strerror(&error);
        if (src)
            zip_source_free(src);
        zip_error_fini(&error);
        throw IoError("cannot write " + Quoted(path) + ": " + why);
    }
    zip_error_fini(&error);
    auto fail = [&](const std::string& what) {
        std::string why = zip_error_strerror(zip_get_error(zip));
        zip_discard(zip);
        return IoError("cannot write " + Quoted(path) + ": " + what + ": " + why);
    };
    for (const TRawEntry& e : entries) {
        // An entry with DataPath, as import gives for external files, is read from disk. Any other
        // entry uses its in-memory data without a copy, so entries must stay alive until
        // zip_close.
        zip_source_t* data = e.DataPath.empty() ? zip_source_buffer(zip, e.Data.data(), e.Data.size(), 0)
                                                : zip_source_file(zip, e.DataPath.c_str(), 0, -1);
        if (!data)
            throw fail("entry " + Quoted(Printable(e.Name)));
        zip_int64_t index = zip_file_add(zip, e.Name.c_str(), data, 0);
        // The source is freed here only on failure; once zip_file_add succeeds, the archive owns
        // it.
        if (index < 0) {
            zip_source_free(data);
            throw fail("entry " + Quoted(Printable(e.Name)));
        }
        auto i = static_cast<zip_uint64_t>(index);
        // Every entry is deflated at level 9 and encrypted with traditional PKWARE encryption
        // under ArchivePassword. Only a non-empty comment is set, its length stored as 16 bits.
        if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_encryption(zip, i, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0 ||
            zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0x20) != 0 ||
            (e.HasComment() &&
             zip_file_set_comment(zip, i, e.Comment.data(), static_cast<zip_uint16_t>(e.Comment.size()), 0) != 0))
            throw fail("entry " + Quoted(Printable(e.Name)));
    }
    // zip_close writes the whole file. On failure fail discards the archive, leaving any save
    // files to the registered cleanup.
    if (zip_close(zip) != 0)
        throw fail("closing the archive");
}

void ExportFolder(const std::vector<TRawEntry>& entries, const std::string& dir, const std::string& trailer)
{
    // "out/" normalizes to a path with an empty file name, so its parent, "out", becomes the
    // target.
    fs::path target = fs::absolute(dir).lexically_normal();
    if (target.filename().empty())
        target = target.parent_path(); // "out/"
    std::error_code ec;
    const auto status = fs::symlink_status(target, ec);
    // An empty folder that is there already (the current folder, one a
    // shell stands in) is filled in place and never replaced: on failure it
    // is emptied again. A new folder is written beside and renamed.
    const bool inPlace = status.type() != fs::file_type::not_found;
    if (inPlace) {
        if (status.type() != fs::file_type::directory)
            throw IoError(Quoted(dir) + " exists and is not a folder");
        if (!fs::is_empty(target, ec))
            throw IoError(Quoted(dir) + " is not empty");
    }
    fs::path work = target;
    if (!inPlace) {
        const fs::path parent = target.parent_path();
        fs::create_directories(parent, ec);
        // A new target is first written into a hidden folder beside it with a random suffix. It is
        // renamed at the end, so the target appears only when complete.
        std::string pattern = (parent / ("." + target.filename().string() + ".krkexport-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw IoError("cannot create a folder beside " + Quoted(dir) + ": " + SystemError(errno));
        work = pattern;
        // mkdtemp makes a private folder; the export is an ordinary one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(work.c_str(), 0777 & ~mask);
    }
    // Registered as contents-only when filled in place, so a cancel empties a folder that existed
    // before instead of deleting it.
    TTemporaryTree temporary(work, inPlace);
    auto removeWork = [&] {
        if (!inPlace) {
            RemoveTree(work);
            return;
        }
        std::error_code e;
        for (fs::directory_iterator it(work, e), end; !e && it != end; it.increment(e))
            fs::remove_all(it->path(), e);
    };
    try {
        // emplace keeps the first index of a repeated name. Later duplicates are never claimed and
        // end up in the files folder under numbered names.
        std::map<std::string, std::size_t> byName; // first entry of each name
        for (std::size_t i = 0; i < entries.size(); ++i)
            byName.emplace(entries[i].Name, i);
        std::vector<bool> claimed(entries.size(), false);
        // An entry kept in a file of its own kind: present, no comment, not yet kept.
        auto take = [&](const std::string& name) -> const TRawEntry* {
            auto it = byName.find(name);
            if (it == byName.end() || claimed[it->second] || entries[it->second].HasComment())
                return nullptr;
            claimed[it->second] = true;
            return &entries[it->second];
        };
        std::set<std::string> upperNames;
        for (const TRawEntry& e : entries)
            upperNames.insert(AnsiUpperCase(e.Name));
        // As the batch looks an entry up: exactly, else without regard to case.
        auto hasEntry = [&](const std::string& name) { return upperNames.count(AnsiUpperCase(name)) > 0; };
        // Two lists as one file of pairs, only when import reads them back
        // the same; otherwise both stay entries of their own to be mended.
        using TListCheck = std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)>;
        auto takePair = [&](const char* first, const char* second,
                            const TListCheck& importable) -> std::pair<const TRawEntry*, const TRawEntry*> {
            auto a = byName.find(first), b = byName.find(second);
            if (a == byName.end() || b == byName.end())
                return {nullptr, nullptr};
            const TRawEntry &x = entries[a->second], &y = entries[b->second];
            // A pair is written as one file only if both entries exist and have no comment, and
            // both are canonical with equal line counts. The importable check must also pass.
            // Otherwise both stay unclaimed and are kept as raw files.
            if (x.HasComment() || y.HasComment() || !CanonicalList(x.Data) || !CanonicalList(y.Data) ||
                SplitLines(x.Data).size() != SplitLines(y.Data).size() ||
                !importable(SplitLines(x.Data), SplitLines(y.Data)))
                return {nullptr, nullptr};
            return {take(first), take(second)};
        };

        WriteFile(work / FormatFile, std::string(FormatLine) + "\n");
        WriteFile(work / kGitAttributes, kGitAttributesText);
        if (!trailer.empty())
            WriteFile(work / TrailerFile, TrailerText(trailer));

        auto [names, keys] = takePair(StepNamesEntry, StepKeysEntry, [&](const auto&, const auto& keyList) {
            return ImportableStepLists(keyList, hasEntry);
        });
        if (names) {
            const auto keyLines = SplitLines(keys->Data);
            WriteFile(work / StepsFile, PairListText(keys->Data, names->Data, '\t', ""));
            fs::create_directory(work / StepsFolder);
            // A key that is not a safe file name, or that repeats another in any case, gets no
            // step files. Its entries stay unclaimed and go to the files folder. Import applies
            // the same filter.
            std::set<std::string> usedFiles; // case-blind: checkouts on such file systems
            for (const std::string& key : keyLines) {
                if (!SafeFileName(key) || !usedFiles.insert(AnsiUpperCase(key)).second)
                    continue;
                for (const auto& kind : kStepFiles)
                    if (const TRawEntry* e = take(kind.EntryName(key)))
                        WriteFile(work / StepsFolder / (EncodeField(key) + kind.Suffix), EncodeText(e->Data));
            }
        }
        auto [defNames, defValues] = takePair(DefinitionsEntry, DefinitionValuesEntry,
                                             [](const auto& defs, const auto& values) {
                                                 return ImportableValues(values) &&
                                                        std::none_of(defs.begin(), defs.end(), [](const std::string& d) {
                                                            return ConflictMarker(EncodeField(d, "="));
                                                        });
                                             });
        if (defNames)
            WriteFile(work / DefinitionsFile, PairListText(defNames->Data, defValues->Data, '=', "="));
        auto tablesAt = byName.find(TableNamesEntry);
        // The tables list is kept as text only when canonical; otherwise it stays a raw file.
        if (const TRawEntry* tables =
                tablesAt != byName.end() && CanonicalList(entries[tablesAt->second].Data) ? take(TableNamesEntry) : nullptr)
            WriteFile(work / TablesFile, EncodeText(tables->Data));

        // Everything else, external files first of all, as its bytes.
        std::string index;
        std::set<std::string> usedFiles;
        int unnamed = 0;
        bool anyFile = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (claimed[i])
                continue;
            const TRawEntry& e = entries[i];
            std::string file = EncodeField(e.Name);
            // An entry keeps its name as a file name only when the name is safe, does not look
            // like a conflict marker once encoded, and is new in any case. Otherwise it gets
            // "entry-N", counting up past any N already used.
            bool named = SafeFileName(e.Name) && !ConflictMarker(file) && usedFiles.insert(AnsiUpperCase(e.Name)).second;
            if (!named) {
                do
                    file = "entry-" + std::to_string(++unnamed);
                while (!usedFiles.insert(AnsiUpperCase(file)).second);
            }
            if (!anyFile)
                fs::create_directory(work / FilesFolder);
            anyFile = true;
            if (e.Stream)
                WriteStreamed(work / FilesFolder / file, e.Stream);
            else
                WriteFile(work / FilesFolder / file, e.Data);
            index += file;
            // An index line is FILE, then TAB COMMENT when there is a comment or the name must
            // follow, then TAB NAME for numbered files. An entry "CON" without a comment gives
            // "entry-1", TAB, TAB, "CON".
            if (!e.Comment.empty() || !named)
                index += "\t" + EncodeField(e.Comment);
            if (!named)
                index += "\t" + EncodeField(e.Name);
            index += "\n";
        }
        if (anyFile)
            WriteFile(work / FilesFile, index);

        // Only a new folder is renamed into place. The target's parent folder is then synced so
        // the rename is durable.
        if (!inPlace && ::rename(work.c_str(), target.c_str()) != 0)
            throw IoError("cannot create " + Quoted(dir) + ": " + SystemError(errno));
        FsyncDirectoryOf(target.string());
    } catch (...) {
        // On any failure a new folder is removed whole and an in-place one is emptied again. The
        // exception then goes on.
        removeWork();
        throw;
    }
}

std::vector<TRawEntry> ImportFolder(const std::string& dir, std::string* trailer)
{
    const fs::path root = dir;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        throw IoError(Quoted(dir) + " is not a folder");
    // A trailing slash is dropped from the folder's name in messages, so "proj/" shows as
    // "proj/steps.txt" style paths without a double slash.
    const std::string shown = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    auto where = [&](const std::string& name) { return shown + "/" + name; };

    // The top level: the known files and folders; names starting with a dot
    // (.gitattributes, .git) are not ours and are left alone.
    const std::set<std::string> knownFiles = {FormatFile, StepsFile, DefinitionsFile, TablesFile, FilesFile, TrailerFile};
    const std::set<std::string> knownFolders = {StepsFolder, FilesFolder};
    std::set<std::string> present;
    // The top level may hold only the known files and folders, never links. Names starting with a
    // dot are skipped, and anything else is an Input error.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.front() == '.')
            continue;
        const bool link = it->is_symlink(ec);
        if (knownFiles.count(name) && it->is_regular_file(ec) && !link)
            present.insert(name);
        else if (knownFolders.count(name) && it->is_directory(ec) && !link)
            present.insert(name);
        else
            throw InputError(where(name) + ": not part of an exported project (links are refused too)");
    }
    if (ec)
        throw IoError("cannot read the folder " + Quoted(dir) + ": " + ec.message());
    // The format file must hold exactly one line equal to FormatLine.
    if (!present.count(FormatFile) || ListLines(ReadWholeFile(root / FormatFile)) != std::vector<std::string>{FormatLine})
        throw InputError(shown + ": not a folder written by krokownik-project export (" + FormatFile + " is missing or "
                         "does not read \"" + FormatLine + "\")");

    std::string trailerBytes;
    if (present.count(TrailerFile))
        trailerBytes = TrailerFromText(ReadWholeFile(root / TrailerFile), where(TrailerFile));
    if (trailer)
        *trailer = trailerBytes;

    std::vector<TRawEntry> entries;
    std::map<std::string, std::string> origin; // entry name -> the file it came from
    // Every entry passes through add. Its name must stay inside the folder it is unpacked to and
    // must come from only one file; origin names both files in the duplicate message.
    auto add = [&](TRawEntry e, const std::string& from) {
        if (!SafeEntryName(e.Name))
            throw InputError(where(from) + ": the entry name " + Quoted(Printable(e.Name)) +
                             " is absolute or leads out of its folder");
        auto [it, fresh] = origin.emplace(e.Name, from);
        if (!fresh)
            throw InputError(where(from) + ": the entry " + Quoted(Printable(e.Name)) + " also comes from " +
                             where(it->second));
        entries.push_back(std::move(e));
    };

    std::vector<std::string> keys;
    if (present.count(StepsFile)) {
        auto [keyList, names] = ReadPairList(root / StepsFile, where(StepsFile), '\t', &keys, nullptr);
        std::map<std::string, int> lineOf;
        // Keys must be non-empty and unique exactly as written. Keys that differ only in case are
        // left to the step-file matching below.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string at = where(StepsFile) + ": line " + std::to_string(i + 1);
            if (keys[i].empty())
                throw InputError(at + ": expected KEY TAB NAME; the line has no key");
            if (auto [it, fresh] = lineOf.emplace(keys[i], static_cast<int>(i + 1)); !fresh)
                throw InputError(at + ": the key " + Quoted(Printable(keys[i])) + " is also the key of line " +
                                 std::to_string(it->second) + " (the batch would run its script twice)");
        }
        add({StepNamesEntry, {}, names, {}}, StepsFile);
        add({StepKeysEntry, {}, keyList, {}}, StepsFile);
    }
    if (present.count(DefinitionsFile)) {
        std::vector<std::string> values;
        auto [names, valueList] = ReadPairList(root / DefinitionsFile, where(DefinitionsFile), '=', nullptr, &values);
        // Each definition value must parse as a whole number; the message names its line.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!TryStrToInt(values[i]))
                throw InputError(where(DefinitionsFile) + ": line " + std::to_string(i + 1) + ": the value " +
                                 Quoted(Printable(values[i])) + " is not a whole number (the program refuses it: use 1 "
                                 "for on, 0 for off)");
        add({DefinitionsEntry, {}, names, {}}, DefinitionsFile);
        add({DefinitionValuesEntry, {}, valueList, {}}, DefinitionsFile);
    }
    if (present.count(TablesFile)) {
        const std::string tables =
            Decoding(where(TablesFile), [&] { return DecodeText(ReadWholeFile(root / TablesFile)); });
        // The tables text is decoded first and then must be canonical.
        if (!CanonicalList(tables))
            throw InputError(where(TablesFile) + ": a table name holds a line break (CR or LF) or the last line "
                                                 "has no line end: the program would read other names");
        add({TableNamesEntry, {}, tables, {}}, TablesFile);
    }

    std::map<std::string, fs::path> stepFiles;
    if (present.count(StepsFolder))
        stepFiles = ListFiles(root / StepsFolder, where(StepsFolder));
    std::set<std::string> seenKeys;
    // The same filter as export. A file for a skipped key, such as "A.sql" when "a" came first,
    // stays in stepFiles and is reported below.
    for (const std::string& key : keys) {
        if (!SafeFileName(key) || !seenKeys.insert(AnsiUpperCase(key)).second)
            continue;
        for (const auto& kind : kStepFiles) {
            const std::string file = EncodeField(key) + kind.Suffix;
            auto it = stepFiles.find(file);
            if (it == stepFiles.end())
                continue;
            const std::string from = std::string(StepsFolder) + "/" + file;
            add({kind.EntryName(key), {}, Decoding(where(from), [&] { return DecodeText(ReadWholeFile(it->second)); }), {}},
                from);
            // Each matched file is erased, so what is left over belongs to no listed key.
            stepFiles.erase(it);
        }
    }
    if (!stepFiles.empty())
        throw InputError(where(std::string(StepsFolder) + "/" + stepFiles.begin()->first) +
                         ": no step of " + StepsFile + " has this file's key");

    std::map<std::string, fs::path> files;
    if (present.count(FilesFolder))
        files = ListFiles(root / FilesFolder, where(FilesFolder));
    if (present.count(FilesFile)) {
        int line = 0;
        for (const auto& row : ReadListFile(root / FilesFile, where(FilesFile), '\t', 1, 3)) {
            ++line;
            const std::string& file = row[0];
            const std::string at = where(FilesFile) + ": line " + std::to_string(line);
            // The raw field must be one plain path component, and its decoded form must also be a
            // name Windows can hold.
            if (!IsPlainFileName(file))
                throw InputError(at + ": " + Quoted(file) + " is not a plain file name");
            if (!SafeFileName(Decoding(where(FilesFile), [&] { return DecodeField(file, line); })))
                throw InputError(at + ": " + Quoted(file) + " is a name that Windows cannot hold (a reserved name "
                                      "such as CON or AUX, one of \\ / : * ? \" < > |, a control character, or a "
                                      "dot or blank at the end)");
            // Files are matched by the encoded field and erased once used, so a second listing of
            // the same file fails here.
            auto it = files.find(file);
            if (it == files.end())
                throw InputError(at + ": " + where(std::string(FilesFolder) + "/" + file) + " does not exist or is listed twice");
            TRawEntry e;
            Decoding(where(FilesFile), [&] {
                e.Name = DecodeField(row.size() == 3 ? row[2] : file, line);
                e.Comment = row.size() > 1 ? DecodeField(row[1], line) : std::string();
                return 0;
            });
            // Zip names and comments have 16-bit lengths, hence the limit of 65535 bytes each.
            if (e.Name.empty() || e.Name.size() > 0xFFFF || e.Comment.size() > 0xFFFF)
                throw InputError(at + ": an entry name must have 1 to 65535 bytes and a comment at most 65535");
            if (e.Name.find('\0') != std::string::npos || e.Comment.find('\0') != std::string::npos)
                throw InputError(at + ": an entry name or comment holds the byte 00, which the project file "
                                      "cannot store");
            // The file is not read here. WriteProjectFile reads it from DataPath when the archive
            // is closed.
            e.DataPath = it->second.string();
            files.erase(it);
            add(std::move(e), std::string(FilesFolder) + "/" + file);
        }
    }
    if (!files.empty())
        throw InputError(where(std::string(FilesFolder) + "/" + files.begin()->first) + ": not listed in " + FilesFile);
    std::set<std::string> upperNames;
    for (const TRawEntry& e : entries)
        upperNames.insert(AnsiUpperCase(e.Name));
    // Each step key must have a script entry, found without regard to case as the batch finds it.
    // Otherwise the error names the missing steps-folder file.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!upperNames.count(AnsiUpperCase(ScriptEntryName(keys[i]))))
            throw InputError(where(StepsFile) + ": line " + std::to_string(i + 1) + ": no script for the key " +
                             Quoted(Printable(keys[i])) + " (" + StepsFolder + "/" + EncodeField(keys[i]) +
                             ".sql is missing): the batch would stop at this step");
    return entries;
}

// The temporary folder is registered whole, so a cancel removes it. A folder path is imported into
// project.upr inside it, and a file path is opened as it is.
TOpenedProject::TOpenedProject(const std::string& path) : Path(path)
{
    std::string pattern = (fs::temp_directory_path() / "krokownik-project-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw IoError("cannot create a temporary folder: " + SystemError(errno));
    tempFolder_ = pattern;
    TTemporaries::Get().Add(tempFolder_, false);
    try {
        std::error_code ec;
        std::string file = path;
        if (fs::is_directory(path, ec)) {
            file = tempFolder_ + "/project.upr";
            std::string trailer;
            auto entries = ImportFolder(path, &trailer);
            WriteProjectFile(entries, file, true, trailer);
            // ProjectFolder is the folder that holds the exported folder. For "/x/proj" the parent
            // is "/x". For "/x/proj/", parent_path only strips the slash, so a second step gives
            // "/x".
            ProjectFolder = fs::absolute(path).lexically_normal().parent_path().string();
            if (ProjectFolder.size() > 1 && fs::path(path).filename().empty())
                ProjectFolder = fs::path(ProjectFolder).parent_path().string();
        } else {
            if (!fs::is_regular_file(path, ec))
                throw IoError(Quoted(path) + ": no such file");
            ProjectFolder = fs::absolute(path).parent_path().string();
        }
        File = file;
        Archive = std::make_unique<TProjectStore>(Project, Host);
        // A file that happens to be called like the temporary project is
        // opened as any other: the temporary project lives in our folder.
        Archive->AppDir = tempFolder_;
        Archive->Password = ArchivePassword();
        // Archive errors become Input errors and stream errors Io errors, with messages converted
        // from CP1250 to UTF-8.
        try {
            Archive->OpenProject(file);
        } catch (const EArchiveError& e) {
            throw InputError(Cp1250ToUtf8(e.what()));
        } catch (const EStreamError& e) {
            throw IoError(Cp1250ToUtf8(e.what()));
        }
    } catch (...) {
        // The archive is closed before its temporary folder is removed, and only then
        // unregistered.
        Archive.reset();
        RemoveTree(tempFolder_);
        TTemporaries::Get().Remove(tempFolder_);
        throw;
    }
}

TOpenedProject::~TOpenedProject()
{
    // Same order as the failure path: close the archive, remove the folder, unregister it.
    Archive.reset();
    RemoveTree(tempFolder_);
    TTemporaries::Get().Remove(tempFolder_);
}

std::vector<TRawEntry> TOpenedProject::ReadEntries()
{
    try {
        return projecttool::ReadEntries(*Archive);
    } catch (const EArchiveError& e) {
        // Archive errors while reading become Input errors prefixed with the project's path.
        throw InputError(Quoted(Path) + ": " + Cp1250ToUtf8(e.what()));
    }
}

} // namespace krk::projecttool
