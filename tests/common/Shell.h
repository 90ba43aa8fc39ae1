#pragma once
// Running other programs from a test: Info-ZIP's zip and unzip and Python's
// zipfile, which check that the project archives interoperate.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace krk::test {

// Runs a shell command; returns its exit status and standard output.
inline int RunShell(const std::string& command, std::string* output = nullptr)
{
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    int status = ::pclose(p);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text as one shell word.
inline std::string ShellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace krk::test
