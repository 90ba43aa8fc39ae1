#pragma once
// What the end-to-end tests of batch runs share: a private program folder
// per case (the program writes its log and its temporary project beside
// itself), the program started as a child process with a deadline,
// projects built through the archive, the run log read back, and the
// database queried after the program has ended.

#include "common/FirebirdLock.h"
#include "common/ProjectBuilder.h"
#include "script/FbClient.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace krk_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using krk::test::BuildProject;
using krk::test::EnsureFirebirdLock;
using krk::test::Replace;
using krk::test::TProjectLayout;
using krk::test::TStepLayout;
using krk::test::W;

// The environment of a child: this process's, less the names in drop, plus set.
inline std::vector<std::string> ChildEnvironment(const std::set<std::string>& drop,
                                                 const std::map<std::string, std::string>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!drop.count(name) && !set.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + "=" + value);
    return env;
}

// A child process started with fork and exec; killed when left running.
class TChild {
public:
    TChild() = default;
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // stderrPath: a file that receives the child's standard error (empty:
    // inherited). captureStdout: standard output comes through ReadLine.
    void Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
               const std::string& stderrPath, bool captureStdout)
    {
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int pipeFds[2] = {-1, -1};
        if (captureStdout && ::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // Closed by the exec: Start returns once the program runs, so that
        // what a test sends it next reaches the program, not the fork.
        int execFds[2] = {-1, -1};
        if (::pipe2(execFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Only async-signal-safe calls here: the parent may run engine threads.
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            if (captureStdout)
                ::dup2(pipeFds[1], 1);
            if (!stderrPath.empty()) {
                int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (fd >= 0)
                    ::dup2(fd, 2);
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(execFds[1]);
        char unused;
        while (::read(execFds[0], &unused, 1) < 0 && errno == EINTR) {
        }
        ::close(execFds[0]);
        pid_ = pid;
        if (captureStdout) {
            ::close(pipeFds[1]);
            out_ = pipeFds[0];
        }
    }

    // The exit code, or nothing when the child was still running at the
    // deadline (it is killed then). A child killed by a signal gives 128 + signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (r < 0 && errno != EINTR)
                throw std::runtime_error("waitpid failed");
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    pid_t Pid() const { return pid_; }
    void Terminate() { Signal(SIGTERM); }
    void Signal(int signalNumber)
    {
        if (pid_ > 0)
            ::kill(pid_, signalNumber);
    }

    // One line of the captured standard output, without its line end.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (!Fill(deadline))
                return std::nullopt;
        }
    }

    // Every remaining line until the child closes its output (or the deadline).
    std::vector<std::string> ReadLines(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        for (;;) {
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto line = ReadLine(std::max(remaining, 0ms));
            if (!line)
                break;
            lines.push_back(*line);
        }
        return lines;
    }

private:
    bool Fill(std::chrono::steady_clock::time_point deadline)
    {
        if (out_ < 0 || eof_)
            return false;
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining <= 0ms)
            return false;
        pollfd p{out_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(remaining.count()));
        if (r <= 0)
            return r < 0 && errno == EINTR;
        char chunk[4096];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool eof_ = false;
    std::string buffer_;
};

// The run log as messages: each line loses its date and time (two blank-
// separated fields and the blank after them); a line without them carries
// on the message before it, as a message with line breaks is written.
// prefixes receives the date-time texts.
inline std::vector<std::string> LogMessages(const std::string& bytes, std::vector<std::string>* prefixes = nullptr)
{
    // The program runs with LC_ALL=C.UTF-8: "%m/%d/%y %H:%M:%S" and a blank.
    static const std::regex stamped("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d $");
    const std::size_t stampSize = 18;
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? bytes.size() : end + 2;
        if (line.size() >= stampSize && std::regex_match(line.substr(0, stampSize), stamped)) {
            messages.push_back(line.substr(stampSize));
            if (prefixes)
                prefixes->push_back(line.substr(0, stampSize - 1));
        } else if (!messages.empty())
            messages.back() += "\r\n" + line;
        else
            messages.push_back("<no date and time> " + line);
    }
    return messages;
}

