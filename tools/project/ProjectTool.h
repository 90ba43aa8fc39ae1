#pragma once
// The commands of krokownik-project: export, import, show, check, plan.

#include <ostream>
#include <string>
#include <vector>

namespace krk::projecttool {

// Exit codes of every command but plan, which ends with the code the batch
// run would give.
enum TToolExitCode { teSuccess = 0, teFindings = 1, teInputErrors = 2, teFailure = 3 };

// args without the program's name. Listings go to out (UTF-8), the one-line
// failure message to err.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole project as one text in a stable order (the show command).
std::string ShowProject(const std::string& path);

} // namespace krk::projecttool
