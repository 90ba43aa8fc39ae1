// The host messages against the reference host (tools/host) on a private
// Xvfb server that the suite starts itself.

#include "QtTestApp.h"

#include "app/HostWindow.h"
#include "hostx11/HostWindowX11.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>
#include <memory>

using namespace krk;
using krk_test::ProcessUntil;
using krk_test::QtApp;

namespace {

// Path of the reference host program, built into the binary directory; the suite skips its X11
// tests when this file is missing.
const QString hostProgram = QStringLiteral(KROKOWNIK_BINARY_DIR "/bin/krokownik-host");

TEST(HostWindow, ProgressWordAndCopyDataText)
{
    // The expected words put the step in the high 16 bits: (2, 5) gives 2*65536+3 = 131075 and (1,
    // 1) gives 65536+0, so in both cases the low part is the total minus the step.
    EXPECT_EQ(StepProgressWord(2, 5), 131075);
    EXPECT_EQ(StepProgressWord(1, 1), 65536);
    // An empty description leaves the title as it is; a non-empty one is appended in parentheses
    // after a space, with its CRLFs kept.
    EXPECT_EQ(StepCopyDataText("Krok [1.2]", ""), "Krok [1.2]");
    EXPECT_EQ(StepCopyDataText("Krok [1.2]", "Pierwsza\r\nDruga\r\n"), "Krok [1.2] (Pierwsza\r\nDruga\r\n)");
}

// Channel that writes every outgoing call to log instead of sending it, so the order and the
// arguments can be compared as one string; the host id is not recorded.
class RecordingChannel : public THostChannel {
public:
    void SendCopyData(std::uint32_t host, const std::string& bytes) override { log += "copy " + bytes + ";"; }
    void PostMessage(std::uint32_t host, std::uint32_t msg, std::int32_t w, std::int32_t l) override
    {
        log += std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l) + ";";
    }
    // Simulates an incoming message with zero parameters by handing it to the base channel's
    // Deliver, as a real window event would.
    void Arrive(std::uint32_t msg) { Deliver(msg, 0, 0); }
    std::string log;
};

TEST(HostWindow, NothingIsSentWithoutAHostAndAbortArrivesAsRequest)
{
    RecordingChannel channel;
    THostWindow host;
    host.SetChannel(&channel);
    host.SendCopyData("a");
    host.PostStepProgress(65536, 50);
    EXPECT_EQ(channel.log, "");

    // Only once a handle is set do the three calls reach the channel, each as one log entry in
    // call order; the run-finished post always carries -1 as its first parameter.
    host.SetHandle(77);
    host.SendCopyData("a");
    host.PostStepProgress(65536, 50);
    host.PostRunFinished(3);
    EXPECT_EQ(channel.log, "copy a;1691 65536 50;1693 -1 3;");

    int calls = 0;
    host.OnAbortRequest = [&] { ++calls; };
    // An incoming progress message must not trigger the abort callback; only the abort request
    // does.
    channel.Arrive(WM_STEP_PROGRESS); // not ours to act on
    EXPECT_EQ(calls, 0);
    channel.Arrive(WM_ABORT_REQUEST);
    EXPECT_EQ(calls, 1);
}

// Display ":4711" has no server behind it, so the channel cannot open; the calls must return
// quickly and no own window gets created.
TEST(HostWindowX11, WithoutADisplayMessagesGoNowhere)
{
    QtApp();
    THostWindowX11 x11(QStringLiteral(":4711"));
    THostWindow host;
    host.SetChannel(&x11);
    host.SetHandle(12345);
    QElapsedTimer clock;
    clock.start();
    host.SendCopyData("Krok");
    host.PostStepProgress(65537, 10);
    host.PostRunFinished(0);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(x11.OwnWindow(), 0u);
}

