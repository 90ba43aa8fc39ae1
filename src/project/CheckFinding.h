#pragma once
// One finding of the check of a project: where it is and what it says.

#include <string>

namespace krk {

struct TCheckFinding {
    int Step = 0;         // 1-based; 0 for the project as a whole
    std::string StepName; // Windows-1250
    int Line = 0;         // 1-based line of the step's script; 0 for none
    bool Error = false;   // else a warning
    std::string Text;     // UTF-8, English: the project tool prints it
    std::string Polish;   // UTF-8: the editor shows it
};

} // namespace krk
