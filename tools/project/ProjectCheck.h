#pragma once
// Checks a project without a database: every step through the real
// statement parser, the conditional blocks, the definitions, the external
// files and the entries against the project model.

#include "ProjectFolder.h"

#include <string>
#include <vector>

namespace krk::projecttool {

struct TFinding {
    int Step = 0;         // 1-based; 0 for the project as a whole
    std::string StepName; // Windows-1250
    int Line = 0;         // 1-based line of the step's script; 0 for none
    bool Error = false;   // else a warning
    std::string Text;     // UTF-8
};

// Findings of each step in step order, by line; then those of the project.
std::vector<TFinding> CheckProject(TOpenedProject& project);

// "PROJECT.upr: step N "name": line L: error: text", the step and line
// parts left out where they do not apply.
std::string FormatFinding(const std::string& path, const TFinding& finding);

} // namespace krk::projecttool
