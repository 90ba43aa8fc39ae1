// A batch run and the display: one that shows no window and reports to no
// host never connects to a display (a frozen one would hold it for ever),
// and one whose information window loses its display ends as an abort that
// the log tells.

#include "BatchSupport.h"

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace krk_e2e;
using ::testing::HasSubstr;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;

// An X display that accepts connections and never answers: a server that froze.
class TFrozenDisplay {
public:
    TFrozenDisplay()
    {
        fs::create_directories("/tmp/.X11-unix");
        for (int n = 150; n < 250 && fd_ < 0; ++n) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            std::strcpy(address.sun_path, path.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0) {
                fd_ = fd;
                path_ = path;
                display_ = ":" + std::to_string(n);
            } else
                ::close(fd);
        }
    }
    ~TFrozenDisplay()
    {
        for (int c : accepted_)
            ::close(c);
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }
    bool Ready() const { return fd_ >= 0; }
    const std::string& Display() const { return display_; }
    // How many connections were made so far (kept open, never answered).
    int Connections()
    {
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            accepted_.push_back(c);
        return static_cast<int>(accepted_.size());
    }

private:
    int fd_ = -1;
    std::string path_, display_;
    std::vector<int> accepted_;
};

// A virtual X server on a display number of its own choosing.
class TVirtualDisplay {
public:
    TVirtualDisplay()
    {
        server_ = std::make_unique<TChild>();
        server_->Start({"/bin/sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 800x600x24"},
                       ChildEnvironment({}, {}), "/", "/dev/null", true);
        if (auto line = server_->ReadLine(20s); line && !line->empty())
            display_ = ":" + *line;
    }
    bool Ready() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }
    void Kill() { server_.reset(); }

private:
    std::unique_ptr<TChild> server_;
    std::string display_;
};

std::vector<std::string> DisplayEnvironment(const std::string& display)
{
    return ChildEnvironment({"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KROKOWNIK_ALLOW_OFFSCREEN_EDITOR",
                             "KROKOWNIK_ARCHIVE_PASSWORD", "LANG", "LANGUAGE"},
                            {{"LC_ALL", "C.UTF-8"}, {"DISPLAY", display}});
}

// One step that adds a row, and the database it writes to.
void BuildOneStep(const TSandbox& box)
{
    BuildProject(box.Data("p.upr"), {{{"Dane [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
}

// The program's exit code on that display; nothing when it did not end in time.
std::optional<int> RunOnDisplay(const TSandbox& box, const std::vector<std::string>& args, const std::string& display,
                                std::chrono::seconds limit)
{
    std::vector<std::string> argv{box.Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    TChild child;
    child.Start(argv, DisplayEnvironment(display), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
    return child.Wait(limit);
}

TEST(Display, SilentRunWithoutHostNeverConnectsToTheDisplay)
{
    TFrozenDisplay frozen;
    if (!frozen.Ready())
        GTEST_SKIP() << "no free display socket in /tmp/.X11-unix";
    TSandbox box(kProgram);
    BuildOneStep(box);
    const std::string ini = box.Data("silent.ini");
    krk::WriteFileAtomically(ini, "[SETUP]\r\nSILENT=1\r\n");
    // /SILENT on the command line or from the configuration file alike.
    for (const auto& quiet : std::vector<std::vector<std::string>>{{"/SILENT"}, {"/INI", ini}}) {
        SCOPED_TRACE(quiet[0]);
        std::vector<std::string> args = {"/AUTORUN", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", box.Data("baza.fdb")};
        args.insert(args.end(), quiet.begin(), quiet.end());
        auto code = RunOnDisplay(box, args, frozen.Display(), 20s);
        ASSERT_TRUE(code.has_value()) << "the run waited for the frozen display";
        EXPECT_EQ(*code, 0) << box.StderrText();
        EXPECT_EQ(frozen.Connections(), 0);
    }
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT COUNT(*) FROM T"), std::vector<std::string>{"2"});
}

// A start that ends before any window is needed never waits for the
// display; one that shows the information window on a display that does
// not answer runs without it, within seconds.
TEST(Display, AFrozenDisplayHoldsNoStart)
{
    TFrozenDisplay frozen;
    if (!frozen.Ready())
        GTEST_SKIP() << "no free display socket in /tmp/.X11-unix";
    TSandbox box(kProgram);
    BuildOneStep(box);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::chrono::seconds within;
    } cases[] = {
        {"missing configuration file", {"/INI", box.Data("brak.ini"), "/AUTORUN"}, 10, 3s},
        {"information window",
         {"/AUTORUN", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", box.Data("baza.fdb")},
         0,
         15s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        auto code = RunOnDisplay(box, c.args, frozen.Display(), 30s);
        ASSERT_TRUE(code.has_value()) << "the start waited for the frozen display";
        EXPECT_EQ(*code, c.code) << box.StderrText();
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.within);
    }
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT COUNT(*) FROM T"), std::vector<std::string>{"1"});
}

TEST(Display, LosingTheDisplayOfTheInformationWindowAbortsTheRun)
{
    TVirtualDisplay display;
    if (!display.Ready())
        GTEST_SKIP() << "Xvfb could not be started";
    TSandbox box(kProgram);
    std::string many;
    for (int i = 0; i < 60000; ++i)
        many += "INSERT INTO T (ID) VALUES (" + std::to_string(i) + ");\r\n";
    BuildProject(box.Data("p.upr"),
                 {{{"Pierwszy [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (-1);\r\nCOMMIT;"},
                   {"Drugi [1.1]", "CONNECT 'baza.fdb';\r\n" + many + "COMMIT;"},
                   {"Trzeci [1.2]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (-3);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
    std::vector<std::string> argv{box.Program(), "/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                                  box.Data("baza.fdb")};
    TChild child;
    child.Start(argv, DisplayEnvironment(display.Display()), box.Root().string(), (box.Root() / "stderr.txt").string(),
                false);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (box.LogBytes().find("Wykonywanie skryptu \"Drugi [1.1]\"\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    display.Kill();
    auto code = child.Wait(30s);
    ASSERT_TRUE(code.has_value());
    const auto messages = LogMessages(box.LogBytes());
    SCOPED_TRACE(krk::Cp1250ToUtf8(box.LogBytes()) + box.StderrText());
    EXPECT_EQ(*code, 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Exit code: 1");
    EXPECT_THAT(box.LogBytes(), HasSubstr("Utracono po\xB3\xB9" "czenie z ekranem"));
    // No step started after the display was gone.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT COUNT(*) FROM T WHERE ID = -3"), std::vector<std::string>{"0"});
}

} // namespace
