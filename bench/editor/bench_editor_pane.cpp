// The script pane with a 1 MB script (about 20,000 lines): showing it until
// it is styled on screen, against QScintilla taking the same text without
// any highlighter, side by side in one run; and typing one character in the
// middle, with the number of bytes the highlighter styles per keystroke.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "../BenchTiming.h"
#include "LongScript.h"
#include "editor/ScriptEdit.h"
#include "editor/SqlHighlighter.h"
#include "support/Text.h"

#include <QApplication>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using krk::bench::Clock;
using krk::bench::Median;
using krk::bench::Ms;
using B = QsciScintillaBase;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string bytes = krk::bench::LongScript();
    const std::string utf8 = krk::Cp1250ToUtf8(bytes);
    int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
    std::printf("script: %zu bytes, %d lines\n", bytes.size(), lines);

    QsciScintilla plain;
    plain.setUtf8(true);
    plain.resize(1000, 700);
    plain.show();
    krk::TScriptEdit pane(krk::TScriptEdit::TKind::Script);
    pane.Highlighter()->SetTableNames({"KLIENCI", "ZAMOWIENIA"});
    pane.resize(1000, 700);
    pane.show();
    QCoreApplication::processEvents();

    const int rounds = 15;
    std::vector<double> reference, ours;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        plain.SendScintilla(B::SCI_CLEARALL);
        plain.SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
        plain.SendScintilla(B::SCI_EMPTYUNDOBUFFER);
        plain.viewport()->repaint();
        auto t1 = Clock::now();
        pane.SetBytes(bytes);
        pane.viewport()->repaint();
        auto t2 = Clock::now();
        reference.push_back(Ms(t1 - t0));
        ours.push_back(Ms(t2 - t1));
    }
    std::vector<double> conversion;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        std::string converted = krk::Cp1250ToUtf8(bytes);
        conversion.push_back(Ms(Clock::now() - t0));
    }
    std::printf("of which the Windows-1250 conversion: %.1f ms\n", Median(conversion));
    // The machine is shared: the median and the best round are both shown.
    double ref = Median(reference), mine = Median(ours);
    double refBest = *std::min_element(reference.begin(), reference.end());
    double mineBest = *std::min_element(ours.begin(), ours.end());
    std::printf("show 1 MB step: QScintilla alone %.1f ms, script pane with highlighter %.1f ms, ratio %.2f "
                "(best rounds %.1f / %.1f ms, ratio %.2f; target at most 2, and under 100 ms)\n",
                ref, mine, mine / ref, refBest, mineBest, mineBest / refBest);

    // Typing in the middle: the pane shows line 10,000, one key at a time.
    pane.setReadOnly(false);
    pane.SetCaret({1, lines / 2});
    pane.viewport()->repaint();
    std::vector<double> keyTimes, styleTimes, keyBytes;
    for (int k = 0; k < 50; ++k) {
        pane.Highlighter()->StyledBytes = 0;
        auto t0 = Clock::now();
        pane.insert(QStringLiteral("x"));
        pane.SendScintilla(B::SCI_CHARRIGHT);
        // The restyle alone: what the screen needs styled after the change.
        auto t1 = Clock::now();
        long visibleEnd = pane.SendScintilla(B::SCI_POSITIONFROMLINE,
                                             pane.SendScintilla(B::SCI_GETFIRSTVISIBLELINE) +
                                                 pane.SendScintilla(B::SCI_LINESONSCREEN) + 1);
        pane.SendScintilla(B::SCI_COLOURISE, static_cast<unsigned long>(pane.SendScintilla(B::SCI_GETENDSTYLED)),
                           visibleEnd);
        auto t2 = Clock::now();
        pane.viewport()->repaint();
        keyTimes.push_back(Ms(Clock::now() - t0));
        styleTimes.push_back(Ms(t2 - t1));
        keyBytes.push_back(static_cast<double>(pane.Highlighter()->StyledBytes));
    }
    // The same keystrokes in QScintilla alone: what the repaint costs
    // without any styling.
    plain.setCursorPosition(lines / 2 - 1, 0);
    plain.viewport()->repaint();
    std::vector<double> plainTimes;
    for (int k = 0; k < 50; ++k) {
        auto t0 = Clock::now();
        plain.insert(QStringLiteral("x"));
        plain.SendScintilla(B::SCI_CHARRIGHT);
        plain.viewport()->repaint();
        plainTimes.push_back(Ms(Clock::now() - t0));
    }
    long lineLength = pane.SendScintilla(B::SCI_LINELENGTH, static_cast<unsigned long>(lines / 2 - 1));
    std::printf("keystroke in the middle: restyle %.3f ms median (target well under 5 ms), %.0f bytes styled "
                "(the line is %ld bytes, the script %zu); until repainted %.2f ms, QScintilla alone %.2f ms\n",
                Median(styleTimes), Median(keyBytes), lineLength, bytes.size(), Median(keyTimes), Median(plainTimes));
    return 0;
}