class HostMessagesX11 : public ::testing::Test {
protected:
    // Runs once for the suite: it starts a private Xvfb, or records why the tests cannot run, and
    // SetUp turns that reason into a skip for each test.
    static void SetUpTestSuite()
    {
        QtApp();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            skipReason = "Xvfb is not installed";
            return;
        }
        if (!QFile::exists(hostProgram)) {
            skipReason = "the reference host is not built (ninja krokownik-host)";
            return;
        }
        xvfb = new QProcess;
        xvfb->setProcessChannelMode(QProcess::SeparateChannels);
        // With -displayfd 1 the server picks a free display number and writes it on stdout; TCP
        // listening is turned off.
        xvfb->start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        QElapsedTimer clock;
        clock.start();
        // Polls for up to 15 seconds in 200 ms steps until the display number line arrives; an
        // empty line afterwards means the server never reported.
        while (!xvfb->canReadLine() && clock.elapsed() < 15000)
            xvfb->waitForReadyRead(200);
        QByteArray line = xvfb->readLine().trimmed();
        if (line.isEmpty()) {
            skipReason = "Xvfb did not start";
            return;
        }
        // The number alone becomes the display name, for example 3 becomes ":3".
        display = ":" + QString::fromLatin1(line);
    }

    static void TearDownTestSuite()
    {
        if (xvfb) {
            xvfb->terminate();
            xvfb->waitForFinished(5000);
            delete xvfb;
            xvfb = nullptr;
        }
    }

    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
    }

    void TearDown() override
    {
        // Kills a host that is still running, for example after a failed assertion, so the next
        // test starts with no host from an earlier test.
        if (hostProcess) {
            if (hostProcess->state() != QProcess::NotRunning) {
                hostProcess->kill();
                hostProcess->waitForFinished(2000);
            }
            hostProcess.reset();
        }
    }

    // Starts the reference host and returns its window id.
    std::uint32_t StartHost(const QStringList& options)
    {
        hostProcess = std::make_unique<QProcess>();
        // Every host gets the private display and the same timeout option, followed by the test's
        // own options.
        hostProcess->start(hostProgram, QStringList{"--display", display, "--timeout", "20"} + options);
        if (!hostProcess->waitForStarted(5000))
            return 0;
        QElapsedTimer clock;
        clock.start();
        while (!hostProcess->canReadLine() && clock.elapsed() < 10000)
            hostProcess->waitForReadyRead(100);
        QByteArray first = hostProcess->readLine().trimmed();
        // The host's first line has the form "WINDOW <id>"; mid(7) drops that prefix, and any
        // failure returns 0, which the tests assert against.
        if (!first.startsWith("WINDOW "))
            return 0;
        return first.mid(7).toUInt();
    }

    // Waits for the host to end and returns the lines it printed after its id.
    QStringList HostLines()
    {
        hostProcess->waitForFinished(10000);
        // The first line has already been read by StartHost, so only the lines after it come back
        // here, with empty lines dropped.
        return QString::fromUtf8(hostProcess->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Shared by the whole suite: the server process, its display name and the skip reason, all set
    // in SetUpTestSuite.
    static inline QProcess* xvfb = nullptr;
    static inline QString display;
    static inline QString skipReason;
    std::unique_ptr<QProcess> hostProcess;
};

TEST_F(HostMessagesX11, RunReachesTheHostAndItsAbortComesBack)
{
    std::uint32_t hostId = StartHost({"--abort-after", "2"});
    ASSERT_NE(hostId, 0u);

    THostWindowX11 x11(display);
    THostWindow host;
    host.SetChannel(&x11);
    host.SetHandle(hostId);
    bool aborted = false;
    host.OnAbortRequest = [&] { aborted = true; };
    const QString own = QString::number(x11.OwnWindow());
    ASSERT_NE(own, "0");

    QElapsedTimer clock;
    clock.start();
    // The expected log reports 43 bytes: 16 for the title and " (", 12 + 2 + 3 + 7 + 2 for the
    // description with its CRLFs, and 1 for ")", with each non-ASCII byte counting as one.
    host.SendCopyData(StepCopyDataText("Krok [1.4.0.2]", "Nowe indeksy\r\nna \xBF\xF3\xB3tych\r\n"));
    EXPECT_LT(clock.elapsed(), 2000) << "the host took the text, so the wait ends early";

    host.PostStepProgress(StepProgressWord(2, 5), 50);
    host.PostStepProgress(StepProgressWord(2, 5), 100);
    // The abort arrives through the window events, as during a run.
    EXPECT_TRUE(ProcessUntil([&] { return aborted; }));
    host.PostRunFinished(1);

    QStringList expected{
        "WM_COPYDATA from=" + own + " bytes=43 text=Krok [1.4.0.2] (Nowe indeksy\\r\\nna żółtych\\r\\n)",
        "WM_STEP_PROGRESS wParam=131075 lParam=50 step=2 of=5",
        "WM_STEP_PROGRESS wParam=131075 lParam=100 step=2 of=5",
        "ABORT_SENT to=" + own,
        "WM_RUN_FINISHED wParam=-1 lParam=1",
    };
    EXPECT_EQ(HostLines(), expected);
    EXPECT_EQ(hostProcess->exitCode(), 0);
}

TEST_F(HostMessagesX11, HostThatNeverTakesTheTextDelaysEachStepOnlyBriefly)
{
    std::uint32_t hostId = StartHost({"--keep-copydata"});
    ASSERT_NE(hostId, 0u);
    THostWindowX11 x11(display);
    // This host never takes the text, so each SendCopyData waits out the full 300 ms timeout,
    // which the bounds below check with a small margin.
    x11.SetCopyDataTimeout(300);
    THostWindow host;
    host.SetChannel(&x11);
    host.SetHandle(hostId);

    for (const char* step : {"Pierwszy", "Drugi"}) {
        QElapsedTimer clock;
        clock.start();
        host.SendCopyData(step);
        EXPECT_GE(clock.elapsed(), 290);
        EXPECT_LT(clock.elapsed(), 2000);
    }
    host.PostRunFinished(0);
    QStringList lines = HostLines();
    // Two copy-data lines plus the end message.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("text=Pierwszy")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("text=Drugi")) << lines[1].toStdString();
}

TEST_F(HostMessagesX11, EndMessageSurvivesTheProgramEndingRightAfterIt)
{
    // The connection closes at once after the last message, as at the end of
    // a batch run; often enough to catch a dropped message.
    for (int run = 0; run < 6; ++run) {
        std::uint32_t hostId = StartHost({});
        ASSERT_NE(hostId, 0u);
        {
            // The inner scope destroys the channel, closing its connection, right after the end
            // message has been posted.
            THostWindowX11 x11(display);
            THostWindow host;
            host.SetChannel(&x11);
            host.SetHandle(hostId);
            host.PostStepProgress(StepProgressWord(1, 1), 100);
            host.PostRunFinished(0);
        }
        QStringList lines = HostLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(), "WM_RUN_FINISHED wParam=-1 lParam=0") << "run " << run;
        // Releases the finished process before the next run starts its own host.
        hostProcess.reset();
    }
}

