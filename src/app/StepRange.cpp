#include "app/StepRange.h"

#include "app/ExitCodes.h"

#include <algorithm>
#include <optional>

namespace krk {

namespace {

bool BearsTag(const TUpdateProject& project, int index, const std::string& tag)
{
    const std::string t = ExtractVersionTag(project.Steps[static_cast<std::size_t>(index)].Name);
    return !t.empty() && t == tag;
}

} // namespace

int FindStopStep(const TUpdateProject& project, const std::string& tag)
{
    for (int i = project.StepCount() - 1; i >= 0; --i)
        if (BearsTag(project, i, tag))
            return i;
    return -1;
}

int FindStartStep(const TUpdateProject& project, const std::string& tag)
{
    const int found = FindStopStep(project, tag);
    // The last step bearing the tag is applied: so is every step before it.
    if (found < 0 || found == project.StepCount() - 1)
        return -1;
    return found + 1;
}

TStepRange ResolveStepRange(const TUpdateProject& project, const TRunSettings& settings)
{
    const int count = project.StepCount();
    TStepRange r;
    r.First = settings.StartName.empty() ? settings.StartIndex : FindStartStep(project, settings.StartName);
    // A stop tag found at the first step ends the range there: index 0 is
    // a step, not "the last step", once a tag has chosen it.
    std::optional<int> last;
    if (!settings.StopName.empty())
        last = FindStopStep(project, settings.StopName);
    else if (settings.EndIndex != 0)
        last = settings.EndIndex;
    r.Last = std::min(last.value_or(count - 1), count - 1);

    if (r.First < 0)
        r.ExitCode = ecInvalidStartStep;
    else if (last && *last < 0)
        r.ExitCode = ecInvalidEndStep;
    else if (count == 0 || r.First >= count || r.Last < r.First)
        r.ExitCode = ecNothingRun;
    return r;
}

} // namespace krk
