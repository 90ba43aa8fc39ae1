#pragma once
// The update project in its ".upr" file: the step lists, three texts per
// step, the conditional definitions, table names and settings as entries of
// the archive, and the file's life around them: the editor's lock and
// backups, the temporary project, saving under another name.

#include "project/ArchiveFile.h"
#include "project/ProjectFileGuard.h"
#include "project/UpdateProject.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace krk {

inline constexpr char TemporaryProjectName[] = "undefined.upr";

inline constexpr char StepNamesEntry[] = "Nazwy.lst";
inline constexpr char StepKeysEntry[] = "NazwyPlikow.lst";
inline constexpr char DefinitionsEntry[] = "DefinicjeWarunkowe.lst";
inline constexpr char DefinitionValuesEntry[] = "DefinicjeWarunkoweW.lst";
inline constexpr char TableNamesEntry[] = "TableNames.lst";
// NAME=VALUE lines of the project's settings (HISTORIA=1); a program that
// does not know the entry keeps it as any other.
inline constexpr char SettingsEntry[] = "Ustawienia.lst";
inline constexpr char kHistorySetting[] = "HISTORIA";
// The project's identity in the step history (TUpdateProject::Identity).
inline constexpr char kIdentitySetting[] = "IDENTYFIKATOR";

// What the project store needs of the program around it.
class TArchiveHost {
public:
    virtual ~TArchiveHost() = default;
    // Editor mode: opening makes a backup and the archive is writable.
    // Otherwise (batch) the project is opened read-only.
    virtual bool EditorMode() const = 0;
    // Status-bar text of a long archive operation, e.g. "Uaktualnianie [45.5] ";
    // the host may let pending window events run here.
    virtual void ArchiveProgress(const std::string& statusText) {}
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

class TProjectStore : public TArchiveFile {
public:
    TProjectStore(TUpdateProject& project, TArchiveHost& host);

    // Folder of the temporary project; empty means SystemTools' AppDir.
    std::string AppDir;
    // The temporary project's file name; each editor gets its own.
    std::string TemporaryName = TemporaryProjectName;
    // Backups kept per project in its "Backups" folder (oldest go first);
    // 0 makes none.
    unsigned BackupsKept = 10;

    std::string TemporaryProjectPath() const;
    // Only the program folder's own "undefined.upr" is the temporary project.
    bool IsTemporaryProject(const std::string& path) const;
    bool IsTemporaryProject() const { return IsTemporaryProject(FileName()); }

    // Why an editor opened the project read-only; empty when writable. The
    // editor tells the person after OpenProject.
    const std::string& ReadOnlyReason() const { return readOnlyReason_; }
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
    // Whether SaveAs(newName) would replace another file.
    bool SaveAsReplaces(const std::string& newName) const;
    // The archive side of removing a step: its script entry goes, the step
    // leaves the lists, the lists are saved.
    void RemoveStep(int index);

    TStepTexts ReadStepTexts(int index);
    TStepTexts ReadStepTexts(const TUpdateStep& step);
    std::optional<TEntryTime> EntryTime(const std::string& name);

protected:
    void UpdateBegun() override;
    void UpdateWritten() override;
    void UpdateCancelled() override;

private:
    // One entry of the current step in one update; false without a step.
    bool SaveStepEntry(std::string (*entryName)(const std::string&), const std::vector<std::string>& lines,
                       bool withLists);
    // SaveAs and SaveCopyAs need an open project and no update under way.
    void CheckMovable() const;
    void MakeBackup(const std::string& path);
    void MoveToBackups(const std::string& path);
    void TrimBackups(const std::string& folder, const std::string& baseName);
    std::string BackupName(const std::string& path) const;
    std::string SavedStepList() const;
    void ReadProjectLists(const std::string& path, std::vector<std::string>& names, std::vector<std::string>& keys,
                          std::vector<std::string>& definitionNames, std::vector<std::int32_t>& values,
                          std::optional<std::string>& tableNames);

    TUpdateProject& project_;
    TArchiveHost& host_;
    std::string readOnlyReason_;
    std::string savedStepList_;
    std::string savedSettings_; // the settings entry as read at the opening or written last
    std::optional<std::string> pendingStepList_; // the list an update writes
    TProjectLock lock_;
};

} // namespace krk
