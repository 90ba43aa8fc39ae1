/*
 * Tests the Windows-1250 helpers in Text.h. Each byte is checked against iconv in both directions,
 * and all 256 bytes must survive a round trip through UTF-8. Case changes must cover the Polish
 * letters, and TryStrToInt must take decimal and hex within 32 bits. MaskPasswords must hide
 * password values in SQL text, and EscapeControlBytes must make control bytes visible.
 */
#include "support/Text.h"

#include <gtest/gtest.h>
#include <iconv.h>

using namespace krk;

TEST(Cp1250, EveryDefinedByteMatchesIconv)
{
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Bytes 1 to 255 are fed to iconv one at a time; the bytes it cannot convert are left to the
    // round-trip test below.
    for (int c = 1; c < 256; ++c) {
        char in[1] = {static_cast<char>(c)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        // Resets the conversion state so that a failure on one byte cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv returns (size_t)-1 for a byte that CP1250 does not define.
        bool defined = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
        if (!defined)
            continue;
        std::string expected(out, static_cast<size_t>(op - out));
        // Both directions are checked, so each defined byte must map to iconv's UTF-8 and back to
        // itself.
        EXPECT_EQ(Cp1250ToUtf8(std::string(1, in[0])), expected) << "byte " << c;
        EXPECT_EQ(Utf8ToCp1250(expected), std::string(1, in[0])) << "byte " << c;
    }
    iconv_close(cd);
}

TEST(Cp1250, EveryByteComesBackUnchanged)
{
    // The editor panes hold UTF-8; a script with one of the five undefined
    // bytes must still be saved as it was loaded.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
    // An undefined byte becomes the C1 code point of the same value, which UTF-8 writes as C2
    // followed by that byte; this is how it comes back unchanged.
    EXPECT_EQ(Cp1250ToUtf8("\x81\x98"), "\xC2\x81\xC2\x98");
}

TEST(Cp1250, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(Utf8ToCp1250("a\xE4\xB8\xAD" "b"), "a?b"); // a CJK character
    EXPECT_EQ(Utf8ToCp1250("\xFF"), "?");                // not UTF-8 at all
    EXPECT_EQ(Utf8ToCp1250("x\xC5"), "x?");              // cut in the middle
}

TEST(Cp1250, PolishLettersChangeCase)
{
    // The letters are converted from UTF-8 first because the case functions work on Windows-1250
    // bytes.
    const std::string lower = Utf8ToCp1250("ąćęłńóśźż");
    const std::string upper = Utf8ToCp1250("ĄĆĘŁŃÓŚŹŻ");
    EXPECT_EQ(AnsiUpperCase(lower), upper);
    EXPECT_EQ(AnsiLowerCase(upper), lower);
    EXPECT_TRUE(SameText(lower + "abc", upper + "ABC"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    // The multiplication and division signs are not letters.
    EXPECT_EQ(AnsiUpperCase("\xF7"), "\xF7");
    EXPECT_EQ(AnsiLowerCase("\xD7"), "\xD7");
}

// One TryStrToInt case: value is nullopt where parsing must fail.
struct IntCase {
    const char* name;
    const char* text;
    std::optional<std::int32_t> value;
};

// Makes gtest print only the case name instead of the raw bytes of the struct.
void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToInt, Parses)
{
    EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value);
}

// "0xFFFFFFFF" is taken as all 32 bits and reads -1, while decimal "2147483648" is one past the
// maximum and fails; the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, StrToInt,
    ::testing::Values(IntCase{"decimal", "42", 42}, IntCase{"negative", "-7", -7}, IntCase{"plus", "+7", 7},
                      IntCase{"hex_0x", "0x1F", 31}, IntCase{"hex_dollar", "$ff", 255},
                      IntCase{"hex_all_bits", "0xFFFFFFFF", -1}, IntCase{"max", "2147483647", 2147483647},
                      IntCase{"min", "-2147483648", INT32_MIN}, IntCase{"overflow", "2147483648", std::nullopt},
                      IntCase{"empty", "", std::nullopt}, IntCase{"word", "abc", std::nullopt},
                      IntCase{"trailing_junk", "12x", std::nullopt}, IntCase{"blank_inside", "1 2", std::nullopt},
                      IntCase{"bare_prefix", "0x", std::nullopt}, IntCase{"yes", "yes", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Trim, RemovesBlanksAndControlCharacters)
{
    EXPECT_EQ(Trim(" \t a b \r"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(SecretsInText, PasswordsAreMaskedWhereverTheKeywordStands)
{
    // Quoted values keep their quotes with *** inside, and a doubled quote counts as part of the
    // value. A value cut off ends at ***, and a bare word after the keyword is masked too. The
    // keyword must stand alone, so ISC_PASSWORD and PASSWORDS are left as they are, as is a :P
    // parameter or a keyword with nothing after it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD 'masterkey';", "CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD '***';"},
        {"create database 'x' user sysdba password \"tajne\" page_size 8192",
         "create database 'x' user sysdba password \"***\" page_size 8192"},
        {"CONNECT 'a' PASSWORD\r\n  'it''s' USER 'U'", "CONNECT 'a' PASSWORD\r\n  '***' USER 'U'"},
        {"\"CREATE USER JAN PASSWORD 'x1'\"\r\nPASSWORD 'y2'", "\"CREATE USER JAN PASSWORD '***'\"\r\nPASSWORD '***'"},
        {"CONNECT 'a' PASSWORD 'cut off", "CONNECT 'a' PASSWORD '***"},
        {"ISC_PASSWORD 'x' PASSWORDS 'y' PASSWORD :P", "ISC_PASSWORD 'x' PASSWORDS 'y' PASSWORD :P"},
        {"CONNECT 'db' USER SYSDBA PASSWORD masterkey;", "CONNECT 'db' USER SYSDBA PASSWORD ***;"},
        {"connect 'db' user 'SYSDBA' password klucz", "connect 'db' user 'SYSDBA' password ***"},
        {"Your user name and password are not defined", "Your user name and password are not defined"},
        {"ALTER USER BOB SET PASSWORD 'x'", "ALTER USER BOB SET PASSWORD '***'"},
        {"PASSWORD", "PASSWORD"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(krk::MaskPasswords(c.in), c.out) << c.in;
}

TEST(SecretsInText, ControlBytesAreEscapedAndLineEndsMadeWhole)
{
    // Escape, NUL and DEL each become <0x..> in upper-case hex, while the following printable
    // bytes pass unchanged.
    EXPECT_EQ(krk::EscapeControlBytes(std::string("Krok\x1B[2J\x00x\x7F", 11)), "Krok<0x1B>[2J<0x00>x<0x7F>");
    // A lone CR or a lone LF is made into CRLF, an existing CRLF stays one pair, and a tab passes
    // through.
    EXPECT_EQ(krk::EscapeControlBytes("a\r\nb\rc\nd\te"), "a\r\nb\r\nc\r\nd\te");
    // Bytes above 0x7F are text in Windows-1250, not control bytes, so they are not escaped.
    EXPECT_EQ(krk::EscapeControlBytes("\xB3\xF3" "d\x9F"), "\xB3\xF3" "d\x9F");
}
