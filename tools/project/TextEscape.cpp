/*
 * Converts between raw Windows-1250 byte strings and their exported UTF-8 form in two flavours:
 * whole texts, whose CR LF pairs become plain line ends, and single fields, where every control
 * byte is escaped. The public functions are thin entries over one decoder, Decode, and two
 * encoders: EncodeText for texts and the local Encode for fields and terminal output. Shown bytes
 * map to code points through Cp1250ToUnicode, and ByteOf maps them back through a sorted table
 * built on first use; any other byte is written by AppendEscape as two hexadecimal digits between
 * the bracket markers. Decoding errors throw ETextFormat with the line of the exported text where
 * they occur.
 */
#include "TextEscape.h"

#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace krk::projecttool {

namespace {

constexpr std::string_view kOpen = "\xE2\x9F\xA8";  // U+27E8
constexpr std::string_view kClose = "\xE2\x9F\xA9"; // U+27E9
// The marker for a last line without a line end; its body is the single character '-', which
// Decode tells apart from a two-digit escape.
constexpr std::string_view kNoLineEnd = "\xE2\x9F\xA8-\xE2\x9F\xA9";

// Writes the byte as two upper-case hexadecimal digits between the brackets, high nibble first:
// 0x7F gives 7F, 0x0D gives 0D.
void AppendEscape(std::string& out, unsigned char b)
{
    static const char hex[] = "0123456789ABCDEF";
    out += kOpen;
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
    out += kClose;
}

// Bytes that are not shown as themselves even inside a text.
bool NeedsEscape(unsigned char b)
{
    // TAB is the one control byte exempt here; callers decide on it themselves, and EncodeText
    // handles CR and LF before this test.
    return (b < 0x20 && b != '\t') || b == 0x7F || !Cp1250Defined(b);
}

// Unicode code point back to its Windows-1250 byte; -1 when there is none.
int ByteOf(char32_t u)
{
    // Built once, on the first call: every byte from 0x80 to 0xFF is paired with its code point,
    // and the pairs are sorted by code point so that a binary search can find the byte for a code
    // point.
    static const auto table = [] {
        std::array<std::pair<char32_t, unsigned char>, 128> t{};
        for (int b = 0x80; b < 0x100; ++b)
            t[b - 0x80] = {Cp1250ToUnicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    // ASCII maps to itself without the table.
    if (u < 0x80)
        return static_cast<int>(u);
    // A code point in this range is refused even if a byte of the table maps to it, so such bytes
    // are accepted only when written as escapes.
    if (u >= 0x80 && u < 0xA0) // undefined bytes come only as escapes
        return -1;
    // The byte 0 in the search key sorts at or before any pair with the same code point, so
    // lower_bound lands on the match if there is one.
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(u, static_cast<unsigned char>(0)));
    return it != table.end() && it->first == u ? it->second : -1;
}

std::string CodePointText(char32_t u)
{
    char buffer[16];
    // At least four upper-case hex digits: 0x41 gives U+0041 and 0x1F600 gives U+1F600; the buffer
    // is large enough for any 32-bit value.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(u));
    return buffer;
}

// Reads one UTF-8 code point at i; throws on a malformed sequence.
char32_t NextCodePoint(std::string_view s, std::size_t& i, int line)
{
    // NextUtf8 receives i by reference, and the decode loop depends on it to move past the
    // sequence; an empty result means the bytes at i are not valid UTF-8.
    const std::optional<char32_t> u = NextUtf8(s, i);
    if (!u)
        throw ETextFormat(line, "not UTF-8 text");
    return *u;
}

// Digits of either case are accepted; -1 for anything else.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Skips the LF (or CR LF) that ends an escape's line; false when none.
bool SkipLineEnd(std::string_view s, std::size_t& i)
{
    // A lone CR does not count as a line end here; the caller decides what that means.
    if (i < s.size() && s[i] == '\n') {
        ++i;
        return true;
    }
    if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') {
        i += 2;
        return true;
    }
    return false;
}

// The decoder of texts and fields; a field takes no line ends.
std::string Decode(std::string_view s, bool field, int firstLine)
{
    // line starts at firstLine and goes up with each line end read, so every error names a line of
    // the exported text; a field passes the line of the list file it comes from.
    std::string out;
    out.reserve(s.size());
    int line = firstLine;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Outside an escape, a line end in a text stands for the two bytes CR LF, whatever form it
        // has in the file: LF and CR LF both decode to "\r\n".
        if (c == '\n' || c == '\r') {
            if (field)
                throw ETextFormat(line, "a line end inside a field");
            if (!SkipLineEnd(s, i))
                throw ETextFormat(line, "a CR that is not followed by LF (write it as " + std::string(kOpen) + "0D" +
                                            std::string(kClose) + ")");
            out += "\r\n";
            ++line;
            continue;
        }
        // The escape's body runs to the next closing bracket and may be at most two bytes long; a
        // missing closing bracket and a longer body get the same message.
        if (s.substr(i, kOpen.size()) == kOpen) {
            std::size_t start = i + kOpen.size();
            std::size_t end = s.find(kClose, start);
            std::string_view body = end == std::string_view::npos ? std::string_view() : s.substr(start, end - start);
            if (end == std::string_view::npos || end - start > 2)
                throw ETextFormat(line, "an escape " + std::string(kOpen) + "..." + std::string(kClose) +
                                            " that is not " + std::string(kOpen) + "HH" + std::string(kClose) +
                                            " or " + std::string(kNoLineEnd));
            i = end + kClose.size();
            // The no-line-end marker adds no byte; a line end directly after it is consumed with
            // it.
            if (body == "-") {
                if (field)
                    throw ETextFormat(line, std::string(kNoLineEnd) + " inside a field");
                if (SkipLineEnd(s, i))
                    ++line;
                continue;
            }
            // An empty body, or a one-byte body other than '-', arrives here with hi or lo at -1
            // and is refused.
            int hi = body.size() == 2 ? HexDigit(body[0]) : -1;
            int lo = body.size() == 2 ? HexDigit(body[1]) : -1;
            if (hi < 0 || lo < 0)
                throw ETextFormat(line, "an escape " + std::string(kOpen) + std::string(body) + std::string(kClose) +
                                            " that is not two hexadecimal digits");
            const char b = static_cast<char>(hi * 16 + lo);
            out.push_back(b);
            // Example: "A", the escape 0D, an LF, then "B" decode to the three bytes A, CR, B,
            // because the LF after an escaped CR or LF belongs to the escape. In a field there is
            // no such LF to skip.
            if (!field && (b == '\r' || b == '\n') && SkipLineEnd(s, i))
                ++line;
            continue;
        }
        // Any other character is read as one UTF-8 code point and must map back to a byte.
        const char32_t u = NextCodePoint(s, i, line);
        const int b = ByteOf(u);
        if (b < 0)
            throw ETextFormat(line, "the character " + CodePointText(u) + " has no Windows-1250 byte");
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string Encode(std::string_view bytes, bool keepTab, std::string_view extra)
{
    std::string out;
    // The extra reserve is for escapes, each of which takes eight bytes for one byte of input.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == bytes.size();
        // Escaped are control and undefined bytes, TAB unless keepTab is set, any byte listed in
        // extra, and a blank that is the last byte. Example: "a b " with no extra gives "a b"
        // followed by the escape 20.
        if ((NeedsEscape(b) && !(keepTab && b == '\t')) || (b == '\t' && !keepTab) ||
            extra.find(static_cast<char>(b)) != std::string_view::npos || (last && b == ' '))
            AppendEscape(out, b);
        else
            AppendUtf8(out, Cp1250ToUnicode(b));
    }
    return out;
}

} // namespace

