#pragma once
// What the tests of krokownik-project share: temporary folders, the tool
// run in this process, projects written as Info-ZIP writes them, and the
// independent comparison of two project files.

#include "ProjectFolder.h"
#include "ProjectTool.h"

#include "common/Shell.h"
#include "common/TempFolder.h"

#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace krk::tooltest {

namespace fs = std::filesystem;

using test::RunShell;
using test::ShellQuote;
using test::TTempFolder;

struct TToolResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

inline TToolResult Tool(std::vector<std::string> args)
{
    std::ostringstream out, err;
    TToolResult r;
    r.Code = projecttool::RunTool(args, out, err);
    r.Out = out.str();
    r.Err = err.str();
    return r;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A project written by Info-ZIP: every entry a file of the folder, with
// the password; comments set afterwards with zipnote. Names and comments
// are Windows-1250 bytes.
struct TZipEntry {
    std::string Name;
    std::string Data;
    std::string Comment;
};

inline void WriteInfoZipProject(const std::string& upr, const std::vector<TZipEntry>& entries)
{
    TTempFolder work("krk-projecttool");
    std::string names;
    for (const auto& e : entries) {
        WriteBytes(work / e.Name, e.Data);
        names += " " + ShellQuote(e.Name);
    }
    std::string output;
    ASSERT_EQ(RunShell("cd " + ShellQuote(work.Path()) + " && zip -q -X -9 -P " +
                           ShellQuote(projecttool::ArchivePassword()) + " " + ShellQuote(upr) + names + " 2>&1",
                       &output),
              0)
        << output;
    std::string fixed;
    for (const auto& e : entries)
        fixed += "@ " + e.Name + "\n" + (e.Comment.empty() ? "" : e.Comment + "\n") + "@ (comment above this line)\n";
    fixed += "@ (zip file comment below this line)\n";
    WriteBytes(work / "notes", fixed);
    ASSERT_EQ(RunShell("zipnote -w " + ShellQuote(upr) + " < " + ShellQuote(work / "notes") + " 2>&1", &output), 0) << output;
}

// Python's ZIP reader compares two project files entry by entry.
inline void ExpectSameEntries(const std::string& a, const std::string& b)
{
    std::string output;
    int code = RunShell("python3 " + ShellQuote(std::string(KROKOWNIK_SOURCE_DIR) + "/tests/projecttool/compare_upr.py") +
                            " " + ShellQuote(a) + " " + ShellQuote(b) + " " + ShellQuote(projecttool::ArchivePassword()) + " 2>&1",
                        &output);
    EXPECT_EQ(code, 0) << output;
}

} // namespace krk::tooltest