// A folder for one case: bin/ holds a link to the program (so its log and
// its temporary project are private), data/ the project and the database.
class TSandbox {
public:
    explicit TSandbox(const std::string& program)
    {
        EnsureFirebirdLock();
        std::string pattern = (fs::temp_directory_path() / "krk-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "data");
        std::error_code ec;
        fs::create_hard_link(program, Program(), ec);
        if (ec)
            fs::copy_file(program, Program());
    }
    ~TSandbox()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TSandbox(const TSandbox&) = delete;
    TSandbox& operator=(const TSandbox&) = delete;

    fs::path Root() const { return root_; }
    std::string Program() const { return (root_ / "bin" / "krokownik").string(); }
    std::string Bin(const std::string& name) const { return (root_ / "bin" / name).string(); }
    std::string Data(const std::string& name = {}) const
    {
        return name.empty() ? (root_ / "data").string() : (root_ / "data" / name).string();
    }
    std::string LogPath() const { return Bin("krokownik.log"); }
    std::string LogBytes() const { return krk::FileExists(LogPath()) ? krk::ReadFileBytes(LogPath()) : std::string(); }
    std::string StderrText() const
    {
        std::string path = (root_ / "stderr.txt").string();
        return krk::FileExists(path) ? krk::ReadFileBytes(path) : std::string();
    }

    // The environment of a batch run on a server: no display, the engine's
    // lock folder inherited, the log's date and time in a known format.
    static std::vector<std::string> BatchEnvironment(const std::map<std::string, std::string>& set = {})
    {
        std::map<std::string, std::string> all = {{"LC_ALL", "C.UTF-8"}};
        all.insert(set.begin(), set.end());
        return ChildEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KROKOWNIK_ARCHIVE_PASSWORD",
                                 "KROKOWNIK_ALLOW_OFFSCREEN_EDITOR", "LANG", "LANGUAGE"},
                                all);
    }

    // Runs the program and returns its exit code; fails the test when it
    // does not end within the deadline.
    std::optional<int> Run(const std::vector<std::string>& args,
                           const std::vector<std::string>& env = BatchEnvironment())
    {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        TChild child;
        child.Start(argv, env, root_.string(), (root_ / "stderr.txt").string(), false);
        auto code = child.Wait(60s);
        if (!code)
            ADD_FAILURE() << "the program did not end within 60 s and was killed";
        return code;
    }

private:
    fs::path root_;
};

// A database with the table the test projects write to.
inline void CreateDatabase(const std::string& path)
{
    krk::TFbConnection db;
    db.DatabaseName = path;
    db.CreateDatabase("CREATE DATABASE '" + path + "' DEFAULT CHARACTER SET WIN1250");
    {
        krk::TFbTransaction tr(&db);
        tr.Start();
        krk::TFbStatement ddl(&db, &tr);
        ddl.NamedParams = false;
        ddl.SetSQL("CREATE TABLE T (ID INTEGER, TXT VARCHAR(100), B BLOB SUB_TYPE 0)");
        ddl.Execute();
        tr.Commit();
    }
    db.Disconnect();
}

// The rows of a query, fields joined by "|", NULL as "<null>"; one entry
// "<no database>" when the file does not exist.
inline std::vector<std::string> QueryRows(const std::string& path, const std::string& sql)
{
    if (!fs::exists(path))
        return {"<no database>"};
    std::vector<std::string> rows;
    krk::TFbConnection db;
    db.DatabaseName = path;
    db.Connect();
    {
        krk::TFbTransaction tr(&db);
        tr.Start();
        krk::TFbStatement s(&db, &tr);
        s.SetSQL(sql);
        s.Execute();
        while (s.Fetch()) {
            std::string row;
            for (int i = 0; i < s.FieldCount(); ++i) {
                auto v = s.Field(i);
                row += (i ? "|" : "") + (v ? *v : std::string("<null>"));
            }
            rows.push_back(row);
        }
        s.Close();
        tr.Commit();
    }
    db.Disconnect();
    return rows;
}

} // namespace krk_e2e
