/*
 * Tests TMemIniFile's text handling. Lines before the first section are dropped, and section and
 * key names are trimmed and matched without case. Yet two headers differing only in case stay
 * separate sections, and lookups find the first. Integers accept 0x and $ hexadecimal and fall
 * back to the default on other text. Writing keeps free lines, adds new sections at the end with
 * CRLF and a blank line after each, and the text round-trips unchanged.
 */
#include "support/IniFile.h"

#include <gtest/gtest.h>

using namespace krk;

TEST(IniFile, ReadsSectionsLinesAndComments)
{
    TMemIniFile ini;
    ini.SetText("ignored=before any section\r\n"
                " [ Setup ] \r\n"
                "; a comment\r\n"
                "  Name = Value with = sign \r\n"
                "\r\n"
                "plain line\n"
                "[setup]\n"
                "Name=second section\n"
                "[Other]\n"
                "x=0x10\n"
                "y=$1f\n"
                "z=abc\n"
                "b=2\n");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Setup", "setup", "Other"}));
    EXPECT_EQ(ini.ReadString("SETUP", "name", "?"), "Value with = sign");
    EXPECT_EQ(ini.SectionValues("Setup"), (std::vector<std::string>{"Name=Value with = sign"}));
    EXPECT_EQ(ini.ReadString("Setup", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Nope", "x", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Other", "x", -1), 16);
    EXPECT_EQ(ini.ReadInteger("Other", "y", -1), 31);
    EXPECT_EQ(ini.ReadInteger("Other", "z", -1), -1);
    EXPECT_TRUE(ini.ReadBool("Other", "b", false));
    EXPECT_FALSE(ini.ReadBool("Other", "z", false));
}

TEST(IniFile, WritesBackInTheSameShape)
{
    TMemIniFile ini;
    ini.SetText("[A]\r\nk=1\r\nfree text\r\n");
    ini.WriteString("a", "K", "2");
    ini.WriteInteger("B", "n", -5);
    ini.WriteBool("B", "flag", true);
    EXPECT_EQ(ini.GetText(), "[A]\r\nk=2\r\nfree text\r\n\r\n[B]\r\nn=-5\r\nflag=1\r\n\r\n");
    ini.DeleteKey("b", "N");
    ini.EraseSection("a");
    EXPECT_EQ(ini.GetText(), "[B]\r\nflag=1\r\n\r\n");

    TMemIniFile again;
    again.SetText(ini.GetText());
    EXPECT_EQ(again.GetText(), ini.GetText());
}
