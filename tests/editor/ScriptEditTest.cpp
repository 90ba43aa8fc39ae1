#include "QtTestApp.h"

#include "editor/ScriptEdit.h"
#include "editor/SqlHighlighter.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace krk {
namespace {

using krk_test::QtApp;

std::string Script(int lines)
{
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "SELECT " + std::to_string(i) + ", 'tekst \xB3\xF3" "d\xBC' FROM RDB$DATABASE; -- uwaga\r\n";
    return s;
}

int StyleAt(TScriptEdit& e, int position)
{
    return static_cast<int>(e.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
}

TEST(ScriptEdit, BytesComeBackUnchanged)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string texts[] = {"Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1\r\n\xA3\xD3\xAF", all,
                                 std::string("a\0b\r\nmixed\nends\r", 16), ""};
    for (const std::string& text : texts) {
        edit.SetBytes(text);
        EXPECT_EQ(edit.Bytes(), text);
        EXPECT_FALSE(edit.Changed());
    }
    edit.SetBytes("\xA3" "A\r\nB");
    EXPECT_EQ(edit.LineBytes(0), "\xA3" "A");
    EXPECT_EQ(edit.LineBytes(1), "B");
}

TEST(ScriptEdit, ChangedMarkFollowsTypingAndCanBeSet)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Description);
    edit.setReadOnly(false);
    edit.SetBytes("abc");
    EXPECT_FALSE(edit.Changed());
    edit.SetChanged(true);
    EXPECT_TRUE(edit.Changed());
    edit.SetChanged(false);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "x");
    EXPECT_TRUE(edit.Changed());
    EXPECT_EQ(edit.Bytes(), "xabc");
    edit.ClearAll();
    EXPECT_FALSE(edit.Changed());
    EXPECT_EQ(edit.Bytes(), "");
}

TEST(ScriptEdit, ScrollBarSettingAndCaret)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    for (int setting : {0, 1, 2, 3}) {
        edit.SetScrollBars(setting);
        EXPECT_EQ(edit.SendScintilla(QsciScintillaBase::SCI_GETVSCROLLBAR) != 0, (setting & 2) != 0);
        EXPECT_EQ(edit.SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR) != 0, (setting & 1) != 0);
    }
    edit.SetBytes("ab\r\ncdef\r\n");
    edit.SetCaret({3, 2});
    EXPECT_EQ(edit.Caret().Column, 3);
    EXPECT_EQ(edit.Caret().Line, 2);
    edit.SetCaret({0, 0});
    EXPECT_EQ(edit.Caret().Column, 1);
    EXPECT_EQ(edit.Caret().Line, 1);
    edit.SetCaret({99, 99}); // past the end: the last line, its end
    EXPECT_EQ(edit.Caret().Line, 3);
}

// A remembered column past the end of a line with Polish letters (two UTF-8
// bytes each in the pane) stays on that line, at its end.
TEST(ScriptEdit, CaretColumnClampedByCharacters)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.SetBytes("\xBF\xF3\xB3w\r\nabcdefgh\r\n");
    edit.SetCaret({8, 1});
    EXPECT_EQ(edit.Caret().Line, 1);
    EXPECT_EQ(edit.Caret().Column, 5);
    edit.SetCaret({3, 1});
    EXPECT_EQ(edit.Caret().Column, 3);
}

TEST(ScriptEdit, LineColourRuleMarksTheLinesItNames)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.SetBytes("SELECT 1;\r\ncommit;\r\nx");
    edit.SetLineColourRule([](const std::string& line) -> std::optional<QColor> {
        if (line.find("commit") != std::string::npos)
            return QColor(255, 255, 0);
        return std::nullopt;
    });
    EXPECT_EQ(edit.markersAtLine(0), 0);
    EXPECT_NE(edit.markersAtLine(1), 0);
    edit.setReadOnly(false);
    edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    edit.insert(QStringLiteral("commit; "));
    EXPECT_NE(edit.markersAtLine(0), 0);

    // Painted lines inserted and undone: their colours do not stay on the
    // line they were taken into.
    edit.SetBytes("SELECT 1;\r\nx");
    edit.setReadOnly(false);
    edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 9);
    edit.insert(QStringLiteral("\r\ncommit;\r\n\r\ncommit;"));
    EXPECT_NE(edit.markersAtLine(1), 0);
    EXPECT_NE(edit.markersAtLine(3), 0);
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("SELECT 1;\r\nx"));
    EXPECT_EQ(edit.markersAtLine(0), 0);
    EXPECT_EQ(edit.markersAtLine(1), 0);
}

