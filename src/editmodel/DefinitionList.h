#pragma once
// What the project properties window shows and edits: the conditional
// definitions as a list of names with a tick each, changed only through the
// window's rules, and the other properties; written back into the project
// on OK only.

#include "project/UpdateProject.h"

#include <string>
#include <string_view>
#include <vector>

namespace krk {

struct TDefinitionEntry {
    std::string Name;
    bool Ticked = false;
    bool operator==(const TDefinitionEntry&) const = default;
};

class TDefinitionList {
public:
    TDefinitionList() = default;
    // Ticked when the stored value is not 0.
    explicit TDefinitionList(const std::vector<TConditionalDefinition>& definitions);

    const std::vector<TDefinitionEntry>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    // Index of a name without regard to letter case, or -1.
    int IndexOf(std::string_view name) const;

    // Appends the name in upper case, unticked; false (nothing added) when
    // it is empty or the list holds it in any letter case.
    bool Add(std::string_view name);
    // Renames entry index to the name in upper case, keeping its place and
    // its tick; false under the same rules as Add or without such an entry.
    bool Edit(int index, std::string_view name);
    bool Remove(int index);
    void SetTicked(int index, bool ticked);

    // The definitions to store: names in list order, 1 ticked, 0 not.
    std::vector<TConditionalDefinition> ToDefinitions() const;

private:
    bool Acceptable(std::string_view name) const;

    std::vector<TDefinitionEntry> entries_;
};

// The properties as the window starts with them; its edits stay here until OK.
struct TProjectProperties {
    std::string ProjectFile; // the file as shown, or "projekt nie zapisany" for the temporary project
    std::string DatabaseName;
    std::string ApplicationCodeName;
    std::string MinVersion; // "1.4.0.2"
    std::string MaxVersion;
    bool RecordHistory = false; // "Zapisuj historię w bazie"
    TDefinitionList Definitions;
    std::vector<std::string> Parameters; // NAME=VALUE, read only
};

inline constexpr std::size_t MaxApplicationCodeName = 31;

// temporaryProject: the project was never saved. Computes the project's
// version range.
TProjectProperties ReadProjectProperties(TUpdateProject& project, const std::string& databaseName,
                                         bool temporaryProject,
                                         const std::vector<std::string>& parameters);
// OK: the database name, the code name, the caption, then the definitions.
// The caller hands the database name to the executor and saves the project.
void WriteProjectProperties(const TProjectProperties& properties, TUpdateProject& project);

} // namespace krk
