#pragma once
// The names a script declares with CREATE TABLE, GENERATOR (or SEQUENCE),
// TRIGGER and PROCEDURE; the editor shows them bold like the project's
// table names.

#include <string>
#include <string_view>
#include <vector>

namespace krk {

// Adds every name declared in the script that the list does not hold yet
// (compared without regard to case), in the order of the statement kinds and then of their place in the text. Returns the number added.
int ScanCreateStatements(std::string_view script, std::vector<std::string>& tableNames);

} // namespace krk
