#pragma once
// The script pane's commands that change its text, as edits of the pane's
// Windows-1250 bytes: the case changes, the directives, the check blocks;
// and the colour of a painted line.

#include "editmodel/FindReplace.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krk {

// The pane's command numbers of the case changes.
enum TCaseCommand : int {
    ecUpperCase = 620,
    ecLowerCase = 621,
    ecToggleCase = 622,
    ecTitleCase = 623,
};

bool IsCaseCommand(int command);
// The text in the command's case: upper, lower, each character toggled (one
// that upper-casing changes is upper-cased, every other lower-cased), or only
// the first character upper-cased.
std::string ChangeCase(std::string_view text, TCaseCommand command);

// The word (name characters, see IsNameChar) at the caret: the one the caret is in or at the start of, else
// the one that ends at the caret. Nothing between words.
std::optional<TMatch> WordAt(std::string_view text, std::size_t caret);

// A case change of the selection [selStart, selEnd), or with nothing
// selected of the word at the caret, which then stays where it was. A
// selection ends unselected with the caret after the changed text. Nothing
// when there is neither a selection nor a word at the caret.
std::optional<TTextEdit> CaseChangeEdit(std::string_view text, std::size_t selStart, std::size_t selEnd,
                                        std::size_t caret, TCaseCommand command);

// "Info o blobie": with the caret on the word BLOB (any case), the word that
// follows it, the key of an external file; nothing on any other word.
std::optional<std::string> BlobKeyAt(std::string_view text, std::size_t caret);
// The text "Wstaw BLOBa" inserts for a chosen external file.
std::string BlobStatementText(std::string_view key);

// "$IFDEF NAME;", "$IFNDEF NAME;", "$ENDIF;".
std::string IfDefText(std::string_view name);
std::string IfNDefText(std::string_view name);
std::string EndIfText();

// Inserting a directive over the selection [selStart, selEnd) (the caret when
// empty). A definition directive leaves the caret one column further right,
// within the line; $ENDIF leaves it after the text. With ownLine a directive
// that would end its line gets a line of its own (after a break when text
// stands before it) and the caret goes to a new line after it, so that what
// is typed next does not land on the directive's line.
TTextEdit DirectiveEdit(std::string_view text, std::size_t selStart, std::size_t selEnd, std::string_view directive,
                        bool stepRight, bool ownLine = false);

// The lines a check block puts after the caret's line, in order.
std::string CheckQueryLine();     // "  SELECT A. FROM  A;"
std::string CheckStartLine();     // "/* START ---...--- */", 89 characters
std::string CheckStopLine();      // "/* STOP ---...--- */", 89 characters
// Column (0-based) of the caret on the query line: between the blanks after FROM.
inline constexpr std::size_t CheckQueryCaretColumn = 17;

// "$IFCHECK SEL" (or "$IFNCHECK SEL") at the caret, the rest of the line after
// it, then the query, START, empty, STOP and "$ENDIF;" lines; the caret on
// the query line where the table name is typed. Line ends as the text has
// them (CR LF for a text without any).
TTextEdit CheckBlockEdit(std::string_view text, std::size_t caret, bool negative);

// Background of a script line: yellow for a commit, light blue for a
// directive (winning over the commit); none for other lines.
struct TLineColour {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const TLineColour&) const = default;
};
inline constexpr TLineColour CommitLineColour{255, 255, 0};
inline constexpr TLineColour DirectiveLineColour{192, 231, 254};
std::optional<TLineColour> SpecialLineColour(std::string_view line);

} // namespace krk