TEST(ScriptEdit, ErrorLineIsMarkedAndTheCaretPutThere)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.SetBytes("a\r\nb\r\nc");
    edit.MarkErrorLine(2);
    EXPECT_EQ(edit.ErrorLine(), 2);
    EXPECT_EQ(edit.Caret().Line, 2);
    EXPECT_NE(edit.markersAtLine(1), 0);
    edit.MarkErrorLine(0);
    EXPECT_EQ(edit.markersAtLine(1), 0);
}

// The check's findings: a sign per kind on their lines, the texts as the
// tooltip over the line (margin or text), both moving with the line.
TEST(ScriptEdit, LineNotesSignTheirLinesAndFollowThem)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.resize(500, 300);
    edit.show();
    edit.SetBytes("CONNECT 'x.fdb';\r\n-- nowa\r\nCREATE TABLE T (ID INTEGER);\r\nCOMMIT;\r\nx");
    edit.SetLineNotes({{2, true, QStringLiteral("Invalid statement")},
                       {2, false, QStringLiteral("uwaga")},
                       {4, false, QStringLiteral("tylko ostrzeżenie")},
                       {9, true, QStringLiteral("poza tekstem")}});
    const struct {
        int Line, Signs;
        QString Text;
    } before[] = {{1, 0, {}},
                  {2, 3, QStringLiteral("Invalid statement\nuwaga")},
                  {3, 0, {}},
                  {4, 2, QStringLiteral("tylko ostrzeżenie")},
                  {5, 0, {}}};
    for (const auto& c : before) {
        EXPECT_EQ(edit.LineNoteSigns(c.Line), c.Signs) << c.Line;
        EXPECT_EQ(edit.LineNoteText(c.Line), c.Text) << c.Line;
    }

    // A line typed above: the signs and the texts go down with their lines.
    edit.setReadOnly(false);
    edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    edit.insert(QStringLiteral("-- nowy\r\n"));
    EXPECT_EQ(edit.LineNoteSigns(2), 0);
    EXPECT_EQ(edit.LineNoteSigns(3), 3);
    EXPECT_EQ(edit.LineNoteText(5), QStringLiteral("tylko ostrzeżenie"));

    // The tooltip over the margin and over the text of line 3.
    const int height = static_cast<int>(edit.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
    for (int x : {4, 200}) {
        const QPoint at(x, 2 * height + height / 2);
        EXPECT_EQ(edit.LineAt(at), 3);
        QHelpEvent help(QEvent::ToolTip, at, edit.viewport()->mapToGlobal(at));
        QApplication::sendEvent(edit.viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Invalid statement\nuwaga")) << x;
        QToolTip::hideText();
    }
    EXPECT_EQ(edit.LineAt(QPoint(4, 40 * height)), 0);

    // A new result replaces the old; a new text drops them.
    edit.SetLineNotes({{1, false, QStringLiteral("inne")}});
    EXPECT_EQ(edit.LineNoteSigns(3), 0);
    EXPECT_EQ(edit.LineNoteSigns(1), 2);
    edit.SetBytes("a\r\nb");
    EXPECT_EQ(edit.LineNoteSigns(1), 0);
    EXPECT_TRUE(edit.LineNoteText(1).isEmpty());
}

// On a line with an error and a warning the error's sign is the one seen,
// and a result without findings takes every sign away, also where a line
// had several of one kind.
TEST(ScriptEdit, AnErrorsSignCoversAWarningsAndEverySignGoes)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.resize(500, 300);
    edit.show();
    edit.SetBytes("CREATE PROCEDURE P AS\r\nBEGIN\r\nEND;\r\nx");
    edit.SetLineNotes({{1, true, QStringLiteral("a")},
                       {1, true, QStringLiteral("b")},
                       {1, false, QStringLiteral("c")},
                       {2, true, QStringLiteral("d")},
                       {3, false, QStringLiteral("e")}});
    const int height = static_cast<int>(edit.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
    const QImage shot = edit.viewport()->grab().toImage();
    // The middle of the sign: the error's round sign covers it whole.
    auto sign = [&](int line) {
        return shot.copy(edit.marginWidth(0) + edit.marginWidth(1) / 2 - 2, (line - 1) * height + height / 2 - 2, 4, 4);
    };
    EXPECT_EQ(sign(1), sign(2)) << "the error's sign is seen";
    EXPECT_NE(sign(1), sign(3));

    edit.SetLineNotes({});
    for (int line = 1; line <= 3; ++line) {
        EXPECT_EQ(edit.LineNoteSigns(line), 0) << line;
        EXPECT_TRUE(edit.LineNoteText(line).isEmpty()) << line;
    }
}

// Thousands of findings are signed a few hundred a round of the event loop,
// so typing is not held up; a newer result drops what is left of the old.
TEST(ScriptEdit, ManyLineNotesAreSignedOverSeveralRounds)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "x\r\n";
    edit.SetBytes(text);
    std::vector<TScriptEdit::TLineNote> notes;
    for (int line = 1; line <= 3000; ++line)
        notes.push_back({line, true, QStringLiteral("b")});
    edit.SetLineNotes(notes);
    EXPECT_EQ(edit.LineNoteSigns(1), 1);
    EXPECT_EQ(edit.LineNoteSigns(3000), 0); // not yet
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (int round = 0; round < 20 && edit.LineNoteSigns(3000) == 0; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(edit.LineNoteSigns(3000), 1);
    EXPECT_EQ(edit.LineNoteText(2999), QStringLiteral("b"));

    // A new result while the old one is still being signed: only the new.
    edit.SetLineNotes({});
    edit.SetLineNotes(notes);
    edit.SetLineNotes({{2500, false, QStringLiteral("w")}});
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(edit.LineNoteSigns(1), 0);
    EXPECT_EQ(edit.LineNoteSigns(2999), 0);
    EXPECT_EQ(edit.LineNoteSigns(2500), 2);
}

TEST(SqlHighlighter, StylesTheDialectAndTableNames)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.Highlighter()->SetTableNames({"Klienci", "Zam\xF3wienia"});
    const std::string text = "SET TERM ^;\r\n/* k\r\nk */ SELECT CAST(1 AS INTEGER), 'a''b' FROM klienci, ZAM\xD3WIENIA\r\n"
                             "$IFDEF X; :BLOB \"A\" :v 12.5e3\r\n";
    edit.SetBytes(text);
    edit.resize(600, 400);
    edit.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    const std::string utf8 = edit.text().toStdString();
    auto styleOf = [&](const std::string& what) { return StyleAt(edit, static_cast<int>(utf8.find(what))); };
    EXPECT_EQ(styleOf("SET"), TSqlHighlighter::sKeyword);
    EXPECT_EQ(styleOf("TERM"), TSqlHighlighter::sScriptWord);
    EXPECT_EQ(styleOf("k\r\nk */"), TSqlHighlighter::sComment);
    EXPECT_EQ(styleOf("k */") + 0, TSqlHighlighter::sComment);
    EXPECT_EQ(styleOf("CAST"), TSqlHighlighter::sFunction);
    EXPECT_EQ(styleOf("INTEGER"), TSqlHighlighter::sDataType);
    EXPECT_EQ(styleOf("'a''b'"), TSqlHighlighter::sString);
    EXPECT_EQ(styleOf("b' FROM"), TSqlHighlighter::sString);
    EXPECT_EQ(styleOf("klienci"), TSqlHighlighter::sTableName);
    EXPECT_EQ(styleOf("ZAM"), TSqlHighlighter::sTableName);
    EXPECT_EQ(styleOf("$IFDEF"), TSqlHighlighter::sScriptWord);
    EXPECT_EQ(styleOf(":BLOB"), TSqlHighlighter::sScriptWord);
    EXPECT_EQ(styleOf(":v"), TSqlHighlighter::sVariable);
    EXPECT_EQ(styleOf("12.5e3"), TSqlHighlighter::sNumber);
    EXPECT_EQ(styleOf("X;"), TSqlHighlighter::sIdentifier);
}

