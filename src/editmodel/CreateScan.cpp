#include "editmodel/CreateScan.h"

#include "editmodel/SqlLexer.h"

#include "support/Text.h"

#include <algorithm>

namespace krk {

int ScanCreateStatements(std::string_view script, std::vector<std::string>& tableNames)
{
    // A sequence is the same object as a generator, under its standard name:
    // searched with it, so that both are shown alike.
    static constexpr std::string_view kStatements[] = {"CREATE TABLE ", "CREATE GENERATOR ", "CREATE SEQUENCE ",
                                                      "CREATE TRIGGER ", "CREATE PROCEDURE "};
    // One upper-case copy serves the searches; the patterns are ASCII,
    // so positions in the copy are positions in the script.
    std::string upper = AnsiUpperCase(script);
    int added = 0;
    for (std::string_view statement : kStatements) {
        std::size_t at = 0;
        while ((at = upper.find(statement, at)) != std::string::npos) {
            at += statement.size();
            std::size_t end = at;
            while (end < script.size() && IsNameChar(script[end]))
                ++end;
            if (end == at)
                continue; // a quoted name or a line break: no word at the caret
            std::string_view name = script.substr(at, end - at);
            bool known = std::any_of(tableNames.begin(), tableNames.end(),
                                     [&](const std::string& n) { return SameText(n, name); });
            if (!known) {
                tableNames.emplace_back(name);
                ++added;
            }
        }
    }
    return added;
}

} // namespace krk
