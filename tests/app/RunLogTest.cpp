#include "app/RunLog.h"
#include "support/Stream.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace krk;
namespace fs = std::filesystem;

TEST(RunLog, AppendsLinesWithDateTimeAndCrLf)
{
    fs::path dir = fs::temp_directory_path() / ("krk-log-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TRunLog first(dir.string() + "/");
    first.WriteLog("Exit code: 0");
    TRunLog second(dir.string() + "/");
    second.WriteLog("Linia 1\r\nLinia 2");
    std::string text = ReadFileBytes((dir / "krokownik.log").string());
    std::regex shape("^[^ ]+ [^ ]+ Exit code: 0\r\n[^ ]+ [^ ]+ Linia 1\r\nLinia 2\r\n$");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    fs::remove_all(dir);
}

TEST(RunLog, FallsBackWhenTheProgramFolderIsNotWritable)
{
    fs::path state = fs::temp_directory_path() / ("krk-state-" + std::to_string(::getpid()));
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    TRunLog log("/proc/");
    log.WriteLog("line");
    EXPECT_EQ(log.Path(), state.string() + "/krokownik/krokownik.log");
    EXPECT_NE(ReadFileBytes(log.Path()).find(" line\r\n"), std::string::npos);
    ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(state);
}
