#pragma once
// The project archive: the ".upr" file, a ZIP archive whose entries hold the
// step lists, three texts per step and the external files. The archive stays
// open while the project is open; every change is one archive update that
// is written to a new file and renamed over the project, so an interrupted
// save leaves the old or the new project, never a mix.

#include "project/ProjectFileGuard.h"
#include "project/UpdateProject.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace krk {

class TStream;
class TUiServices;

// Default of the archive password setting; the owner of the archive object
// assigns the configured value to TProjectArchive::Password.
inline constexpr char DefaultArchivePassword[] = "w5x2q8z1k7j3f9h4g6b0d";
inline constexpr char TemporaryProjectName[] = "undefined.upr";
// Default of the largest entry a project may unpack to; far above any real
// step, far below what would exhaust the memory of a small machine.
inline constexpr std::uint64_t DefaultMaxEntrySize = std::uint64_t(256) << 20;

inline constexpr char StepNamesEntry[] = "Nazwy.lst";
inline constexpr char StepKeysEntry[] = "NazwyPlikow.lst";
inline constexpr char DefinitionsEntry[] = "DefinicjeWarunkowe.lst";
inline constexpr char DefinitionValuesEntry[] = "DefinicjeWarunkoweW.lst";
inline constexpr char TableNamesEntry[] = "TableNames.lst";
// NAME=VALUE lines of the project's settings (HISTORIA=1); a program that
// does not know the entry keeps it as any other.
inline constexpr char SettingsEntry[] = "Ustawienia.lst";
inline constexpr char ExternalFileSuffix[] = ".HASH";

// Any failure of the project file: it cannot be opened, is not a project
// archive, has another password, holds a bad list, cannot be written.
class EArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save refused because the project file is no longer the one this editor
// read (another editor or an import wrote it).
class EProjectChanged : public EArchiveError {
public:
    using EArchiveError::EArchiveError;
};

// The answer to a project file that changed on disk before a save.
enum class TChangedFileAnswer {
    Cancel,    // nothing is written
    Overwrite, // this editor's copy replaces the file
    SavedAs,   // the handler moved the project to another name (SaveCopyAs); the save goes there
};

// What the archive needs of the program around it.
class TArchiveHost {
public:
    virtual ~TArchiveHost() = default;
    // Editor mode: opening makes a backup and the archive is writable.
    // Otherwise (batch) the project is opened read-only.
    virtual bool EditorMode() const = 0;
    // Batch mode gets the texts that the editor shows in an information box.
    virtual void WriteLog(const std::string& text) = 0;
    // Status-bar text of a long archive operation, e.g. "Uaktualnianie [45.5] ".
    // Pending window events are processed right after it.
    virtual void ArchiveProgress(const std::string& statusText) {}
};

struct TEntryInfo {
    std::string Name;
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0; // 0 while the entry waits in an open update
    std::string Comment;
    std::time_t Time = 0;              // the stored DOS date and time
};

// What ShowEntryTime puts into lblCzasAktualizacji.
struct TEntryTime {
    std::string Text; // "dd.mm.yyyy hh:nn"
    bool Red = false; // written after the project was opened
    std::time_t Time = 0;
};

struct TStepTexts {
    std::string Script;      // the bytes as stored
    std::string Description; // lines as stored; SplitLines gives the pane's lines
    std::string Comment;
};

// Lines of a text entry: CR, LF or CR LF ends a line; a last line without
// an end counts, an empty text has no lines.
std::vector<std::string> SplitLines(const std::string& text);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

std::string ScriptEntryName(const std::string& key);      // P1234 -> P1234.sql
std::string DescriptionEntryName(const std::string& key); // P1234 -> O1234.sql
std::string CommentEntryName(const std::string& key);     // P1234 -> K1234.sql

// Upper-case hexadecimal MD5 of bytes, and of a file's content.
std::string Md5Key(const std::string& bytes);
std::string FileMd5Key(const std::string& path);

// "Source : ...; Size : ...; Compr. Size : ...; Ratio : 0.00 %".
std::string ExternalFileDescriptionText(const TEntryInfo& entry);

class TProjectArchive {
public:
    // ui answers the external files' questions, shows the editor's
    // information boxes and processes window events during long saves.
    TProjectArchive(TUpdateProject& project, TArchiveHost& host, TUiServices& ui);
    ~TProjectArchive();
    TProjectArchive(const TProjectArchive&) = delete;
    TProjectArchive& operator=(const TProjectArchive&) = delete;

