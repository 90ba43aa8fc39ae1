// The exported texts: what each kind of byte becomes, that every byte
// string comes back exactly, and that what cannot be a Windows-1250 text
// is refused with its line.

#include "TextEscape.h"

#include <gtest/gtest.h>

using namespace krk::projecttool;

namespace {

const std::string L = "\xE2\x9F\xA8"; // the escape's brackets
const std::string R = "\xE2\x9F\xA9";

TEST(TextEscape, EachKindOfByte)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"SELECT 1;\r\n", "SELECT 1;\n"},
        {"a\r\n\r\nb\r\n", "a\n\nb\n"},
        {"last line", "last line" + L + "-" + R + "\n"},
        {"lf\nonly\n", "lf" + L + "0A" + R + "\nonly" + L + "0A" + R + "\n"},
        {"cr\rx\r\n", "cr" + L + "0D" + R + "\nx\n"},
        {"\r\r\n", L + "0D" + R + "\n\n"},
        {"tab\tstays\r\n", "tab\tstays\n"},
        {"\x81\x98\x7F\x01", L + "81" + R + L + "98" + R + L + "7F" + R + L + "01" + R + L + "-" + R + "\n"},
        {"\xA3\xF3\xBF\xE6\r\n", "\xC5\x81\xC3\xB3\xC5\xBC\xC4\x87\n"}, // Łóżć
        {"\x80\x99\r\n", "\xE2\x82\xAC\xE2\x84\xA2\n"},               // euro sign, trade mark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeText(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(DecodeText(c.text), c.bytes) << c.text;
    }
}

TEST(TextEscape, EveryByteComesBack)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (const std::string& s : {all, all + "\r\n", "\r\n" + all + "\n\r", std::string("\n\n\r\r")}) {
        EXPECT_EQ(DecodeText(EncodeText(s)), s);
        EXPECT_EQ(DecodeField(EncodeField(s)), s);
        EXPECT_EQ(EncodeField(s).find_first_of("\t\r\n"), std::string::npos);
    }
}

TEST(TextEscape, WindowsLineEndsOfACheckoutReadTheSame)
{
    EXPECT_EQ(DecodeText("a\r\nb" + L + "-" + R + "\r\n"), "a\r\nb");
    EXPECT_EQ(DecodeText("a" + L + "0A" + R + "\r\n"), "a\n");
    EXPECT_EQ(ListLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TextEscape, FieldsEscapeSeparatorsAndALastBlank)
{
    EXPECT_EQ(EncodeField("Krok 1 "), "Krok 1" + L + "20" + R);
    EXPECT_EQ(EncodeField("A=B", "="), "A" + L + "3D" + R + "B");
    EXPECT_EQ(EncodeField("a\tb"), "a" + L + "09" + R + "b");
    EXPECT_EQ(DecodeField("Krok 1" + L + "20" + R), "Krok 1 ");
}

TEST(TextEscape, RefusedWithTheirLine)
{
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"ok\n\xE2\x82\xBD\n", 2},     // a character Windows-1250 lacks (rouble sign)
        {"ok\nok\n\xFF\n", 3},         // not UTF-8
        {"a\rb\n", 1},                 // a bare CR
        {"a\n" + L + "0G" + R, 2},     // not hexadecimal
        {"a\n\n" + L + "123" + R, 3},  // too long
        {"a\n\n" + L + "12", 3},       // never closed
        {"a\n" + R + "\n", 2},         // a closing bracket alone
    };
    for (const auto& c : cases) {
        try {
            DecodeText(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ETextFormat& e) {
            EXPECT_EQ(e.Line, c.line) << c.text << ": " << e.what();
        }
    }
    EXPECT_THROW(DecodeField("a\nb"), ETextFormat);
    EXPECT_THROW(DecodeField("a" + L + "-" + R), ETextFormat);
}

} // namespace
