#pragma once
// Text helpers for the program's single-byte Windows-1250 strings.
// Strings hold bytes; only the windows convert them to Unicode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krk {

char UpperChar1250(char c);
char LowerChar1250(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Equal without regard to letter case (Windows-1250 letters included).
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// A 32-bit integer: optional sign, decimal digits, or hexadecimal after
// "0x", "0X" or "$". Surrounding blanks are not allowed. Nothing on
// malformed input or overflow.
std::optional<std::int32_t> TryStrToInt(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);

// Windows-1250 bytes to UTF-8 and back, byte for byte: the five bytes the
// code page leaves undefined travel as the C1 controls of the same value.
// Characters that the code page lacks become "?".
std::string Cp1250ToUtf8(std::string_view s);
std::string Utf8ToCp1250(std::string_view s);
// Text of the outside world (command line, file names) in the encoding of
// the environment's locale, as Windows-1250. Nothing when a character has
// no Windows-1250 byte or the bytes are not in that encoding. A locale that
// names no encoding (C, POSIX, one not installed, none set) leaves it to
// the text: bytes above 127 that form valid UTF-8 are read as UTF-8, any
// others pass as Windows-1250 bytes.
std::optional<std::string> LocaleToCp1250(std::string_view s);
// Names the outside world's encoding outright instead of the locale
// ("UTF-8", "CP1250"); empty: the locale's again. False for a name iconv
// does not know.
bool SetOutsideEncoding(const std::string& codeset);
// How LocaleToCp1250 reads a text when it has to guess: "UTF-8" or
// "Windows-1250" when the encoding is nobody's word (no encoding named,
// bytes above 127 present); empty when the text or the setting decides.
std::string GuessedEncoding(std::string_view s);
// The same for a text that must be written whatever it holds (a path in the
// log): what cannot be converted becomes "?".
std::string LocaleToCp1250Lossy(std::string_view s);
// One Windows-1250 byte as a Unicode code point.
char32_t Cp1250ToUnicode(unsigned char c);
// False for the five bytes Windows-1250 leaves undefined (0x81, 0x83, 0x88,
// 0x90, 0x98); they map to the C1 control of the same number, so that every
// byte survives a trip through Unicode.
bool Cp1250Defined(unsigned char c);

// A code point appended as UTF-8.
void AppendUtf8(std::string& out, char32_t u);
// The code point whose UTF-8 bytes start at i; i moves past them. Nothing
// when they are not UTF-8: i then moves one byte on, or to the end when
// the text ends inside the sequence.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i);

// The text with the quoted value after every PASSWORD keyword (CONNECT,
// CREATE DATABASE, CREATE USER, ...) replaced by '***', for whatever is
// logged or shown. An unterminated value is masked to the end.
std::string MaskPasswords(std::string_view text);

// Control bytes written as "<0x1B>"; CR LF and TAB stay, a lone CR or LF
// becomes CR LF (a log's lines cannot be forged or overwritten).
std::string EscapeControlBytes(std::string_view text);

} // namespace krk