    // Applied to every entry written; read entries are decrypted with it.
    std::string Password = DefaultArchivePassword;
    // An entry that unpacks to more bytes is refused (EArchiveError naming
    // the project and the entry) instead of being read into memory.
    std::uint64_t MaxEntrySize = DefaultMaxEntrySize;
    // Folder of the temporary project; empty means SystemTools' AppDir.
    std::string AppDir;
    // The temporary project's file name; each editor gets its own.
    std::string TemporaryName = TemporaryProjectName;
    // Backups kept per project in its "Backups" folder (oldest go first);
    // 0 makes none.
    unsigned BackupsKept = 10;
    // Asked before a save when the file changed since this archive read or
    // wrote it; without a handler the file is written as it is.
    std::function<TChangedFileAnswer()> OnFileChanged;

    std::string TemporaryProjectPath() const;
    // Only the program folder's own "undefined.upr" is the temporary project.
    bool IsTemporaryProject(const std::string& path) const;
    bool IsTemporaryProject() const { return IsTemporaryProject(fileName_); }

    bool IsOpen() const { return zip_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }
    // Why an editor opened the project read-only; empty when writable.
    const std::string& ReadOnlyReason() const { return readOnlyReason_; }
    // Whether the file changed since this archive read or wrote it.
    bool ChangedOnDisk() const;
    // The step names or keys differ from the ones last read or written.
    bool StepListChanged() const;
    // The temporary project holds more than an empty archive.
    bool TemporaryProjectHoldsWork() const;
    // At the end of an editor: a temporary project that holds work is
    // moved to the backups, an empty one is deleted.
    void DisposeTemporaryProject();
    // Temporary projects of editors that are gone: kept in the backups when
    // they hold work, deleted when empty.
    void KeepLeftoverTemporaryProjects();
    const std::string& FileName() const { return fileName_; }

    // Project operations. NewProject empties the program folder's temporary
    // project and opens it; a batch run (not EditorMode) writes no file and
    // gets an empty read-only project in memory.
    void NewProject();
    // definitions: the NAME=VALUE list of the run settings (MergeDefinitions).
    void OpenProject(const std::string& path, const std::vector<std::string>& definitions = {});
    // Reads the 66-byte trailer (application code name, version range) into
    // the project; every later save of this file writes the same trailer.
    void ReadProjectTrailer(const std::string& path);
    static void CopyFile(const std::string& source, const std::string& target);
    void CloseArchive();

    void SaveProject();
    void SaveStepList();
    void SaveDefinitions();
    void SaveTableNames();
    void SaveSettings();
    // The current step's entries; false (nothing written) without a current
    // step. SaveScriptText also saves the project; the caller clears the
    // pane's changed mark and shows EntryTime(ScriptEntryName(key)).
    bool SaveScriptText(const std::vector<std::string>& lines);
    bool SaveDescription(const std::vector<std::string>& lines);
    bool SaveComment(const std::vector<std::string>& lines);
    // "Zapisz jako" after the dialog: moves the temporary project (or copies
    // any other) to newName and continues there, replacing a file already
    // there. The caller asks first when SaveAsReplaces(newName) and gives
    // up on a No; it then saves (SaveScriptText or SaveProject).
    void SaveAs(const std::string& newName);
    // Writes this archive's own copy (not the file on disk, which another
    // program may have replaced) to newName and continues there.
    void SaveCopyAs(const std::string& newName);
    // Whether SaveAs(newName) would replace another file, and the question
    // to ask the user before it does.
    bool SaveAsReplaces(const std::string& newName) const;
    static std::string SaveAsReplaceQuestion(const std::string& newName);
    // The archive side of removing a step: its script entry goes, the step
    // leaves the lists, the lists are saved.
    void RemoveStep(int index);

    TStepTexts ReadStepTexts(int index);
    TStepTexts ReadStepTexts(const TUpdateStep& step);
    std::optional<TEntryTime> EntryTime(const std::string& name);

    // Archive updates. Updates nest: only the outermost EndUpdate writes the
    // file. A failure inside cancels the whole update and reaches the caller;
    // the file keeps its old content.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    bool InUpdate() const { return updateDepth_ > 0; }

