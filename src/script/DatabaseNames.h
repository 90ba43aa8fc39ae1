#pragma once
// The databases a step's text names in its CONNECT and CREATE DATABASE
// statements, found by the executor's own parser without touching any
// database. Every such statement counts, also one in a conditional block
// that a run might skip.

#include <string>
#include <vector>

namespace krk {

struct TNamedDatabase {
    std::string Name; // as the statement writes it, quotes removed
    std::string User;
    std::string Password;
    bool Create = false;
};

// The parser upper-cases the word that stands last before the terminator;
// a database file name keeps the case it is written in (file systems that
// tell case apart would open another file), and the statement's text still
// holds it. index is 0-based; past the words: empty.
std::string WordAsWritten(const std::vector<std::string>& words, std::size_t index, const std::string& text);

// A text the parser cannot read gives the statements before the fault (the
// run stops there too).
std::vector<TNamedDatabase> NamedDatabases(const std::vector<std::string>& scriptLines);

// Two names of one database: equal names, or local paths that lead to the
// same file; a server's names are compared as written, without regard to
// the case of the host.
bool SameDatabase(const std::string& a, const std::string& b);

} // namespace krk
