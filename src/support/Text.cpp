/*
 * Converts, compares and cleans the program's single-byte Windows-1250 text. A constant table of
 * code points for bytes 0x80 to 0xFF drives both directions of the Unicode conversion, and a
 * constant pair of 256-entry case maps drives every case-insensitive operation. Text from outside
 * goes through ConvertToCp1250. It takes the encoding from SetOutsideEncoding's setting or, when
 * that is empty, from the environment's locale at each call, and falls back to iconv for encodings
 * it does not handle itself. MaskPasswords and EscapeControlBytes prepare text for logging.
 */
#include "support/Text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

namespace krk {

namespace {

// Unicode code point of each byte from 0x80 to 0xFF, indexed by the byte minus 0x80; bytes below
// 0x80 map to themselves and are not stored.
constexpr char32_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Upper- and lower-case maps for all 256 byte values, built at compile time; a byte with no case
// partner maps to itself in both.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    constexpr CaseTables()
    {
        for (int i = 0; i < 256; ++i)
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        // Records one case pair in both directions: upper changes only at the lower byte and lower
        // only at the upper byte, so every other entry keeps the identity value set above.
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c)
            pair(c, c + 32);
        // Pairs outside ASCII listed one by one, upper byte first.
        const int pairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
                                {0xA3, 0xB3}, {0xA5, 0xB9}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xBC, 0xBE}};
        for (const auto& p : pairs)
            pair(p[0], p[1]);
        // From 0xC0 to 0xDE each byte pairs with the byte 32 above it, e.g. 0xC0 with 0xE0; 0xD7
        // is skipped and stays its own case in both maps.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                pair(c, c + 32);
    }
};

constexpr CaseTables kCase;

} // namespace

char UpperChar1250(char c)
{
    return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
}

char LowerChar1250(char c)
{
    return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
}

std::string AnsiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperChar1250(c);
    return out;
}

std::string AnsiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerChar1250(c);
    return out;
}

