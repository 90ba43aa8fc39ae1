/*
 * Tests TRunLog. Lines get a date-and-time prefix and CRLF endings and are appended across log
 * objects. An unwritable program folder sends the log to the XDG state folder, and when that fails
 * too, to standard error. Passwords are masked, control bytes are shown in hex, a full disk moves
 * the log without leaving a torn line, the run-naming line is written once on request, and lines
 * get a PID tag once another process shares the file.
 */
#include "app/RunLog.h"
#include "support/Stream.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace krk;
namespace fs = std::filesystem;

TEST(RunLog, AppendsLinesWithDateTimeAndCrLf)
{
    // The PID in the folder name keeps concurrent test processes apart.
    fs::path dir = fs::temp_directory_path() / ("krk-log-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The constructor takes a folder ending in '/', and the log is krokownik.log inside it.
    TRunLog first(dir.string() + "/");
    first.WriteLog("Exit code: 0");
    // A second object on the same folder appends rather than truncating. In a multi-line message
    // only the first line gets the prefix.
    TRunLog second(dir.string() + "/");
    second.WriteLog("Linia 1\r\nLinia 2");
    std::string text = ReadFileBytes((dir / "krokownik.log").string());
    // Each prefix is two words without spaces, followed by a space.
    std::regex shape("^[^ ]+ [^ ]+ Exit code: 0\r\n[^ ]+ [^ ]+ Linia 1\r\nLinia 2\r\n$");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    fs::remove_all(dir);
}

TEST(RunLog, FallsBackWhenTheProgramFolderIsNotWritable)
{
    fs::path state = fs::temp_directory_path() / ("krk-state-" + std::to_string(::getpid()));
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // /proc/ refuses new files, so the log goes to $XDG_STATE_HOME/krokownik/krokownik.log.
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
    // WriteLog must not throw even though every file write fails. The later check expects this
    // line on stderr converted to UTF-8.
    EXPECT_NO_THROW(log.WriteLog("Krok \xB3\xF3" "d\x9F"));
    EXPECT_NO_THROW(log.WriteLog("Exit code: 3"));
    std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(log.OnStandardError());
    // An empty Path is how the log reports that it has no file.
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
    // ESC and BEL must appear as <0x1B> and <0x07>, and a bare \n as a CRLF break.
    log.WriteLog("Krok \x1B[2Jfa\x07lszywy\nExit code: 0");
    std::string text = ReadFileBytes((dir / "krokownik.log").string());
    EXPECT_EQ(text.find("masterkey"), std::string::npos) << text;
    // Only the value is replaced with ***; the keyword and the quotes stay.
    EXPECT_NE(text.find("PASSWORD '***'"), std::string::npos) << text;
    EXPECT_NE(text.find("Krok <0x1B>[2Jfa<0x07>lszywy\r\nExit code: 0\r\n"), std::string::npos) << text;
    fs::remove_all(dir);
}

namespace {

// Runs body in a child process whose files may not grow past limit bytes,
// as on a disk that fills up: the kernel cuts a write short and fails the
// next. The child's standard error goes to stderrPath.
void WithFileSizeLimit(rlim_t limit, const std::string& stderrPath, const std::function<void()>& body)
{
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's stderr goes to a file, so the parent can read what the child reported after
        // it exits.
        int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash in the child, or a nonzero exit, fails the test here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

TEST(RunLog, AFullDiskGetsWholeLinesAndTheMovedLogNamesTheRun)
{
    fs::path dir = fs::temp_directory_path() / ("krk-full-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string log = (dir / "bin" / "krokownik.log").string();
    // 4000 bytes under a limit of 4020 leave 20 bytes, less than any whole log line.
    const std::string earlier(4000, 'x');
    WriteFileAtomically(log, earlier);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string err = (dir / "stderr.txt").string();
    // Room for part of the first line only.
    WithFileSizeLimit(4020, err, [&] {
        TRunLog runLog((dir / "bin").string() + "/");
        // The run is named before the first write, so the moved log opens with the naming line;
        // DB_PASSWORD=tajne appears as ***.
        runLog.SetRunName(RunNameLine(42, {"krokownik", "/AUTORUN", "/PARAM", "DB_PASSWORD=tajne", "/LOG"}));
        runLog.WriteLog("Wykonywanie skryptu \"Krok pierwszy [1.0]\"");
        runLog.WriteLog("Exit code: 0");
    });
    ::unsetenv("XDG_STATE_HOME");
    // The original file is byte for byte unchanged: the cut-short write left nothing behind.
    EXPECT_EQ(ReadFileBytes(log), earlier) << "no torn line";
    const std::string moved = ReadFileBytes((dir / "state" / "krokownik" / "krokownik.log").string());
    std::regex shape("^[^ ]+ [^ ]+ Uruchomienie \\(PID 42\\): krokownik /AUTORUN /PARAM DB_PASSWORD=\\*\\*\\* /LOG\r\n"
                     "[^ ]+ [^ ]+ Wykonywanie skryptu \"Krok pierwszy \\[1.0\\]\"\r\n"
                     "[^ ]+ [^ ]+ Exit code: 0\r\n$");
    EXPECT_TRUE(std::regex_match(moved, shape)) << moved;
    const std::string said = ReadFileBytes(err);
    // The child's stderr tells where the log continues.
    EXPECT_NE(said.find("the log continues in \"" + (dir / "state" / "krokownik" / "krokownik.log").string() + "\""),
              std::string::npos)
        << said;
    fs::remove_all(dir);
}

TEST(RunLog, TheRunIsNamedOnceAndOnlyWhenAsked)
{
    fs::path dir = fs::temp_directory_path() / ("krk-name-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TRunLog log(dir.string() + "/");
    // The path with a space is quoted, the empty argument shows as "", and PASSWORD='x' becomes
    // PASSWORD=***.
    log.SetRunName(RunNameLine(7, {"krokownik", "/SCRIPTNAME", "/dane/m\xC3\xB3j projekt.upr", "", "PASSWORD='x'"}));
    log.WriteLog("Exit code: 0");
    // The naming line is written only at AnnounceRun, after the lines already logged; the second
    // call adds nothing.
    log.AnnounceRun();
    log.AnnounceRun();
    const std::string text = ReadFileBytes((dir / "krokownik.log").string());
    std::regex shape("^[^ ]+ [^ ]+ Exit code: 0\r\n[^ ]+ [^ ]+ Uruchomienie \\(PID 7\\): krokownik /SCRIPTNAME "
                     "\"/dane/m.j projekt.upr\" \"\" PASSWORD=\\*\\*\\*\r\n$");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    fs::remove_all(dir);
}

TEST(RunLog, EveryValueNamedLikeASecretIsMaskedInTheNamingLine)
{
    // Names containing PASS, PWD in any case, HASLO or SECRET are masked, as is the non-ASCII
    // name, which comes back in the log's single-byte form. FIRMA is not masked.
    const struct {
        const char* argument;
        const char* shown;
    } cases[] = {
        {"PASS=tajne", "PASS=***"},
        {"db_pwd=tajne", "db_pwd=***"},
        {"HASLO_BAZY=tajne", "HASLO_BAZY=***"},
        {"HAS\xC5\x81O=tajne", "HAS\xA3O=***"},
        {"API_SECRET=tajne", "API_SECRET=***"},
        {"FIRMA=tajne", "FIRMA=tajne"},
    };
    for (const auto& c : cases) {
        const std::string line = RunNameLine(1, {"krokownik", "/PARAM", c.argument});
        // Adding 7 skips "/PARAM ", leaving the argument exactly as shown.
        EXPECT_EQ(line.substr(line.find("/PARAM ") + 7), c.shown) << c.argument;
    }
}

// Lines of a log another process writes too start with the writer's PID
// from the moment that is so; a log of one run stays as it was, however
// many log objects the process has.
TEST(RunLog, WhileAnotherProcessWritesTheLogEveryLineNamesItsProcess)
{
    fs::path dir = fs::temp_directory_path() / ("krk-shared-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string log = (dir / "wlasny.log").string();
    TRunLog mine;
    mine.SetFile(log);
    // Two objects in one process share the file, and neither line gets a PID tag.
    mine.WriteLog("sam");
    TRunLog again;
    again.SetFile(log);
    again.WriteLog("sam drugi");
    // The pipes order the writes: the child writes "inny" and signals, the parent writes "razem"
    // and signals, then the child writes "inny koniec".
    int wrote[2], done[2];
    ASSERT_EQ(::pipe(wrote), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TRunLog other;
        other.SetFile(log);
        other.WriteLog("inny");
        char c = 1;
        (void)!::write(wrote[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        other.WriteLog("inny koniec");
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(wrote[0], &c, 1), 1);
    mine.WriteLog("razem");
    (void)!::write(done[1], &c, 1);
    ::waitpid(child, nullptr, 0);
    mine.WriteLog("po");
    const std::string me = "\\[PID " + std::to_string(::getpid()) + "\\] ";
    const std::string other = "\\[PID " + std::to_string(child) + "\\] ";
    // The first two lines must not start with '['. Every later line, including the parent's "po"
    // after the child has exited, carries its writer's [PID n].
    const std::regex shape("^[^ \\[]+ [^ ]+ sam\r\n[^ \\[]+ [^ ]+ sam drugi\r\n" + other + "[^ ]+ [^ ]+ inny\r\n" + me +
                           "[^ ]+ [^ ]+ razem\r\n" + other + "[^ ]+ [^ ]+ inny koniec\r\n" + me + "[^ ]+ [^ ]+ po\r\n$");
    const std::string text = ReadFileBytes(log);
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    for (int fd : {wrote[0], wrote[1], done[0], done[1]})
        ::close(fd);
    fs::remove_all(dir);
}
