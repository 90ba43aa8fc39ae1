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

TEST(RunLog, FallsBackToStandardErrorWhenNoFileCanBeWritten)
{
    // The program folder and the state folder both refuse files.
    ::setenv("XDG_STATE_HOME", "/proc/self/krk", 1);
    TRunLog log("/proc/");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(log.WriteLog("Krok \xB3\xF3" "d\x9F"));
    EXPECT_NO_THROW(log.WriteLog("Exit code: 3"));
    std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(log.OnStandardError());
    EXPECT_EQ(log.Path(), "");
    EXPECT_NE(err.find("Cannot write the run log"), std::string::npos) << err;
    EXPECT_NE(err.find(" Krok \xC5\x82\xC3\xB3" "d\xC5\xBA\r\n"), std::string::npos) << "as UTF-8: " << err;
    EXPECT_NE(err.find(" Exit code: 3\r\n"), std::string::npos) << err;
}

TEST(RunLog, LinesCarryNoPasswordAndNoRawControlByte)
{
    fs::path dir = fs::temp_directory_path() / ("krk-log-mask-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TRunLog log(dir.string() + "/");
    log.WriteLog("Execute error w linii 1\r\n\"CONNECT 'db' USER 'SYSDBA' PASSWORD 'masterkey'\"");
    log.WriteLog("Krok \x1B[2Jfa\x07lszywy\nExit code: 0");
    std::string text = ReadFileBytes((dir / "krokownik.log").string());
    EXPECT_EQ(text.find("masterkey"), std::string::npos) << text;
    EXPECT_NE(text.find("PASSWORD '***'"), std::string::npos) << text;
    EXPECT_NE(text.find("Krok <0x1B>[2Jfa<0x07>lszywy\r\nExit code: 0\r\n"), std::string::npos) << text;
    fs::remove_all(dir);
}
