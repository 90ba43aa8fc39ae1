/*
 * Checks LexLine, which splits one line of SQL into tokens that cover every byte in order and
 * returns the state that an unfinished comment, string or quoted name carries into the next line.
 * Also checks the single rule of name characters shared by IsNameStart, IsNameChar, WordAt and
 * ScanCreateStatements. Lexer cases are written in Windows-1250 and converted to UTF-8 before
 * lexing, as the pane holds UTF-8, while the name-rule checks work on Windows-1250 bytes.
 */
#include "editmodel/CreateScan.h"
#include "editmodel/EditCommands.h"
#include "editmodel/SqlLexer.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krk {
namespace {

// One letter per token kind keeps the expected strings short; '?' appears only for a value outside
// the listed kinds.
char KindLetter(TSqlTokenKind kind)
{
    switch (kind) {
    case TSqlTokenKind::Blank:
        return '_';
    case TSqlTokenKind::Comment:
        return 'c';
    case TSqlTokenKind::String:
        return 's';
    case TSqlTokenKind::QuotedName:
        return 'q';
    case TSqlTokenKind::Number:
        return 'n';
    case TSqlTokenKind::Word:
        return 'w';
    case TSqlTokenKind::Variable:
        return 'v';
    case TSqlTokenKind::Directive:
        return 'd';
    case TSqlTokenKind::Symbol:
        return 'y';
    }
    return '?';
}

struct TLexCase {
    const char* Name;
    // Windows-1250 lines, lexed one after another as the pane's UTF-8 text.
    std::vector<std::string> Lines;
    // Each token as kind letter and bytes (UTF-8), lines separated by " | ".
    std::string Tokens;
    TSqlLineState End;
};

void PrintTo(const TLexCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SqlLexer : public ::testing::TestWithParam<TLexCase> {};

TEST_P(SqlLexer, SplitsLinesIntoTokens)
{
    const TLexCase& c = GetParam();
    TSqlLineState state = lsNormal;
    // The vector is reused for every line. The per-line offset check that starts at 0, and the
    // empty result for an empty line below, show that LexLine clears it first.
    std::vector<TSqlToken> tokens;
    std::string seen;
    for (const std::string& line1250 : c.Lines) {
        const std::string line = Cp1250ToUtf8(line1250);
        // The returned state feeds the next line, which is how a block comment, string or quoted
        // name spans lines.
        state = LexLine(line, state, tokens);
        if (!seen.empty())
            seen += " | ";
        std::size_t at = 0;
        for (const TSqlToken& t : tokens) {
            ASSERT_EQ(t.Start, at) << "tokens cover every byte in order";
            ASSERT_LT(t.Start, t.End);
            at = t.End;
            seen += KindLetter(t.Kind);
            seen += "[" + line.substr(t.Start, t.End - t.Start) + "]";
        }
        // Tokens must be non-empty and end exactly at the line's end, so no byte is left out of a
        // token.
        ASSERT_EQ(at, line.size());
    }
    EXPECT_EQ(seen, Cp1250ToUtf8(c.Tokens));
    EXPECT_EQ(state, c.End);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SqlLexer,
    ::testing::Values(
        TLexCase{"WordsAndSymbols", {"SELECT a1, RDB$DB_KEY FROM t;"},
                 "w[SELECT]_[ ]w[a1]y[,]_[ ]w[RDB$DB_KEY]_[ ]w[FROM]_[ ]w[t]y[;]", lsNormal},
        TLexCase{"LineComment", {"x -- note /* not open\r\n"}, "w[x]_[ ]c[-- note /* not open]_[\r\n]", lsNormal},
        TLexCase{"BlockCommentAcrossLines", {"a /* one\n", "\n", "two */b\n"},
                 "w[a]_[ ]c[/* one\n] | c[\n] | c[two */]w[b]_[\n]", lsNormal},
        TLexCase{"BlockCommentOpenAtEnd", {"/*/ x\n"}, "c[/*/ x\n]", lsComment},
        TLexCase{"StringWithDoubledQuoteAcrossLines", {"'it''s\n", "end'x"}, "s['it''s\n] | s[end']w[x]", lsNormal},
        TLexCase{"StringOpenAtEnd", {"s = 'a--b"}, "w[s]_[ ]y[=]_[ ]s['a--b]", lsString},
        TLexCase{"QuotedNameWithPolishLetters", {"\"Zam\xF3w \"\"x\"\"\".ID"},
                 "q[\"Zam\xF3w \"\"x\"\"\"]y[.]w[ID]", lsNormal},
        TLexCase{"QuotedNameAcrossLines", {"\"a\n", "b\" c"}, "q[\"a\n] | q[b\"]_[ ]w[c]", lsNormal},
        TLexCase{"Variables", {":var1 :BLOB : x:y"}, "v[:var1]_[ ]v[:BLOB]_[ ]y[:]_[ ]w[x]v[:y]", lsNormal},
        TLexCase{"Directives", {"$IFDEF DEBUG; $1 $"}, "d[$IFDEF]_[ ]w[DEBUG]y[;]_[ ]y[$]n[1]_[ ]y[$]", lsNormal},
        TLexCase{"Numbers", {"1.5e+3 .5 12abc 1-2"}, "n[1.5e+3]_[ ]n[.5]_[ ]n[12abc]_[ ]n[1]y[-]n[2]", lsNormal},
        TLexCase{"PolishLetters", {"Za\xBF\xF3\xB3\xE6 G\xCA\x8C\x9F :\xB3\xB9ka $\xA5 Stra\xDF" "e$1"},
                 "w[Za\xBF\xF3\xB3\xE6]_[ ]w[G\xCA\x8C\x9F]_[ ]v[:\xB3\xB9ka]_[ ]d[$\xA5]_[ ]w[Stra\xDF" "e$1]",
                 lsNormal},
        // Characters that are not letters end a name, whatever their bytes.
        TLexCase{"HighNonLetters", {"x\xD7y \xA7z 3\xF7" "2"}, "w[x]y[\xD7]w[y]_[ ]y[\xA7]w[z]_[ ]n[3]y[\xF7]n[2]",
                 lsNormal}),
    [](const ::testing::TestParamInfo<TLexCase>& info) { return std::string(info.param.Name); });

// A state carried in from the line before wins over what the line looks like.
TEST(SqlLexerState, ContinuesTheOpenConstruct)
{
    std::vector<TSqlToken> tokens;
    EXPECT_EQ(LexLine("x' y", lsString, tokens), lsNormal);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].Kind, TSqlTokenKind::String);
    EXPECT_EQ(LexLine("-- */ x", lsComment, tokens), lsNormal);
    EXPECT_EQ(tokens[0].Kind, TSqlTokenKind::Comment);
    EXPECT_EQ(tokens[0].End, 5u);
    EXPECT_EQ(LexLine("", lsQuoted, tokens), lsQuoted);
    EXPECT_TRUE(tokens.empty());
}

