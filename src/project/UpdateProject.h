#pragma once
// The open update project in memory: its steps, conditional definitions and
// the properties that live only while the program runs. The SQL text,
// description and comment of a step stay in the archive.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace krk {

// Caret memory of one editor pane (pane 0 is the script pane).
struct TCursor {
    std::int32_t Column = 0;
    std::int32_t Line = 0;
    std::int32_t PaneId = 0;
};

struct TUpdateStep {
    int Number = 0;
    std::string Name;
    std::string Key; // "P" and decimal digits; names the step's entries
    std::vector<TCursor> Cursors;

    // The text the step list shows: number, one blank, name.
    std::string ItemText() const { return std::to_string(Number) + " " + Name; }
    TCursor* FindCursor(std::int32_t paneId);
    TCursor& CursorForPane(std::int32_t paneId);
};

struct TConditionalDefinition {
    std::string Name;
    std::int32_t Enabled = 0; // 1 on, 0 off; other values kept as read
};

using TVersion = std::array<std::int32_t, 4>;

// Receives the side effects that the model's operations have on the windows.
class TProjectView {
public:
    virtual ~TProjectView() = default;
    virtual void ProjectCaptionChanged(const std::string& caption) = 0;
    virtual void ProjectCleared() = 0;
};

class TUpdateProject {
public:
    std::string FileName;
    std::vector<TUpdateStep> Steps;
    int CurrentStep = -1;
    std::vector<TConditionalDefinition> ConditionalDefinitions;
    std::vector<std::string> TableNames;
    std::string ApplicationCodeName; // at most 31 characters
    TVersion MinVersion{0, 0, 0, 0};
    TVersion MaxVersion{0, 0, 0, 0};
    std::chrono::system_clock::time_point OpenTime{};
    // "Zapisuj historię w bazie": runs record each step in the database.
    bool RecordHistory = false;
    // Who the project is to the step history, whatever its file is called:
    // made once (with the project, or on the first save of an older one)
    // and kept in the settings entry, so renaming or copying keeps it.
    std::string Identity;

    // The database name shown in the caption; the executor's DatabaseName
    // is the authority, the owner keeps this copy in step.
    std::string DatabaseName;

    TProjectView* View = nullptr;

    void SetProjectFileName(const std::string& name);
    std::string Caption() const;
    void UpdateCaption();
    // Empties steps and definitions; keeps the table names, the code name,
    // the version range, the open time and the database name.
    void ClearProject();
    void ComputeVersionRange();
    // Applies NAME=VALUE entries (first value of a name wins) to the
    // conditional definitions.
    void MergeDefinitions(const std::vector<std::string>& definitions);

    int StepCount() const { return static_cast<int>(Steps.size()); }
    // Index of a definition by name without regard to case, or -1.
    int FindDefinition(const std::string& name) const;
    // Renumbers the steps 1, 2, 3... in list order.
    void Renumber();
};

// 32 random hexadecimal digits.
std::string NewProjectIdentity();

std::string ExtractVersionTag(const std::string& name);
// The tag's up to four numbers; parts that are not integers count as 0.
TVersion ParseVersionTag(const std::string& tag);
std::string VersionToText(const TVersion& v);

} // namespace krk
