#pragma once
// Checks a project without a database: every step through the real
// statement parser, with the executor's rules for blocks, connections,
// external files and INPUT files; the definitions and the entries against
// the project model. Errors are faults the batch run stops on; warnings
// depend on the database, the start folder or the definitions given.

#include "project/CheckFinding.h"
#include "project/ProjectStore.h"
#include "project/UpdateProject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace krk {

struct TCheckContext {
    const TUpdateProject* Project = nullptr;
    TProjectStore* Archive = nullptr; // the project's entries
    // The folder INPUT names are taken relative to: the one that holds
    // the project.
    std::string ProjectFolder;
    std::uint64_t MaxEntrySize = DefaultMaxEntrySize;
    // CheckStep away from the archive's thread: the names of the project's
    // entries (as EntryNames lists them), looked up instead of Archive,
    // which is then left null.
    std::vector<std::string> EntryNames;
};

// Findings of each step in step order, by line; then those of the project.
std::vector<TCheckFinding> CheckProject(const TCheckContext& context);

// One step's script (as stored, Windows-1250) as step index of the
// project; for an editor that checks the text being edited.
std::vector<TCheckFinding> CheckStep(const std::string& script, const TCheckContext& context, int stepIndex);

} // namespace krk
