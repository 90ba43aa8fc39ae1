#pragma once
// The SQL script's tokens one line at a time, as the editor colours them,
// and the one rule of which characters make a name.

#include <cstddef>
#include <string_view>
#include <vector>

namespace krk {

namespace detail {
// Bit 1: starts a name (a letter or "_"); bit 2: continues one (also digits
// and "$"). Letters include Windows-1250's, "ß" among them.
constexpr unsigned char kNameStart = 1;
constexpr unsigned char kNamePart = 2;
constexpr auto kNameClass = [] {
    struct {
        unsigned char c[256];
    } t{};
    auto set = [&t](int from, int to, unsigned char bits) {
        for (int i = from; i <= to; ++i)
            t.c[i] = bits;
    };
    const unsigned char letter = kNameStart | kNamePart;
    set('A', 'Z', letter);
    set('a', 'z', letter);
    set('_', '_', letter);
    set('0', '9', kNamePart);
    set('$', '$', kNamePart);
    for (int c : {0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xA3, 0xA5, 0xAA, 0xAF, 0xB3, 0xB9,
                  0xBA, 0xBC, 0xBE, 0xBF})
        set(c, c, letter);
    set(0xC0, 0xFE, letter);
    set(0xD7, 0xD7, 0); // multiplication sign
    set(0xF7, 0xF7, 0); // division sign
    return t;
}();
} // namespace detail

// A character of a name as Firebird reads unquoted identifiers: letters,
// digits, "_" and "$". Takes a Windows-1250 byte.
inline bool IsNameChar(char c)
{
    return detail::kNameClass.c[static_cast<unsigned char>(c)] & detail::kNamePart;
}

// A letter or "_": what a name, a ":variable" or a "$directive" starts with.
inline bool IsNameStart(char c)
{
    return detail::kNameClass.c[static_cast<unsigned char>(c)] & detail::kNameStart;
}

// What a line ends inside; the next line starts there. The numbers are kept
// with the pane's lines.
enum TSqlLineState : int { lsNormal = 0, lsComment = 1, lsString = 2, lsQuoted = 3 };

enum class TSqlTokenKind : unsigned char {
    Blank,
    Comment,    // "--" to the line's end, or "/* ... */" (or the part on this line)
    String,     // '...' with '' inside (or the part on this line)
    QuotedName, // "..." with "" inside (or the part on this line)
    Number,
    Word,       // a name or a keyword
    Variable,   // ":name"
    Directive,  // "$name"
    Symbol      // any other single byte
};

struct TSqlToken {
    std::size_t Start;
    std::size_t End;
    TSqlTokenKind Kind;
};

// Splits one line of the pane's UTF-8 text (its line break included) into
// tokens covering every byte, starting in `state`; returns the state the line
// ends in. `tokens` is cleared first, so one vector can serve every line.
TSqlLineState LexLine(std::string_view line, TSqlLineState state, std::vector<TSqlToken>& tokens);

} // namespace krk
