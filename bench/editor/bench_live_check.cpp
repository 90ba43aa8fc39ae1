// Typing into a 1 MB step (about 20,000 lines, a few thousand of them
// refused by the statement parser) with the live check of the shown step
// and the problems panel wired, against the same typing without them, in one
// run: a person's pace, bursts of keys with pauses long enough for the check
// to run and its signs to arrive. Printed: the median keystroke of both and
// their ratio, and the longest piece of main-thread work of the checked
// typing (a keystroke, or the timer, the copy and the signs between keys).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "../BenchTiming.h"
#include "LongScript.h"
#include "editor/LiveCheck.h"
#include "editor/ProblemsPanel.h"
#include "editor/ScriptEdit.h"
#include "support/Text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using krk::bench::Clock;
using krk::bench::Median;
using krk::bench::Ms;


struct TTyping {
    std::vector<double> Keys;  // each keystroke until repainted
    double LongestSlice = 0;   // the longest main-thread piece of work
};

// Processes events for the time given, timing each round of them.
void Idle(int milliseconds, TTyping& t)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        t.LongestSlice = std::max(t.LongestSlice, Ms(Clock::now() - t0));
        QThread::usleep(500);
    }
}

TTyping Type(krk::TScriptEdit& pane, int bursts, int keysPerBurst, int pauseMs)
{
    TTyping t;
    pane.SetCaret({1, pane.lines() / 2});
    Idle(pauseMs, t);
    t.LongestSlice = 0;
    for (int b = 0; b < bursts; ++b) {
        for (int k = 0; k < keysPerBurst; ++k) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            const auto t0 = Clock::now();
            QApplication::sendEvent(&pane, &press);
            QApplication::sendEvent(&pane, &release);
            pane.viewport()->repaint();
            const double key = Ms(Clock::now() - t0);
            t.Keys.push_back(key);
            t.LongestSlice = std::max(t.LongestSlice, key);
            Idle(40, t);
        }
        Idle(pauseMs, t);
    }
    return t;
}

struct TChecked {
    TTyping Typing;
    double Longest = 0; // the check's own main-thread work at once
    int Dropped = 0;
    int Delivered = 0;
    std::size_t Findings = 0;
};

// The same typing with the live check and the problems panel wired as the
// main window wires them.
TChecked TypeChecked(const std::string& bytes, const krk::TUpdateProject& project, int bursts, int keys, int pause)
{
    krk::TScriptEdit pane(krk::TScriptEdit::TKind::Script);
    pane.resize(1000, 500);
    pane.show();
    krk::TProblemsPanel panel;
    panel.resize(1000, 200);
    panel.show();
    krk::TLiveCheck live(pane, [&]() -> std::optional<krk::TLiveCheck::TProjectCopy> {
        krk::TLiveCheck::TProjectCopy copy;
        copy.Project = project;
        copy.Step = 0;
        copy.Key = project.Steps[0].Key;
        return copy;
    });
    TChecked result;
    QObject::connect(&live, &krk::TLiveCheck::Checked, [&](const std::string& key,
                                                          const std::vector<krk::TCheckFinding>& findings) {
        panel.Model().Change([&](krk::TProblemRows& rows) { return rows.SetStep(key, findings, project); });
        ++result.Delivered;
        result.Findings = findings.size();
    });
    pane.SetBytes(bytes);
    pane.setReadOnly(false);
    result.Typing = Type(pane, bursts, keys, pause);
    result.Longest = live.LongestMainThreadMs();
    result.Dropped = live.Dropped();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    krk::TUpdateProject project;
    project.Steps.push_back({});
    project.Steps[0].Number = 1;
    project.Steps[0].Name = "Klienci [1.0]";
    project.Steps[0].Key = "P1";
    // The same step with the "--" comments made block comments: no finding.
    const std::string many = "CONNECT 'baza.fdb';\r\n" + krk::bench::LongScript();
    std::string few = many;
    for (std::size_t at = 0; (at = few.find("; -- uwaga", at)) != std::string::npos;)
        few.replace(at, 10, "; /* ok */");
    const int bursts = 8, keys = 5, pause = 1500;

    krk::TScriptEdit plain(krk::TScriptEdit::TKind::Script);
    plain.resize(1000, 700);
    plain.show();
    plain.SetBytes(many);
    plain.setReadOnly(false);
    const TTyping without = Type(plain, bursts, keys, pause);
    plain.hide();
    const double ref = Median(without.Keys);
    std::printf("step: %zu bytes; typing without the check: keystroke %.2f ms median, longest main-thread piece "
                "%.2f ms\n",
                many.size(), ref, without.LongestSlice);

    const std::string* scripts[] = {&many, &few};
    for (const std::string* bytes : scripts) {
        krk::TCheckContext context;
        context.Project = &project;
        const auto t0 = Clock::now();
        const std::size_t findings = krk::CheckStep(*bytes, context, 0).size();
        const double alone = Ms(Clock::now() - t0);
        const TChecked with = TypeChecked(*bytes, project, bursts, keys, pause);
        const double mine = Median(with.Typing.Keys);
        std::printf("with the check (%zu findings, %.0f ms a check on its thread): keystroke %.2f ms median, ratio "
                    "%.2f; the check's own main-thread work at most %.2f ms processor time at once (target at most 5 ms); "
                    "longest main-thread piece of any kind %.2f ms wall time; %d checks delivered, %d dropped\n",
                    findings, alone, mine, mine / ref, with.Longest, with.Typing.LongestSlice, with.Delivered,
                    with.Dropped);
    }
    return 0;
}
