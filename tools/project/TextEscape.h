#pragma once
// The exported texts: Windows-1250 bytes shown as UTF-8 with LF line ends,
// and everything that cannot be shown that way written as an escape, so
// that decoding gives back the very same bytes.
//
// The escapes use the brackets U+27E8 and U+27E9, which no Windows-1250
// byte decodes to, so a text never needs its own brackets escaped:
//   CR LF               a line end (LF)
//   <0D> LF, <0A> LF    a CR or an LF that is not part of a CR LF pair
//   <HH>                any other byte that is not shown as itself: control
//                       bytes but TAB, 0x7F, and the five bytes that
//                       Windows-1250 leaves undefined (81 83 88 90 98)
//   <-> LF              the end of a text whose last line has no line end
// (<...> stands for the brackets.) The LF after <0D>, <0A> and <-> belongs
// to the escape. Decoding also accepts CR LF wherever LF is expected, so
// a checkout with Windows line ends reads the same.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace krk::projecttool {

class ETextFormat : public std::runtime_error {
public:
    ETextFormat(int line, const std::string& what) : std::runtime_error(what), Line(line) {}
    int Line; // 1-based line of the exported text
};

// A whole text (a step's script, description or comment, a list).
std::string EncodeText(std::string_view bytes);
std::string DecodeText(std::string_view utf8);

// One field of a line of a list file: every control byte (TAB, CR and LF
// too) is escaped, and so is a last blank, which editors tend to drop.
// extra: further ASCII characters to escape (a separator).
std::string EncodeField(std::string_view bytes, std::string_view extra = {});
std::string DecodeField(std::string_view utf8, int line = 0);

// The lines of a list file: LF or CR LF ends a line; a last line without
// a line end counts; an empty file has none.
std::vector<std::string> ListLines(std::string_view text);

// Windows-1250 text as UTF-8 for the terminal, escaped as EncodeField does
// but keeping TAB; for messages and listings.
std::string Printable(std::string_view bytes);

} // namespace krk::projecttool
