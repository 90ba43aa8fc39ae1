/*
 * Splits one line of UTF-8 script text into contiguous tokens for colouring. An open block
 * comment, string or quoted name is carried into the next line through the returned state. Name
 * and number scanning reads each UTF-8 character as one Windows-1250 byte, so a single name table
 * serves both. Token offsets stay byte offsets into the line.
 */
#include "editmodel/SqlLexer.h"

#include "support/Text.h"

namespace krk {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The character at i as a Windows-1250 byte ('?' when the code page lacks
// it or the bytes are not UTF-8); returns its length in the line.
std::size_t CharAt(std::string_view s, std::size_t i, char& c)
{
    // ASCII bytes are the same in both encodings and need no conversion.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
        c = s[i];
        return 1;
    }
    std::size_t next = i;
    NextUtf8(s, next);
    const std::string one = Utf8ToCp1250(s.substr(i, next - i));
    // Anything that does not convert to exactly one byte reads as '?', which neither starts nor
    // continues a name.
    c = one.size() == 1 ? one[0] : '?';
    return next - i;
}

bool NameStartAt(std::string_view s, std::size_t i)
{
    char c;
    CharAt(s, i, c);
    return IsNameStart(c);
}

// Just past the closing quote (a doubled quote stays inside), or npos.
std::size_t CloseQuoted(std::string_view s, char quote, std::size_t from)
{
    // Scanning starts after the opening quote. In 'it''s' the doubled quote is stepped over, and
    // the result is just past the final quote.
    for (std::size_t k = from; k < s.size(); ++k)
        if (s[k] == quote) {
            if (k + 1 < s.size() && s[k + 1] == quote) {
                ++k;
                continue;
            }
            return k + 1;
        }
    return std::string_view::npos;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

TSqlLineState LexLine(std::string_view p, TSqlLineState state, std::vector<TSqlToken>& tokens)
{
    using K = TSqlTokenKind;
    constexpr auto npos = std::string_view::npos;
    tokens.clear();
    const std::size_t n = p.size();
    std::size_t i = 0;
    // Each token starts where the last one ended and empty ones are dropped, so the tokens cover
    // the line without gaps.
    auto put = [&](std::size_t to, K kind) {
        if (to > i)
            tokens.push_back({i, to, kind});
        i = to;
    };
    // A comment, string or quoted name from `from` on; the state says whether
    // it goes on past the line.
    auto putOpen = [&](std::size_t end, std::size_t closeLength, K kind, TSqlLineState open) {
        if (end == npos) {
            put(n, kind);
            state = open;
        } else {
            put(end + closeLength, kind);
            state = lsNormal;
        }
    };
    // A line that starts inside an open construct first finishes or continues it from byte 0.
    switch (state) {
    case lsComment:
        putOpen(p.find("*/", i), 2, K::Comment, lsComment);
        break;
    case lsString:
        putOpen(CloseQuoted(p, '\'', i), 0, K::String, lsString);
        break;
    case lsQuoted:
        putOpen(CloseQuoted(p, '"', i), 0, K::QuotedName, lsQuoted);
        break;
    default:
        break;
    }
    while (i < n) {
        const char c = p[i];
        // CR and LF count as blanks, so the line break becomes part of a Blank token.
        if (IsBlank(c)) {
            std::size_t k = i;
            while (k < n && IsBlank(p[k]))
                ++k;
            put(k, K::Blank);
        } else if (c == '-' && i + 1 < n && p[i + 1] == '-') {
            std::size_t k = p.find_first_of("\r\n", i);
            // The comment stops before the line break, which is left to a Blank token.
            put(k == npos ? n : k, K::Comment);
        } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
            putOpen(p.find("*/", i + 2), 2, K::Comment, lsComment);
        } else if (c == '\'') {
            putOpen(CloseQuoted(p, '\'', i + 1), 0, K::String, lsString);
        } else if (c == '"') {
            putOpen(CloseQuoted(p, '"', i + 1), 0, K::QuotedName, lsQuoted);
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(p[i + 1]))) {
            // A number takes digits, dots, letters and a sign right after e or E, so 1.5e-3 and
            // 0x1F are each one token. p[k - 1] is read only after the first byte, which is a
            // digit or a dot.
            std::size_t k = i;
            while (k < n) {
                char d;
                const std::size_t length = CharAt(p, k, d);
                if (!(IsDigit(d) || d == '.' || IsNameStart(d) ||
                      ((d == '+' || d == '-') && (p[k - 1] == 'e' || p[k - 1] == 'E'))))
                    break;
                k += length;
            }
            put(k, K::Number);
        } else {
            char first;
            std::size_t k = i + CharAt(p, i, first);
            // A ':' or '$' followed by a name start opens a variable or a directive. Any other
            // non-name character becomes one Symbol token of its full UTF-8 length.
            const bool prefixed = (c == '$' || c == ':') && k < n && NameStartAt(p, k);
            if (!IsNameStart(first) && !prefixed) {
                put(k, K::Symbol);
                continue;
            }
            while (k < n) {
                char d;
                const std::size_t length = CharAt(p, k, d);
                if (!IsNameChar(d))
                    break;
                k += length;
            }
            put(k, c == ':' ? K::Variable : c == '$' ? K::Directive : K::Word);
        }
    }
    return state;
}

} // namespace krk