TEST_F(HostMessagesX11, ProgressPostsToALiveHostStayCheap)
{
    std::uint32_t hostId = StartHost({});
    ASSERT_NE(hostId, 0u);
    THostWindowX11 x11(display);
    THostWindow host;
    host.SetChannel(&x11);
    host.SetHandle(hostId);
    host.SendCopyData("Krok");
    const int statements = 20000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= statements; ++i) {
        // Rounds the percentage to the nearest whole number: i=1 gives (100+10000)/20000 = 0,
        // i=100 gives 1, and i=20000 gives 100.
        host.PostStepProgress(StepProgressWord(1, 1), (i * 100 + statements / 2) / statements);
        host.Poll();
    }
    const double perStatementUs = clock.nsecsElapsed() / 1000.0 / statements;
    host.PostRunFinished(0);
    std::printf("host messages: %.1f us per statement\n", perStatementUs);
    EXPECT_LT(perStatementUs, 200.0);
    QStringList lines = HostLines();
    // One line per progress post, plus the copy-data line and the end message.
    EXPECT_EQ(lines.size(), statements + 2);
}

TEST_F(HostMessagesX11, IdsThatAreNotAnotherClientsWindowCountAsNoHost)
{
    // A real host that has the input focus: nothing meant for a pseudo-window
    // may reach it.
    std::uint32_t hostId = StartHost({});
    ASSERT_NE(hostId, 0u);
    // A separate connection gives the host the input focus, so a message addressed to the input
    // focus would land on the host and show up in its output.
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const std::uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The reply is an error pointer or null, and it is freed in either case.
    std::free(xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, hostId, XCB_CURRENT_TIME)));

    THostWindowX11 x11(display);
    ASSERT_TRUE(x11.Open());
    const struct {
        const char* name;
        std::uint32_t id;
    } cases[] = {{"pointer window", 0}, {"input focus", 1}, {"root window", root},
                 {"own window", x11.OwnWindow()}, {"no such window", 0x3FFFFFF0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THostWindow host;
        host.SetChannel(&x11);
        host.SetHandle(c.id);
        EXPECT_FALSE(x11.IsHostWindow(c.id));
        QElapsedTimer clock;
        clock.start();
        host.SendCopyData("Krok");
        host.PostStepProgress(65537, 100);
        host.PostRunFinished(9);
        host.Poll();
        EXPECT_LT(clock.elapsed(), 1000) << "waited for a host that is not there";
    }
    xcb_disconnect(c);
    EXPECT_TRUE(x11.IsHostWindow(hostId));
    // Only the real host's own end message reaches it.
    THostWindow host;
    host.SetChannel(&x11);
    host.SetHandle(hostId);
    host.PostRunFinished(0);
    x11.Sync();
    QStringList lines = HostLines();
    // Exactly one line, so nothing sent to the pseudo-ids reached the focused host.
    ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0].toStdString(), "WM_RUN_FINISHED wParam=-1 lParam=0");
}

} // namespace
