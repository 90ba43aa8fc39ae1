/*
 * Tests the stream routines and text helpers in SystemTools. 32-bit integers are written
 * big-endian, text is written zero-terminated, ExtractToken cuts at the first separator, and
 * ReplaceAll replaces case-sensitively without rescanning what it wrote. InitSystemTools must also
 * fill in the program folder and a four-part version, and ApplicationTitleOf derives a title from
 * a path.
 */
#include "support/Stream.h"
#include "support/SystemTools.h"

#include <gtest/gtest.h>

using namespace krk;

TEST(StreamRoutines, Int32IsBigEndian)
{
    TMemoryStream s;
    StreamWriteInt32(1, s);
    StreamWriteInt32(-2, s);
    // 1 is written as 00 00 00 01, and -2 in two's complement as FF FF FF FE, most significant
    // byte first.
    EXPECT_EQ(s.Data(), std::string("\x00\x00\x00\x01\xFF\xFF\xFF\xFE", 8));
    s.SetPosition(0);
    EXPECT_EQ(StreamReadInt32(s), 1);
    EXPECT_EQ(StreamReadInt32(s), -2);
    // After both values the stream is at its end, so a third read throws EReadError.
    EXPECT_THROW(StreamReadInt32(s), EReadError);
}

TEST(StreamRoutines, TextIsZeroTerminated)
{
    TMemoryStream s;
    StreamWriteText("", s);
    StreamWriteText("ab", s);
    // The empty string still writes its terminating zero, so it takes one byte.
    EXPECT_EQ(s.Data(), std::string("\0ab\0", 4));
    s.SetPosition(0);
    EXPECT_EQ(StreamReadText(s), "");
    EXPECT_EQ(StreamReadText(s), "ab");
    // A stream that ends before the zero gives what was there.
    TMemoryStream cut(std::string("xyz"));
    EXPECT_EQ(StreamReadText(cut), "xyz");
}

TEST(ExtractToken, CutsAtTheFirstSeparator)
{
    std::string src = "a;b;c";
    EXPECT_EQ(ExtractToken(src, ';'), "a");
    EXPECT_EQ(src, "b;c");
    std::string none = "abc";
    EXPECT_EQ(ExtractToken(none, ';'), "abc");
    EXPECT_EQ(none, "");
    std::string leading = ";x";
    EXPECT_EQ(ExtractToken(leading, ';'), "");
    EXPECT_EQ(leading, "x");
}

TEST(ReplaceAll, ScansLeftToRightWithoutRescanning)
{
    EXPECT_EQ(ReplaceAll("a=b=c", "=", "=="), "a==b==c");
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
    // In "aaa" the first "aa" becomes "b" and the scan resumes at the third "a", which alone
    // cannot match, giving "ba".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("Abc abc", "abc", "x"), "Abc x");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("", "a", "x"), "");
}

TEST(SystemTools, KnowsTheProgramFolderAndTitle)
{
    TSystemTools& tools = InitSystemTools();
    ASSERT_FALSE(tools.AppDir.empty());
    EXPECT_EQ(tools.AppDir.back(), '/');
    EXPECT_TRUE(DirectoryExists(tools.AppDir));
    // The ".EXE" suffix is dropped; the all-capitals name comes back as "Krokownik", while
    // lower-case "krokownik" is kept as given.
    EXPECT_EQ(ApplicationTitleOf("/opt/x/Krokownik.EXE"), "Krokownik");
    EXPECT_EQ(ApplicationTitleOf("/usr/bin/KROKOWNIK"), "Krokownik");
    EXPECT_EQ(ApplicationTitleOf("krokownik"), "krokownik");
    // The version is four numbers joined by dots.
    int dots = 0;
    for (char c : tools.VersionText)
        dots += c == '.';
    EXPECT_EQ(dots, 3) << tools.VersionText;
}
