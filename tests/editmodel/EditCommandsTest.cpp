/*
 * Tests the editor's text commands, which compute edits on plain strings rather than acting on a
 * window: case changes, the $IFDEF/$IFNDEF/$ENDIF directives, the $IFCHECK block, the key after a
 * blob word and the colour of special lines. The edit functions return a TTextEdit that ApplyEdit
 * applies to a string. Its SelStart and SelEnd give the caret afterwards, in bytes. Texts are
 * single-byte, with Polish letters written as byte escapes.
 */
#include "editmodel/EditCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace krk;

namespace {

struct TCaseCase {
    const char* name;
    TCaseCommand command;
    std::string in;
    std::string out;
};

// Title case upper-cases only the first character of the whole text and leaves the rest as it is,
// so "aBC" becomes "ABC" and "abc def" keeps "def". Toggle passes digits through unchanged.
const std::vector<TCaseCase> kCaseCases = {
    {"upper", ecUpperCase, "select \xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF x1", "SELECT \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF X1"},
    {"lower", ecLowerCase, "SELECT \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF X1", "select \xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF x1"},
    {"toggle", ecToggleCase, "aBc1", "AbC1"},
    {"toggle-polish", ecToggleCase, "\xB3\xA3", "\xA3\xB3"},
    {"title-first-only", ecTitleCase, "abc def", "Abc def"},
    {"title-keeps-rest", ecTitleCase, "aBC", "ABC"},
    {"title-polish-first", ecTitleCase, "\xBFona", "\xAFona"},
    {"title-empty", ecTitleCase, "", ""},
};

TEST(ChangeCaseTest, Commands)
{
    for (const auto& c : kCaseCases)
        EXPECT_EQ(ChangeCase(c.in, c.command), c.out) << c.name;
    // IsCaseCommand accepts 620 and 623 and rejects 624.
    EXPECT_TRUE(IsCaseCommand(620));
    EXPECT_TRUE(IsCaseCommand(623));
    EXPECT_FALSE(IsCaseCommand(624));
}

struct TCaseEditCase {
    const char* name;
    std::string text;
    std::size_t selStart, selEnd, caret;
    TCaseCommand command;
    // Also, when result is empty, CaseChangeEdit must return no edit at all.
    std::string result; // "" when nothing changes
    std::size_t caretAfter;
};

// With no selection, the word around the caret changes, even when the caret sits at its start or
// just past its end. Between blanks, or in an empty text, there is no word and so no edit. A
// selection changes only its own bytes: in "abc def ghi", 2 to 9 covers "c def g". A selection
// made backwards, with the caret at 0, still leaves the caret at its end, 3.
const std::vector<TCaseEditCase> kCaseEditCases = {
    {"word-at-caret-inside", "select abc from", 9, 9, 9, ecUpperCase, "select ABC from", 9},
    {"word-at-caret-start", "select abc from", 7, 7, 7, ecUpperCase, "select ABC from", 7},
    {"word-ending-at-caret", "select abc from", 10, 10, 10, ecUpperCase, "select ABC from", 10},
    {"polish-word", "x \xBF\xF3\xB3w y", 3, 3, 3, ecUpperCase, "x \xAF\xD3\xA3W y", 3},
    {"between-blanks", "a  b", 2, 2, 2, ecUpperCase, "", 0},
    {"empty-text", "", 0, 0, 0, ecUpperCase, "", 0},
    {"selection", "abc def ghi", 2, 9, 9, ecUpperCase, "abC DEF Ghi", 9},
    {"selection-made-backwards", "abc def", 0, 3, 0, ecToggleCase, "ABC def", 3},
    {"title-of-selection", "abc def", 0, 7, 7, ecTitleCase, "Abc def", 7},
};

TEST(CaseChangeEditTest, SelectionOrWordAtCaret)
{
    for (const auto& c : kCaseEditCases) {
        auto edit = CaseChangeEdit(c.text, c.selStart, c.selEnd, c.caret, c.command);
        if (c.result.empty()) {
            EXPECT_FALSE(edit) << c.name;
            continue;
        }
        ASSERT_TRUE(edit) << c.name;
        std::string t = c.text;
        ApplyEdit(t, *edit);
        EXPECT_EQ(t, c.result) << c.name;
        // Every edit collapses the selection, so SelStart and SelEnd both give the caret.
        EXPECT_EQ(edit->SelStart, edit->SelEnd) << c.name << ": nothing stays selected";
        EXPECT_EQ(edit->SelEnd, c.caretAfter) << c.name;
    }
}

TEST(DirectiveTest, Texts)
{
    EXPECT_EQ(IfDefText("DEBUG"), "$IFDEF DEBUG;");
    EXPECT_EQ(IfNDefText("DEBUG"), "$IFNDEF DEBUG;");
    // No definitions in the project: OK inserts the directive without a name.
    EXPECT_EQ(IfDefText(""), "$IFDEF ;");
    EXPECT_EQ(EndIfText(), "$ENDIF;");
}

TEST(DirectiveTest, InsertReplacesSelectionAndStepsRightWithinTheLine)
{
    std::string text = "ab\r\ncd";
    // Replaces the selected "a". The 9 bytes of the directive take positions 0..8, and because the
    // line goes on, the caret lands at 10, past the "b".
    TTextEdit e = DirectiveEdit(text, 0, 1, "$IFDEF X;", true);
    ApplyEdit(text, e);
    EXPECT_EQ(text, "$IFDEF X;b\r\ncd");
    EXPECT_EQ(e.SelEnd, 10u); // one column after ";"
    // At the end of a line the caret stays after the text.
    text = "ab\r\ncd";
    // At 2 the line ends, so the caret stays at 2 + 9 = 11.
    e = DirectiveEdit(text, 2, 2, "$IFDEF X;", true);
    ApplyEdit(text, e);
    EXPECT_EQ(text, "ab$IFDEF X;\r\ncd");
    EXPECT_EQ(e.SelEnd, 11u);
    text = "";
    // In an empty text the caret goes right after the 7 bytes of $ENDIF;.
    e = DirectiveEdit(text, 0, 0, EndIfText(), false);
    ApplyEdit(text, e);
    EXPECT_EQ(text, "$ENDIF;");
    EXPECT_EQ(e.SelEnd, 7u);
}

TEST(DirectiveTest, ADirectiveEndingItsLineGetsALineOfItsOwn)
{
    struct TCase {
        const char* name;
        std::string text;
        std::size_t at;
        std::string directive;
        std::string expected;
        std::size_t caret;
    };
    // When nothing but blanks follows the insertion point on its line, the directive gets a line
    // of its own. A break goes before it unless only blanks precede it, and one goes after it, in
    // the text's own style (LF for LF texts, CRLF for the empty text). The caret then lands at the
    // start of the following line: 16 + 2 + 12 + 2 = 32. When text follows, the directive goes
    // inline and the caret steps one past it.
    const TCase cases[] = {
        {"end of text", "SELECT 1;\r\n", 11, "$IFDEF X;", "SELECT 1;\r\n$IFDEF X;\r\n", 22},
        {"empty text", "", 0, "$ENDIF;", "$ENDIF;\r\n", 9},
        {"after a statement", "CONNECT 'x.fdb';\r\nCOMMIT;", 16, "$IFDEF DEMO;",
         "CONNECT 'x.fdb';\r\n$IFDEF DEMO;\r\n\r\nCOMMIT;", 32},
        {"after the last statement", "SELECT 1;", 9, "$ENDIF;", "SELECT 1;\r\n$ENDIF;\r\n", 20},
        {"end of a line keeps its break", "ab\r\ncd", 2, "$IFNDEF X;", "ab\r\n$IFNDEF X;\r\n\r\ncd", 16},
        {"lone LF line", "ab\ncd", 2, "$ENDIF;", "ab\n$ENDIF;\n\ncd", 11},
        {"LF text ending without one", "ab\ncd", 5, "$ENDIF;", "ab\ncd\n$ENDIF;\n", 14},
        {"blanks before it", "ab\r\n  ", 6, "$ENDIF;", "ab\r\n  $ENDIF;\r\n", 15},
        {"text after it stays on the line", "ab\r\ncd", 0, "$IFDEF X;", "$IFDEF X;ab\r\ncd", 10},
    };
    for (const TCase& c : cases) {
        std::string text = c.text;
        TTextEdit e = DirectiveEdit(text, c.at, c.at, c.directive, c.directive != EndIfText(), true);
        ApplyEdit(text, e);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(e.SelEnd, c.caret) << c.name;
        EXPECT_EQ(e.SelStart, c.caret) << c.name;
    }
}

// The query line has two blanks between FROM and A, where the table name will be typed. The START
// and STOP marker lines have the same width, 89 bytes, and STOP ends by closing the comment.
TEST(CheckBlockTest, Lines)
{
    EXPECT_EQ(CheckQueryLine(), "  SELECT A. FROM  A;");
    EXPECT_EQ(CheckQueryLine().size(), 20u);
    EXPECT_EQ(CheckStartLine().size(), 89u);
    EXPECT_EQ(CheckStopLine().size(), 89u);
    EXPECT_EQ(CheckStartLine().substr(0, 10), "/* START -");
    EXPECT_EQ(CheckStopLine().substr(0, 9), "/* STOP -");
    EXPECT_EQ(CheckStopLine().substr(86), " */");
}

struct TCheckCase {
    const char* name;
    std::string text;
    std::size_t caret;
    bool negative;
    std::string expected; // with "|" where the caret ends
};

// The expected lines after the $IFCHECK line: the query line with "|" after FROM's first blank,
// the START line, an empty line, the STOP line and $ENDIF;, joined with eol.
std::string Block(const std::string& eol)
{
    return "  SELECT A. FROM |" + std::string(" A;") + eol + CheckStartLine() + eol + eol + CheckStopLine() + eol +
           "$ENDIF;";
}

// A negative block opens with $IFNCHECK. Line breaks follow the text's style: LF for "a\nb", CRLF
// otherwise.
const std::vector<TCheckCase> kCheckCases = {
    {"empty-pane", "", 0, false, "$IFCHECK SEL\r\n" + Block("\r\n")},
    {"rest-of-line-stays", "ab\r\nnext", 1, false, "a$IFCHECK SELb\r\n" + Block("\r\n") + "\r\nnext"},
    {"negative", "x", 1, true, "x$IFNCHECK SEL\r\n" + Block("\r\n")},
    {"lf-text-keeps-lf", "a\nb", 3, false, "a\nb$IFCHECK SEL\n" + Block("\n")},
};

TEST(CheckBlockTest, EditAndCaret)
{
    for (const auto& c : kCheckCases) {
        TTextEdit e = CheckBlockEdit(c.text, c.caret, c.negative);
        std::string t = c.text;
        ApplyEdit(t, e);
        std::string expected = c.expected;
        // The "|" marks the expected caret, so it is removed from the text and its offset compared
        // with SelEnd.
        std::size_t bar = expected.find('|');
        expected.erase(bar, 1);
        EXPECT_EQ(t, expected) << c.name;
        EXPECT_EQ(e.SelEnd, bar) << c.name;
    }
}

TEST(CheckBlockTest, TypedTableNameLandsBetweenFromAndAlias)
{
    std::string t;
    TTextEdit e = CheckBlockEdit(t, 0, false);
    ApplyEdit(t, e);
    // Typing at the returned caret puts the name between FROM and the alias A, which is why the
    // query line has two blanks there.
    t.insert(e.SelEnd, "KLIENCI");
    EXPECT_NE(t.find("  SELECT A. FROM KLIENCI A;"), std::string::npos);
}

TEST(BlobInfoTest, KeyAfterTheWordBlob)
{
    const std::string text = "UPDATE T SET B = :blob \"0CC175B9C0F1B6A831C399E269772661\" WHERE ID = 1;";
    const std::size_t onBlob = text.find("blob") + 2;
    // With the caret anywhere on the blob word, its first letter included, the result is the
    // quoted key that follows it.
    EXPECT_EQ(BlobKeyAt(text, onBlob), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_EQ(BlobKeyAt(text, text.find("blob")), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_FALSE(BlobKeyAt(text, text.find("UPDATE") + 1)) << "another word changes nothing";
    EXPECT_FALSE(BlobKeyAt(text, text.find("0CC1") + 3)) << "on the key itself";
    // A blob word with nothing after it gives an empty key, which is a result, unlike a caret on
    // another word or on the key itself.
    EXPECT_EQ(BlobKeyAt("x BLOB", 3), "") << "nothing follows";
    EXPECT_EQ(BlobStatementText("ABC"), ":BLOB \"ABC\"");
}

struct TColourCase {
    const char* name;
    std::string line;
    std::optional<TLineColour> colour;
};

// COMMIT gets the commit colour in any letter case and after leading blanks, but only with its
// terminator. Directives get the directive colour in any letter case, with or without a
// terminator, and that colour wins over COMMIT on the same line.
const std::vector<TColourCase> kColourCases = {
    {"commit", "COMMIT;", CommitLineColour},
    {"commit-lower-case", "  commit;", CommitLineColour},
    {"commit-without-terminator", "COMMIT", std::nullopt},
    {"ifdef", "$IFDEF X;", DirectiveLineColour},
    {"ifncheck", "$ifncheck sel", DirectiveLineColour},
    {"endif", "$endif;", DirectiveLineColour},
    {"both-directive-wins", "commit; $ifdef x;", DirectiveLineColour},
    {"plain", "SELECT 1 FROM RDB$DATABASE;", std::nullopt},
};

TEST(LineColourTest, Rule)
{
    for (const auto& c : kColourCases)
        EXPECT_EQ(SpecialLineColour(c.line), c.colour) << c.name;
    EXPECT_EQ(DirectiveLineColour, (TLineColour{192, 231, 254}));
}

} // namespace
