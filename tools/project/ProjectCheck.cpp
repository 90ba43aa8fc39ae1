#include "ProjectCheck.h"

#include "TextEscape.h"

namespace krk::projecttool {

std::vector<TFinding> CheckProject(TOpenedProject& project)
{
    TCheckContext context;
    context.Project = &project.Project;
    context.Archive = project.Archive.get();
    context.ProjectFolder = project.ProjectFolder;
    context.MaxEntrySize = project.Archive->MaxEntrySize;
    return krk::CheckProject(context);
}

std::string FormatFinding(const std::string& path, const TFinding& f)
{
    std::string line = path + ": ";
    // A quote in the name is escaped: a name cannot end the quotes and fake a finding.
    if (f.Step > 0)
        line += "step " + std::to_string(f.Step) + " \"" + EncodeField(f.StepName, "\"") + "\": ";
    if (f.Line > 0)
        line += "line " + std::to_string(f.Line) + ": ";
    return line + (f.Error ? "error: " : "warning: ") + f.Text;
}

} // namespace krk::projecttool
