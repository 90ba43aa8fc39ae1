#pragma once
// krokownik-project status: the project's steps against the step history of
// a database.

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace krk::projecttool {

class EStatusUsage : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

std::string StatusUsage();
std::string BaselineUsage();
std::string RepairUsage();

// args: "status" and what follows it. Exit code 0 when no step is pending,
// 1 when steps are pending, 2 when the history disagrees with the project
// (a gap, a failed, interrupted or stopped step, a step changed since it was
// applied), 3 for a usage or project failure, 4 while a run holds the
// database's lock, 5 for a database with objects of its own and no history
// of the project, 6 when the database or its history cannot be opened or
// read, 7 when the user has no rights to read the history. With --format
// json every outcome of the database is one JSON document with its state.
int Status(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// args: "baseline" and what follows it (as status, and --through TAG):
// records the steps up to the last one bearing TAG as applied, for a
// database updated by tags before it had a history; the rows say
// "baseline". Steps already recorded as applied keep their rows; a step
// with another row (failed, stopped, changed...) is overwritten only with
// --force, and every such row is named. Exit 0, 2 when rows would be
// overwritten, 3 for a failure, 4 while a run holds the lock.
int Baseline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// args: "repair" and what follows it (as status, and --step TAG, repeated):
// the steps bearing the tags, applied and changed since, get an "applied"
// row with their current digest that says "repair", so that AUTO goes on
// past an edit that changes nothing in the database. A named step in any
// other state refuses the whole (exit 2, every such step named); 3 for a
// failure, 4 while a run holds the lock.
int Repair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace krk::projecttool
