#pragma once
// The range of steps a batch run applies, from the run settings' indexes and
// version tags. One place for the start-up and for the tools that predict a
// run without running it.

#include "app/RunSettings.h"
#include "project/UpdateProject.h"

#include <string>

namespace krk {

// The step after the last step bearing tag (the last tag already applied);
// -1 when there is none.
int FindStartStep(const TUpdateProject& project, const std::string& tag);
// The last step bearing tag; -1 when there is none.
int FindStopStep(const TUpdateProject& project, const std::string& tag);

struct TStepRange {
    int First = 0;
    int Last = 0;
    // 0 when the range is valid, otherwise the exit code that refuses it
    // (invalid start or end step).
    int ExitCode = 0;
};

// Resolves the settings' start and end (indexes, then tags) against the
// project as the batch start-up does.
TStepRange ResolveStepRange(const TUpdateProject& project, const TRunSettings& settings);

} // namespace krk
