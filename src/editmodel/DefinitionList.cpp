/*
 * Holds the conditional definitions while the properties window edits them, and moves the
 * project's properties into and out of that window's state. The list keeps names unique without
 * regard to case and stores added or renamed names in upper case. ReadProjectProperties copies the
 * project into a TProjectProperties, computing its version range first, and WriteProjectProperties
 * copies the edits back.
 */
#include "editmodel/DefinitionList.h"

#include "support/Messages.h"
#include "support/Text.h"

namespace krk {

TDefinitionList::TDefinitionList(const std::vector<TConditionalDefinition>& definitions)
{
    entries_.reserve(definitions.size());
    // Stored names are taken as they are: only names entered through Add or Edit are checked for
    // duplicates and upper-cased.
    for (const auto& d : definitions)
        entries_.push_back({d.Name, d.Enabled != 0});
}

int TDefinitionList::IndexOf(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(entries_[i].Name, name))
            return i;
    return -1;
}

bool TDefinitionList::Acceptable(std::string_view name) const
{
    // Edit uses this too, so renaming an entry to its own name in another case fails, because
    // IndexOf finds the entry itself.
    return !name.empty() && IndexOf(name) < 0;
}

bool TDefinitionList::Add(std::string_view name)
{
    if (!Acceptable(name))
        return false;
    entries_.push_back({AnsiUpperCase(name), false});
    return true;
}

bool TDefinitionList::Edit(int index, std::string_view name)
{
    if (index < 0 || index >= Count() || !Acceptable(name))
        return false;
    entries_[index].Name = AnsiUpperCase(name);
    return true;
}

bool TDefinitionList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return false;
    entries_.erase(entries_.begin() + index);
    return true;
}

void TDefinitionList::SetTicked(int index, bool ticked)
{
    // An index out of range is ignored without a report, unlike Edit and Remove, which return
    // false.
    if (index >= 0 && index < Count())
        entries_[index].Ticked = ticked;
}

std::vector<TConditionalDefinition> TDefinitionList::ToDefinitions() const
{
    std::vector<TConditionalDefinition> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back({e.Name, e.Ticked ? 1 : 0});
    return out;
}

TProjectProperties ReadProjectProperties(TUpdateProject& project, const std::string& databaseName,
                                         bool temporaryProject,
                                         const std::vector<std::string>& parameters)
{
    TProjectProperties p;
    // A temporary project shows a message instead of a file name; a saved one's name is converted
    // to Windows-1250 for display.
    p.ProjectFile = temporaryProject ? Message(TMessage::ProjectNotSaved) : LocaleToCp1250Lossy(project.FileName);
    p.DatabaseName = databaseName;
    p.ApplicationCodeName = project.ApplicationCodeName;
    // Must run before the two version reads below, which read the range it computes.
    project.ComputeVersionRange();
    p.MinVersion = VersionToText(project.MinVersion);
    p.MaxVersion = VersionToText(project.MaxVersion);
    p.RecordHistory = project.RecordHistory;
    p.Definitions = TDefinitionList(project.ConditionalDefinitions);
    p.Parameters = parameters;
    return p;
}

void WriteProjectProperties(const TProjectProperties& properties, TUpdateProject& project)
{
    project.DatabaseName = properties.DatabaseName;
    // Cut to MaxApplicationCodeName (31) bytes; a longer name loses its tail without notice.
    project.ApplicationCodeName = properties.ApplicationCodeName.substr(0, MaxApplicationCodeName);
    project.UpdateCaption();
    // Parameters are not written back: the window only shows them.
    project.ConditionalDefinitions = properties.Definitions.ToDefinitions();
    project.RecordHistory = properties.RecordHistory;
}

} // namespace krk