// Orders by upper-cased bytes compared as unsigned values, so bytes above 127 sort after ASCII;
// when one text is a prefix of the other the shorter comes first, e.g. "ab" against "ABC" gives
// -1.
int CompareText(std::string_view a, std::string_view b)
{
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        int x = kCase.upper[static_cast<unsigned char>(a[i])];
        int y = kCase.upper[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b)
{
    // The length test is a shortcut: CompareText never returns 0 for texts of different length.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

static bool IsBlank(char c)
{
    // Every byte up to and including the space counts as blank, control bytes too; bytes above 127
    // never do.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s)
{
    return TrimLeft(TrimRight(s));
}

// Sign first, then the base prefix, then the digits through std::from_chars on an unsigned 64-bit
// value, which must consume the whole rest; e.g. "+-5" fails because from_chars takes no sign for
// an unsigned type, and a 64-bit overflow fails as out of range.
std::optional<std::int32_t> TryStrToInt(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A prefix counts only when something follows it: "0x" alone stays decimal and fails at the x,
    // "$" alone fails the same way.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    if (base == 16) {
        // Hexadecimal texts name the bit pattern: $FFFFFFFF is -1.
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
        auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // A minus before a hex value negates the 32-bit pattern modulo 2^32: "-$1" gives -1,
        // "-$FFFFFFFF" gives 1.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
    }
    // The minus sign allows a magnitude one above the positive limit, so "-2147483648" is accepted
    // while "2147483648" is not.
    if (negative) {
        if (value > 2147483648ULL)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647ULL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t def)
{
    auto v = TryStrToInt(s);
    return v ? *v : def;
}

char32_t Cp1250ToUnicode(unsigned char c)
{
    // c is a byte, so the index stays within the table's 128 entries.
    return c < 0x80 ? c : kHigh[c - 0x80];
}

bool Cp1250Defined(unsigned char c)
{
    const char32_t u = Cp1250ToUnicode(c);
    // The undefined bytes are exactly those the table maps into the C1 range 0x80 to 0x9F.
    return u < 0x80 || u >= 0xA0;
}

void AppendUtf8(std::string& out, char32_t u)
{
    // Encodes by code point range: one byte below 0x80, two below 0x800, three below 0x10000, four
    // above; e.g. 0x1234 gives E1 88 B4.
    if (u < 0x80)
        out.push_back(static_cast<char>(u));
    else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i)
{
    // Precondition: i < s.size(). On a bad continuation byte only the lead byte is consumed, so
    // the next call starts again at the byte that broke the sequence.
    auto b = static_cast<unsigned char>(s[i]);
    char32_t u;
    std::size_t len;
    if (b < 0x80) {
        ++i;
        return b;
    }
    if ((b & 0xE0) == 0xC0) {
        u = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        u = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        u = b & 0x07;
        len = 4;
    } else {
        ++i;
        return std::nullopt;
    }
    // A sequence cut short by the end consumes the rest, e.g. a lone two-byte lead such as 0xC3 as
    // the last byte moves i to the end.
    if (i + len > s.size()) {
        i = s.size();
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        u = (u << 6) | (c & 0x3F);
    }
    i += len;
    return u;
}

std::string Cp1250ToUtf8(std::string_view s)
{
    // The UTF-8 form of every byte, made once: a whole script converts
    // with one allocation and table copies.
    struct TTable {
        char bytes[256][3];
        unsigned char length[256];
    };
    static const TTable table = [] {
        TTable t{};
        for (int c = 0; c < 256; ++c) {
            std::string u;
            AppendUtf8(u, Cp1250ToUnicode(static_cast<unsigned char>(c)));
            u.copy(t.bytes[c], u.size());
            t.length[c] = static_cast<unsigned char>(u.size());
        }
        return t;
    }();
    // The first pass sums the exact output length, so the second pass writes into a preallocated
    // string with no growth; byte 0 has length 1, so embedded NUL bytes survive.
    std::size_t size = 0;
    for (char ch : s)
        size += table.length[static_cast<unsigned char>(ch)];
    std::string out(size, '\0');
    char* o = out.data();
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // ASCII bytes are copied straight; others take their precomputed two or three bytes.
        if (c < 0x80) {
            *o++ = ch;
        } else {
            for (int k = 0; k < table.length[c]; ++k)
                *o++ = table.bytes[c][k];
        }
    }
    return out;
}

std::string Utf8ToCp1250(std::string_view s)
{
    // Every code point of the table is below 0x2200: one direct lookup.
    static const auto reverse = [] {
        // Zero means no byte: no entry is ever set to 0, since every stored value is 0x80 or
        // above.
        std::array<unsigned char, 0x2200> r{};
        for (int i = 0; i < 128; ++i)
            r[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
        return r;
    }();
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    // Each step emits exactly one byte while consuming at least one, so the output never outgrows
    // the reserve.
    while (i < s.size()) {
        const std::optional<char32_t> u = NextUtf8(s, i);
        if (!u) {
            out.push_back('?');
            continue;
        }
        if (*u < 0x80) {
            out.push_back(static_cast<char>(*u));
            continue;
        }
        // Code points past the array, or inside it but absent from the table, become "?".
        unsigned char mapped = *u < reverse.size() ? reverse[*u] : 0;
        out.push_back(mapped ? static_cast<char>(mapped) : '?');
    }
    return out;
}

namespace {

// Builds a fresh locale from the environment (LC_ALL, LC_CTYPE, LANG) at each call, so a change to
// those variables applies at once; a locale that cannot be created is treated like one naming no
// encoding.
std::string LocaleCodeset()
{
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        return "ANSI_X3.4-1968";
    std::string codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return codeset;
}

// The encoding named outright by SetOutsideEncoding, empty for the locale's.
std::string outsideEncoding;

// Also what LocaleCodeset returns when it cannot create the locale; with this name the text itself
// chooses between UTF-8 and Windows-1250.
constexpr char kNoEncoding[] = "ANSI_X3.4-1968";

std::string OutsideCodeset()
{
    return outsideEncoding.empty() ? LocaleCodeset() : outsideEncoding;
}

bool HasHighBytes(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool ValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();)
        if (!NextUtf8(s, i))
            return false;
    return true;
}

// With no encoding named: "abc" has no high bytes and passes as CP1250, bytes C5 82 form valid
// UTF-8 and are converted as UTF-8, while a lone C5 is not valid UTF-8 and passes unchanged.
std::string ConvertToCp1250(std::string_view s, bool& exact)
{
    exact = true;
    std::string codeset = OutsideCodeset();
    if (codeset == kNoEncoding)
        codeset = HasHighBytes(s) && ValidUtf8(s) ? "UTF-8" : "CP1250";
    if (codeset == "CP1250" || codeset == "WINDOWS-1250")
        return std::string(s);
    if (codeset == "UTF-8") {
        std::string out = Utf8ToCp1250(s);
        // "?" stands for what could not be converted unless the input had it.
        exact = std::count(out.begin(), out.end(), '?') == std::count(s.begin(), s.end(), '?');
        return out;
    }
    // An encoding iconv cannot open leaves the text unchanged but marked inexact, so
    // LocaleToCp1250 refuses it.
    iconv_t cd = ::iconv_open("CP1250", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        exact = false;
        return std::string(s);
    }
    std::string out;
    std::string in(s);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[256];
    // The 256-byte buffer is drained after each call; E2BIG only means it filled, so the loop
    // continues from where iconv stopped in the input.
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // An invalid or incomplete sequence becomes one "?" per failing byte, and the converter's
        // shift state is reset before going on.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            exact = false;
            out.push_back('?');
            // One byte on: the rest of the text is still converted.
            ++inPtr;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

bool SetOutsideEncoding(const std::string& codeset)
{
    // Normalises aliases before storing: "utf8" becomes "UTF-8", "win1250" and "windows-1250"
    // become "CP1250". Any other non-empty name must be accepted by iconv_open as a source for
    // CP1250; on refusal the previous setting stays.
    std::string name = AnsiUpperCase(codeset);
    if (name == "UTF8")
        name = "UTF-8";
    if (name == "WINDOWS-1250" || name == "WIN1250")
        name = "CP1250";
    if (!name.empty() && name != "UTF-8" && name != "CP1250") {
        iconv_t cd = ::iconv_open("CP1250", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        ::iconv_close(cd);
    }
    outsideEncoding = name;
    return true;
}

std::string GuessedEncoding(std::string_view s)
{
    // Empty when the text is pure ASCII, or when the setting or the locale names an encoding; only
    // otherwise does the text itself decide.
    if (!HasHighBytes(s) || OutsideCodeset() != kNoEncoding)
        return {};
    return ValidUtf8(s) ? "UTF-8" : "Windows-1250";
}

std::optional<std::string> LocaleToCp1250(std::string_view s)
{
    bool exact = true;
    std::string out = ConvertToCp1250(s, exact);
    if (!exact)
        return std::nullopt;
    return out;
}

std::string LocaleToCp1250Lossy(std::string_view s)
{
    // The same conversion with the exactness flag discarded.
    bool exact = true;
    return ConvertToCp1250(s, exact);
}

namespace {

bool IdentifierByte(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes above 127 count as identifier characters, so Windows-1250 letters join words.
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// "USER name" (the name quoted or not) stands right before position end,
// blanks between: a login phrase, whose PASSWORD may be written unquoted.
bool AfterUserPhrase(std::string_view text, std::size_t end)
{
    // Walks back from end: blanks, one quoted or bare word, blanks, then the keyword USER. E.g. in
    // "CREATE USER bob PASSWORD x", starting at the P it passes the blank, "bob" and the blank,
    // and finds USER.
    auto blank = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(text[k])) != 0; };
    std::size_t k = end;
    while (k > 0 && blank(k - 1))
        --k;
    if (k == 0)
        return false;
    if (text[k - 1] == '\'' || text[k - 1] == '"') {
        if (k < 2)
            return false;
        // The opening quote of a quoted name is the nearest same quote before the closing one.
        const std::size_t open = text.rfind(text[k - 1], k - 2);
        if (open == std::string_view::npos)
            return false;
        k = open;
    } else {
        const std::size_t wordEnd = k;
        while (k > 0 && IdentifierByte(text[k - 1]))
            --k;
        if (k == wordEnd)
            return false;
    }
    while (k > 0 && blank(k - 1))
        --k;
    // USER must start the text or follow a non-identifier byte, so "SUPERUSER bob" does not count.
    return k >= 4 && SameText(text.substr(k - 4, 4), "USER") && (k == 4 || !IdentifierByte(text[k - 5]));
}

} // namespace

// Copies byte by byte; at each whole-word PASSWORD, in any case, it keeps the keyword and its
// blanks, then masks the value. E.g. "CREATE USER bob PASSWORD secret" gives "CREATE USER bob
// PASSWORD ***", and "CONNECT 'db' PASSWORD 'it''s' x" gives "CONNECT 'db' PASSWORD '***' x".
std::string MaskPasswords(std::string_view text)
{
    static constexpr std::string_view kKeyword = "PASSWORD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool wordStart = i == 0 || !IdentifierByte(text[i - 1]);
        // An identifier byte before or after the keyword rules it out, so "MYPASSWORD" and
        // "PASSWORDS" are copied unchanged.
        if (!wordStart || i + kKeyword.size() > text.size() || !SameText(text.substr(i, kKeyword.size()), kKeyword) ||
            (i + kKeyword.size() < text.size() && IdentifierByte(text[i + kKeyword.size()]))) {
            out += text[i++];
            continue;
        }
        std::size_t j = i + kKeyword.size();
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])))
            ++j;
        out.append(text.substr(i, j - i));
        const bool login = AfterUserPhrase(text, i);
        i = j;
        // A bare value is masked only after a USER phrase; elsewhere an unquoted value is left as
        // it stands.
        if (login && i < text.size() && IdentifierByte(text[i])) {
            while (i < text.size() && IdentifierByte(text[i]))
                ++i;
            out += "***";
            continue;
        }
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"'))
            continue;
        const char quote = text[i];
        std::size_t end = i + 1;
        // A doubled quote stands for one inside the value.
        while (end < text.size() && !(text[end] == quote && (end + 1 >= text.size() || text[end + 1] != quote)))
            end += text[end] == quote ? 2 : 1;
        out += quote;
        out += "***";
        // With no closing quote the mask runs to the end of the text and no quote is added.
        if (end < text.size())
            out += quote;
        i = end < text.size() ? end + 1 : text.size();
    }
    return out;
}

// E.g. "a\rb\nc\r\nd" followed by byte 0x01 becomes "a\r\nb\r\nc\r\nd<0x01>"; tab and bytes above
// 127 pass unchanged.
std::string EscapeControlBytes(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else if (c < 0x20 && c != '\t') {
            out += "<0x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            out += '>';
        } else if (c == 0x7F) {
            out += "<0x7F>";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace krk
