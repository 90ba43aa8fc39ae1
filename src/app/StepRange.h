#pragma once
// The range of steps a batch run applies, from the run settings' indexes and
// version tags. One place for the start-up and for the tools that predict a
// run without running it.

#include "app/RunSettings.h"
#include "project/UpdateProject.h"

#include <string>

namespace krk {

// The step after the last step bearing tag (the last tag already applied);
// -1 when no step bears it, and when the last step does: everything is
// applied then, whatever earlier steps bear the tag too.
int FindStartStep(const TUpdateProject& project, const std::string& tag);
// The last step bearing tag; -1 when there is none.
int FindStopStep(const TUpdateProject& project, const std::string& tag);

struct TStepRange {
    int First = 0;
    int Last = -1;
    // 0 when there are steps to run, otherwise the exit code of a batch
    // run: 5 for an invalid start (an index below 0, a start tag that leaves
    // nothing), 6 for a stop tag no step bears, 8 when the range holds no
    // step (no steps at all, a start beyond the last step, an end before
    // the start). The start-up refuses 5 and 6 in both modes; 8 is what a
    // batch run of the range ends with.
    int ExitCode = 0;
};

// Resolves the settings' start and end (indexes, then tags) against the
// project as the batch start-up does.
TStepRange ResolveStepRange(const TUpdateProject& project, const TRunSettings& settings);

} // namespace krk
