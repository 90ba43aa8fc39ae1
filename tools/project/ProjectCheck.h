#pragma once
// check: the engine's project check on an opened project, and its
// findings as lines.

#include "ProjectFolder.h"

#include "app/ProjectCheck.h"

#include <string>
#include <vector>

namespace krk::projecttool {

using TFinding = TCheckFinding;

// Findings of each step in step order, by line; then those of the project.
std::vector<TFinding> CheckProject(TOpenedProject& project);

// "PROJECT.upr: step N "name": line L: error: text", the step and line
// parts left out where they do not apply.
std::string FormatFinding(const std::string& path, const TFinding& finding);

} // namespace krk::projecttool