// One rule of name characters: Windows-1250 letters (with their case pair,
// or "ß"), digits, "_" and "$"; digits and "$" do not start a name.
TEST(NameCharacters, OneRuleForLexerCreateScanAndWordAtCaret)
{
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // Bytes from 0x80 up count as letters when Windows-1250 gives them distinct upper and
        // lower forms.
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= 0x80 && (UpperChar1250(c) != LowerChar1250(c) || b == 0xDF));
        const bool start = letter || c == '_';
        EXPECT_EQ(IsNameStart(c), start) << "byte " << b;
        EXPECT_EQ(IsNameChar(c), start || (c >= '0' && c <= '9') || c == '$') << "byte " << b;
    }
    const std::string text = "x RDB$Stra\xDF" "e_1 y";
    // Offset 5 lies inside the name; WordAt widens it to the whole name, keeping "$" and "_1", and
    // the CREATE scan takes the same span.
    auto word = WordAt(text, 5);
    ASSERT_TRUE(word);
    EXPECT_EQ(text.substr(word->Start, word->End - word->Start), "RDB$Stra\xDF" "e_1");
    std::vector<std::string> names;
    ScanCreateStatements("CREATE TABLE RDB$Stra\xDF" "e_1 (X INT);", names);
    EXPECT_EQ(names, std::vector<std::string>{"RDB$Stra\xDF" "e_1"});
}

} // namespace
} // namespace krk
