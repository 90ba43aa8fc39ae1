#pragma once
// plan --rehearse: the rehearsal of the batch run without the window
// program, and the plan with each step's outcome on the copy.

#include <ostream>
#include <string>
#include <vector>

namespace krk::projecttool {

// args: the plan command's arguments after PROJECT.upr|DIR, --rehearse among
// them. Returns the rehearsal's exit code.
int PlanRehearsal(const std::string& project, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);

} // namespace krk::projecttool