TEST(SqlHighlighter, TypingRestylesOnlyTheChangedLine)
{
    QtApp();
    TScriptEdit edit(TScriptEdit::TKind::Script);
    edit.resize(800, 600);
    edit.show();
    edit.setReadOnly(false);
    edit.SetBytes(Script(20000));
    edit.SetCaret({1, 10000});
    QCoreApplication::processEvents();
    edit.repaint();
    auto* h = edit.Highlighter();
    const long lineLength = edit.SendScintilla(QsciScintillaBase::SCI_LINELENGTH, 9999);

    h->StyledBytes = 0;
    edit.setFocus();
    QTest::keyClicks(&edit, "x");
    edit.repaint();
    EXPECT_GT(h->StyledBytes, 0u);
    EXPECT_LE(h->StyledBytes, static_cast<std::uint64_t>(lineLength + 1));

    // Opening a comment changes every line after it: those on screen are
    // styled again, and the comment style reaches them.
    h->StyledBytes = 0;
    QTest::keyClicks(&edit, "/*");
    edit.repaint();
    EXPECT_GT(h->StyledBytes, static_cast<std::uint64_t>(2 * lineLength));
    long next = edit.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 10000);
    EXPECT_EQ(StyleAt(edit, static_cast<int>(next) + 2), TSqlHighlighter::sComment);
}

} // namespace
} // namespace krk
