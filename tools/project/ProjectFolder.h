#pragma once
// A project as its entries, read from a ".upr" file or from an exported
// folder, and written back to either. The folder keeps every entry exactly
// (names, bytes, comments); see the README for its layout.

#include "project/ProjectStore.h"
#include "project/UpdateProject.h"
#include "support/Ui.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace krk::projecttool {

// What went wrong, and whose fault it is: the input (a bad project or
// folder, exit code 2) or the machine (a missing file, a failed write,
// exit code 3).
class EToolError : public std::runtime_error {
public:
    enum TKind { Input = 2, Io = 3 };
    EToolError(TKind kind, const std::string& what) : std::runtime_error(what), Kind(kind) {}
    TKind Kind;
};

struct TRawEntry {
    std::string Name;    // as stored, Windows-1250 bytes
    std::string Comment; // as stored
    std::string Data;    // the content, unless DataPath names a file that holds it
    std::string DataPath;
    // Or, for an entry read from a project file that is too large to hold:
    // hands its bytes to the sink in pieces.
    std::function<void(const std::function<void(const char*, std::size_t)>& sink)> Stream = {};
    bool HasComment() const { return !Comment.empty(); }
};

// The password of the entries: KROKOWNIK_ARCHIVE_PASSWORD, else the default.
std::string ArchivePassword();

// The archive's host for a tool: never a window, texts kept for the caller.
class TQuietArchiveHost : public TArchiveHost {
public:
    bool EditorMode() const override { return false; }
};

// An opened project as the batch run opens it (read-only), with its
// entries in archive order. A folder is imported into a private temporary
// file first, so both are read by the same code.
class TOpenedProject {
public:
    // path: a ".upr" file or an exported folder.
    explicit TOpenedProject(const std::string& path);
    ~TOpenedProject();

    TUpdateProject Project;
    TQuietArchiveHost Host;
    std::unique_ptr<TProjectStore> Archive;
    std::string Path;          // as given
    std::string File;          // the project file opened (a temporary one for a folder)
    std::string ProjectFolder; // the folder INPUT names are taken relative to

    std::vector<TRawEntry> ReadEntries();

private:
    std::string tempFolder_;
};

// Every entry of the project file, in archive order.
std::vector<TRawEntry> ReadEntries(TProjectStore& archive);
// The same straight from the file, also of a project whose lists the
// program would refuse (so that it can be mended as a folder). trailer
// gets the 66 bytes after the archive that name the application and its
// version range, or nothing when the file has none.
// Entries whose names are not those of texts (the lists, *.sql) are only
// streamed from the file when streamed is set: memory then stays below the
// largest text entry.
std::vector<TRawEntry> ReadProjectFileEntries(const std::string& path, std::string* trailer = nullptr,
                                              bool streamed = false);
// Those 66 bytes alone.
std::string ReadProjectTrailer(const std::string& path);

// Writes the entries as a project file: deflate at level 9, the archive
// password, the archive attribute, then the trailer. The file is replaced
// in one rename; an existing file only when replace is set.
void WriteProjectFile(const std::vector<TRawEntry>& entries, const std::string& path, bool replace,
                      const std::string& trailer = {});

// The folder side. ExportFolder refuses a folder that exists and is not
// empty, and leaves nothing behind when it fails.
void ExportFolder(const std::vector<TRawEntry>& entries, const std::string& dir, const std::string& trailer = {});
std::vector<TRawEntry> ImportFolder(const std::string& dir, std::string* trailer = nullptr);

// The trailer as trailer.txt holds it, and back.
std::string TrailerText(const std::string& trailer);
std::string TrailerFromText(const std::string& text, const std::string& where);

// A cancelled command (SIGINT, SIGTERM, SIGHUP) removes the temporary
// files and folders it was writing before it ends; for the program's main.
void RemoveTemporariesOnSignals();

// The names of the folder's files.
inline constexpr char FormatFile[] = "format.txt";
inline constexpr char FormatLine[] = "krokownik-project folder 1";
inline constexpr char StepsFile[] = "steps.txt";
inline constexpr char DefinitionsFile[] = "definitions.txt";
inline constexpr char TablesFile[] = "tables.txt";
inline constexpr char FilesFile[] = "files.txt";
inline constexpr char TrailerFile[] = "trailer.txt";
inline constexpr char StepsFolder[] = "steps";
inline constexpr char FilesFolder[] = "files";

} // namespace krk::projecttool
