/*
 * Computes the script pane's text edits as plain values. Each command takes the text and the
 * selection or caret and returns a TTextEdit naming the range to replace, the new text and where
 * the caret ends; the pane applies it. WordAt finds the name under the caret for both the case
 * change and BlobKeyAt. LineEndOf and LineEndAt let the directive and check-block edits keep the
 * line breaks the text already uses. SpecialLineColour stands apart: it picks a painted line's
 * background from its upper-cased text.
 */
#include "editmodel/EditCommands.h"

#include "editmodel/SqlLexer.h"

#include "support/Text.h"

#include <algorithm>

namespace krk {

namespace {

// The line end the text uses: the first one found, CR LF when there is none.
std::string_view LineEndOf(std::string_view text)
{
    std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return "\r\n";
    if (text[at] == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

std::size_t LineEndAt(std::string_view text, std::size_t pos)
{
    std::size_t at = text.find_first_of("\r\n", pos);
    // The end of the line holding pos: the offset of its CR or LF, or the text's size on the last
    // line.
    return at == std::string_view::npos ? text.size() : at;
}

} // namespace

bool IsCaseCommand(int command)
{
    // Relies on the four case commands being numbered 620 to 623 without gaps.
    return command >= ecUpperCase && command <= ecTitleCase;
}

std::string ChangeCase(std::string_view text, TCaseCommand command)
{
    switch (command) {
    case ecUpperCase:
        return AnsiUpperCase(text);
    case ecLowerCase:
        return AnsiLowerCase(text);
    case ecToggleCase: {
        std::string out(text);
        for (char& c : out) {
            char up = UpperChar1250(c);
            // For example "aB" becomes "Ab": upper-casing changes a, so it is kept upper; it
            // leaves B as it is, so B is lower-cased.
            c = up != c ? up : LowerChar1250(c);
        }
        return out;
    }
    case ecTitleCase: {
        std::string out(text);
        if (!out.empty())
            out[0] = UpperChar1250(out[0]);
        return out;
    }
    }
    return std::string(text);
}

std::optional<TMatch> WordAt(std::string_view text, std::size_t caret)
{
    caret = std::min(caret, text.size());
    std::size_t start = caret;
    // The caret is on a word when the character after it or the one before it is a name character;
    // between two other characters there is no word.
    if (!(start < text.size() && IsNameChar(text[start]))) {
        if (start == 0 || !IsNameChar(text[start - 1]))
            return std::nullopt;
    }
    while (start > 0 && IsNameChar(text[start - 1]))
        --start;
    std::size_t end = caret;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    // For example, "ab cd" with the caret at 2 gives {0,2}, the word ending there; at 3 it gives
    // {3,5}.
    return TMatch{start, end};
}

std::optional<TTextEdit> CaseChangeEdit(std::string_view text, std::size_t selStart, std::size_t selEnd,
                                        std::size_t caret, TCaseCommand command)
{
    selEnd = std::min(selEnd, text.size());
    // Clamping shrinks a selection past the text's end to that end. A reversed selection collapses
    // to an empty one, which then falls back to the word at the caret.
    selStart = std::min(selStart, selEnd);
    const bool hadSelection = selStart != selEnd;
    if (!hadSelection) {
        auto word = WordAt(text, caret);
        if (!word)
            return std::nullopt;
        selStart = word->Start;
        selEnd = word->End;
    }
    TTextEdit edit{selStart, selEnd, ChangeCase(text.substr(selStart, selEnd - selStart), command), 0, 0, false};
    // The case mapping keeps every length, so the old caret is still valid.
    edit.SelStart = edit.SelEnd = hadSelection ? selEnd : std::min(caret, text.size());
    return edit;
}

std::optional<std::string> BlobKeyAt(std::string_view text, std::size_t caret)
{
    auto word = WordAt(text, caret);
    if (!word || AnsiUpperCase(text.substr(word->Start, word->End - word->Start)) != "BLOB")
        return std::nullopt;
    std::size_t next = word->End;
    // Skips every non-name character after BLOB, whether blanks, quotes or line breaks, so BLOB
    // "KEY" yields KEY; when nothing follows, the result is an empty key rather than nothing.
    while (next < text.size() && !IsNameChar(text[next]))
        ++next;
    std::size_t end = next;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    return std::string(text.substr(next, end - next));
}

std::string BlobStatementText(std::string_view key)
{
    return ":BLOB \"" + std::string(key) + "\"";
}

std::string IfDefText(std::string_view name)
{
    return "$IFDEF " + std::string(name) + ";";
}

std::string IfNDefText(std::string_view name)
{
    return "$IFNDEF " + std::string(name) + ";";
}

std::string EndIfText()
{
    return "$ENDIF;";
}

TTextEdit DirectiveEdit(std::string_view text, std::size_t selStart, std::size_t selEnd, std::string_view directive,
                        bool stepRight, bool ownLine)
{
    selEnd = std::min(selEnd, text.size());
    selStart = std::min(selStart, selEnd);
    TTextEdit edit{selStart, selEnd, std::string(directive), 0, 0, false};
    // The own-line form applies only when the selection ends at a line end or at the text's end;
    // anywhere else the directive goes inline.
    if (ownLine && LineEndAt(text, selEnd) == selEnd) {
        // The line break the text uses after the directive; CR LF where it has none.
        std::string_view lineBreak = "\r\n";
        // The break is copied from the one right after the selection. At the text's end it comes
        // from the last LF, as CR LF when a CR precedes that LF.
        if (selEnd < text.size())
            lineBreak = text.substr(selEnd, text.compare(selEnd, 2, "\r\n") == 0 ? 2 : 1);
        else if (const std::size_t lf = text.rfind('\n'); lf != std::string_view::npos)
            lineBreak = lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
        // After text on the line it starts a line of its own too.
        std::size_t lineStart = text.rfind('\n', selStart == 0 ? std::string_view::npos : selStart - 1);
        // With selStart 0 the line is the first one; otherwise it starts after the last LF before
        // selStart, or at 0 when there is none.
        lineStart = selStart == 0 || lineStart == std::string_view::npos ? 0 : lineStart + 1;
        // Only blanks and tabs may stand before the directive on its line; any other text, such as
        // "x = 1", puts a break before the directive.
        if (text.substr(lineStart, selStart - lineStart).find_first_not_of(" \t") != std::string_view::npos)
            edit.Text.insert(0, lineBreak);
        edit.Text += lineBreak;
        // The caret lands after the trailing break, at the start of the new line.
        edit.SelStart = edit.SelEnd = selStart + edit.Text.size();
        return edit;
    }
    std::size_t caret = selStart + directive.size();
    // The caret cannot stand beyond the end of its line in the pane.
    if (stepRight && LineEndAt(text, selEnd) > selEnd)
        ++caret;
    edit.SelStart = edit.SelEnd = caret;
    return edit;
}

std::string CheckQueryLine()
{
    return "  SELECT A. FROM  A;";
}

std::string CheckStartLine()
{
    return "/* START " + std::string(77, '-') + " */";
}

std::string CheckStopLine()
{
    return "/* STOP " + std::string(78, '-') + " */";
}

TTextEdit CheckBlockEdit(std::string_view text, std::size_t caret, bool negative)
{
    caret = std::min(caret, text.size());
    const std::string eol(LineEndOf(text));
    // The rest of the caret's line moves after $IFCHECK SEL. The replaced range ends at that
    // line's end, so the line's own break remains after "$ENDIF;".
    const std::size_t lineEnd = LineEndAt(text, caret);
    TTextEdit edit;
    edit.Start = caret;
    edit.End = lineEnd;
    edit.Text = negative ? "$IFNCHECK SEL" : "$IFCHECK SEL";
    edit.Text.append(text.substr(caret, lineEnd - caret));
    edit.Text += eol;
    // Offset of the query line in the text after the edit: the edit's start plus everything
    // inserted before it.
    const std::size_t queryLine = edit.Start + edit.Text.size();
    edit.Text += CheckQueryLine() + eol + CheckStartLine() + eol + eol + CheckStopLine() + eol + EndIfText();
    edit.SelStart = edit.SelEnd = queryLine + CheckQueryCaretColumn;
    return edit;
}

std::optional<TLineColour> SpecialLineColour(std::string_view line)
{
    std::string upper = AnsiUpperCase(line);
    // Matched anywhere in the line and in any letter case, comments included; tested before COMMIT
    // so that a directive line keeps its colour.
    if (upper.find("$IF") != std::string::npos || upper.find("$ENDIF") != std::string::npos)
        return DirectiveLineColour;
    if (upper.find("COMMIT;") != std::string::npos)
        return CommitLineColour;
    return std::nullopt;
}

} // namespace krk
