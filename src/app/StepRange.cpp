/*
 * Resolves the settings' first and last step from indexes and version tags. Both tag searches scan
 * backwards over ExtractVersionTag of each step name. ResolveStepRange lets a given tag replace
 * its index, then sets an exit code when the start, checked first, or the stop is -1.
 */
#include "app/StepRange.h"

#include "app/ExitCodes.h"

namespace krk {

int FindStopStep(const TUpdateProject& project, const std::string& tag)
{
    for (int i = project.StepCount() - 1; i >= 0; --i) {
        std::string t = ExtractVersionTag(project.Steps[static_cast<std::size_t>(i)].Name);
        if (!t.empty() && t == tag)
            return i;
    }
    return -1;
}

int FindStartStep(const TUpdateProject& project, const std::string& tag)
{
    const int last = project.StepCount() - 1;
    for (int i = last; i >= 0; --i) {
        std::string t = ExtractVersionTag(project.Steps[static_cast<std::size_t>(i)].Name);
        if (t.empty() || t != tag || i == last)
            continue;
        return i + 1;
    }
    return -1;
}

TStepRange ResolveStepRange(const TUpdateProject& project, const TRunSettings& settings)
{
    TStepRange r{settings.StartIndex, settings.EndIndex, 0};
    if (!settings.StartName.empty())
        r.First = FindStartStep(project, settings.StartName);
    if (!settings.StopName.empty())
        r.Last = FindStopStep(project, settings.StopName);
    // An end of 0, from the settings or from a stop tag found on step 0, becomes the last step:
    // with 5 steps, Last is 4.
    if (r.Last == 0 && project.StepCount() > 0)
        r.Last = project.StepCount() - 1;
    if (r.First == -1)
        r.ExitCode = ecInvalidStartStep;
    else if (r.Last == -1)
        r.ExitCode = ecInvalidEndStep;
    return r;
}

} // namespace krk
