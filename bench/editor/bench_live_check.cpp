// Typing into a 1 MB step (about 20,000 lines, a few thousand of them
// refused by the statement parser) with the live check of the shown step
// and the problems panel wired, against the same typing without them, in one
// run: a person's pace, bursts of keys with pauses long enough for the check
// to run and its signs to arrive. Printed: the median keystroke of both and
// their ratio, and the longest piece of main-thread work of the checked
// typing (a keystroke, or the timer, the copy and the signs between keys).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "../BenchTiming.h"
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

std::string Script()
{
    std::string s = "CONNECT 'baza.fdb';\r\n";
    int i = 0;
    while (s.size() < (1u << 20)) {
        switch (i % 5) {
        case 0:
            s += "/* krok " + std::to_string(i) + ": zmiana tabeli klient\xF3w */\r\n";
            break;
        case 1:
            s += "ALTER TABLE KLIENCI ADD KOLUMNA_" + std::to_string(i) + " VARCHAR(40) CHARACTER SET WIN1250;\r\n";
            break;
        case 2:
            // "--" is no comment for the parser: the next statement is refused.
            s += "UPDATE KLIENCI SET MIASTO = '\xA3\xF3" "d\xBC' WHERE ID = " + std::to_string(i) + "; -- uwaga\r\n";
            break;
        case 3:
            s += "INSERT INTO ZAMOWIENIA (ID, KWOTA) VALUES (GEN_ID(GEN_ZAM, 1), 12.50);\r\n";
            break;
        default:
            s += "COMMIT;\r\n";
        }
        ++i;
    }
    return s;
}

struct TTyping {
    std::vector<double> Keys;  // each keystroke until repainted
    double LongestSlice = 0;   // the longest main-thread piece of work
    int Checks = 0;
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string bytes = Script();
    krk::TUpdateProject project;
    project.Steps.push_back({});
    project.Steps[0].Number = 1;
    project.Steps[0].Name = "Klienci [1.0]";
    project.Steps[0].Key = "P1";
    {
        krk::TCheckContext context;
        context.Project = &project;
        const auto t0 = Clock::now();
        const auto findings = krk::CheckStep(bytes, context, 0);
        std::printf("step: %zu bytes; its check alone: %.0f ms, %zu findings\n", bytes.size(), Ms(Clock::now() - t0),
                    findings.size());
    }
    const int bursts = 8, keys = 5, pause = 1500;

    krk::TScriptEdit plain(krk::TScriptEdit::TKind::Script);
    plain.resize(1000, 700);
    plain.show();
    plain.SetBytes(bytes);
    plain.setReadOnly(false);
    const TTyping without = Type(plain, bursts, keys, pause);
    plain.hide();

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
        return copy;
    });
    int checks = 0;
    QObject::connect(&live, &krk::TLiveCheck::Checked, [&](int, const std::vector<krk::TCheckFinding>& findings) {
        std::vector<krk::TProblemsModel::TRow> rows;
        for (const auto& f : findings)
            rows.push_back({f, "P1"});
        panel.Model().SetStepRows("P1", 1, std::move(rows));
        panel.Refresh();
        ++checks;
    });
    pane.SetBytes(bytes);
    pane.setReadOnly(false);
    TTyping with = Type(pane, bursts, keys, pause);
    with.Checks = checks;

    const double ref = Median(without.Keys), mine = Median(with.Keys);
    std::printf("keystroke in the middle, median: without the check %.2f ms, with it %.2f ms, ratio %.2f\n", ref, mine,
                mine / ref);
    std::printf("longest main-thread work with the check: %.2f ms over %zu keystrokes and %d checks delivered "
                "(%d dropped); without: %.2f ms (target: at most 5 ms a keystroke)\n",
                with.LongestSlice, with.Keys.size(), with.Checks, live.Dropped(), without.LongestSlice);
    std::printf("signs on the pane after the last check: %d rows in the panel\n", panel.Model().rowCount());
    return 0;
}