    void WriteEntry(const std::string& name, std::string data);
    void WriteEntry(const std::string& name, TStream& stream);
    void MarkEntriesArchived();

    int EntryCount();
    bool EntryExists(const std::string& name);
    std::optional<std::string> ReadEntry(const std::string& name);
    std::optional<TEntryInfo> FindEntry(const std::string& name);
    // Names in archive order; mask "*.*" or "*" lists all, "*.HASH" external files.
    std::vector<std::string> EntryNames(const std::string& mask = "*.*");
    void DeleteEntries(const std::string& name);
    void RenameEntry(const std::string& oldName, const std::string& newName);
    void SetEntryComment(const std::string& name, const std::string& comment);

    // External files.
    std::vector<std::string> ExternalFileKeys();          // FillFileList
    // bDodajClick after the dialog: the key now stored, or empty when the
    // file could not be opened (the "Bad news" box was shown) or the user
    // kept the copy already in the project.
    std::string AddExternalFile(const std::string& path);
    bool ConfirmChangeExternalFile(const std::string& key); // bZmienClick's question
    // bZmienClick after the question and the dialog: false when the file
    // could not be opened. The key stays.
    bool ChangeExternalFile(const std::string& key, const std::string& path);
    bool ConfirmRemoveExternalFile();                      // "Ar Ju Siur?"
    void RemoveExternalFile(const std::string& key);
    std::optional<std::string> ExternalFileDescription(const std::string& key); // lstNazwyPlikowClick
    std::string DescribeExternalFile(const std::string& key);                   // or "Plik nie istnieje!"
    std::optional<std::string> ReadExternalFile(const std::string& key);
    std::string AllEntriesText(); // Listaplikw1Click's text
    void ShowAllEntries();        // Listaplikw1Click

private:
    struct TPending {
        std::shared_ptr<const std::string> Data;
        std::string Path;
    };

    // One entry of the current step in one update; false without a step.
    bool SaveStepEntry(std::string (*entryName)(const std::string&), const std::vector<std::string>& lines,
                       bool withLists);
    void CheckIdle() const;
    void CheckWritable() const;
    void OpenArchive(const std::string& path, bool readOnly);
    void OpenEmptyInMemory(const std::string& path);
    // The opened archive becomes the project's, with no update pending.
    void Adopt(zip_t* zip, const std::string& path, bool readOnly);
    void Commit();
    void Discard();
    std::int64_t Locate(const std::string& name);
    void AddEntry(const std::string& name, std::shared_ptr<const std::string> data, const std::string& path);
    void Report(const std::string& text);
    void MakeBackup(const std::string& path);
    void MoveToBackups(const std::string& path);
    void TrimBackups(const std::string& folder, const std::string& baseName);
    std::string BackupName(const std::string& path) const;
    std::string SavedStepList() const;
    void ReadProjectLists(const std::string& path, std::vector<std::string>& names, std::vector<std::string>& keys,
                          std::vector<std::string>& definitionNames, std::vector<std::int32_t>& values,
                          std::optional<std::string>& tableNames);
    std::string StoreExternalFile(const std::string& key, const std::string& path);
    static void ProgressCallback(zip_t* zip, double done, void* self);

    TUpdateProject& project_;
    TArchiveHost& host_;
    TUiServices& ui_;
    zip_t* zip_ = nullptr;
    std::string fileName_;
    std::string trailer_; // the trailer as read, written back by every save
    bool readOnly_ = false;
    std::string readOnlyReason_;
    TFileStamp stamp_;
    std::string savedStepList_;
    std::optional<std::string> pendingStepList_; // the list an update writes
    TProjectLock lock_;
    int updateDepth_ = 0;
    bool dirty_ = false;
    bool busy_ = false;
    std::map<std::uint64_t, TPending> pending_;
};

// Begins an update; cancels it when left without Commit (an exception).
class TArchiveUpdate {
public:
    explicit TArchiveUpdate(TProjectArchive& archive) : archive_(archive) { archive_.BeginUpdate(); }
    ~TArchiveUpdate()
    {
        if (!done_)
            archive_.CancelUpdate();
    }
    TArchiveUpdate(const TArchiveUpdate&) = delete;
    TArchiveUpdate& operator=(const TArchiveUpdate&) = delete;
    void Commit()
    {
        done_ = true;
        archive_.EndUpdate();
    }

private:
    TProjectArchive& archive_;
    bool done_ = false;
};

} // namespace krk