// Each CR LF pair becomes a bare LF, and a lone CR or LF becomes its escape followed by an LF of
// its own. When the last byte is neither CR nor LF, the no-line-end marker and an LF close the
// text. Example: x CR LF y gives "x", LF, "y", the marker, LF, which DecodeText turns back into x
// CR LF y.
std::string EncodeText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out.push_back('\n');
            i += 2;
            continue;
        }
        if (b == '\r' || b == '\n') {
            AppendEscape(out, b);
            out.push_back('\n');
        } else if (NeedsEscape(b))
            AppendEscape(out, b);
        else if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            AppendUtf8(out, Cp1250ToUnicode(b));
        ++i;
    }
    // An empty input gives an empty text, with no marker.
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') {
        out += kNoLineEnd;
        out.push_back('\n');
    }
    return out;
}

std::string DecodeText(std::string_view utf8)
{
    return Decode(utf8, false, 1);
}

std::string EncodeField(std::string_view bytes, std::string_view extra)
{
    return Encode(bytes, false, extra);
}

std::string DecodeField(std::string_view utf8, int line)
{
    return Decode(utf8, true, line);
}

std::string Printable(std::string_view bytes)
{
    return Encode(bytes, true, {});
}

// Example: "a\r\nb" gives "a" and "b"; "a\n" gives only "a"; "\n" gives one empty line. A CR is
// dropped only when it is the last byte before an LF or before the end of the text, so "a\r" gives
// "a".
std::vector<std::string> ListLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text.substr(start, stop - start));
        start = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return lines;
}

} // namespace krk::projecttool
