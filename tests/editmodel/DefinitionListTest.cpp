/*
 * Tests TDefinitionList, the editable list of project definitions. Construction from name/value
 * pairs ticks any value other than zero, and ToDefinitions writes ticks back as 1 or 0. Add, Edit
 * and Remove work by name or index, refuse names the list already holds in any letter case, and
 * store added or edited names upper-cased.
 */
#include "editmodel/DefinitionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace krk;

namespace {

// Wraps a braced list of entries in parentheses so that its commas do not split the EXPECT_EQ
// macro's arguments.
std::vector<TDefinitionEntry> E(std::vector<TDefinitionEntry> v)
{
    return v;
}

TEST(DefinitionListTest, ValuesOtherThanZeroAreTickedAndStoredAsOne)
{
    TDefinitionList list({{"Abc", 0}, {"TWO", 2}, {"ONE", 1}, {"neg", -1}});
    EXPECT_EQ(list.Entries(), E({{"Abc", false}, {"TWO", true}, {"ONE", true}, {"neg", true}}));
    auto defs = list.ToDefinitions();
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0].Name, "Abc"); // names read from the archive keep their case
    EXPECT_EQ(defs[0].Enabled, 0);
    EXPECT_EQ(defs[1].Enabled, 1);
    EXPECT_EQ(defs[3].Enabled, 1);
}

struct TAddCase {
    const char* name;
    std::string added;
    bool accepted;
};

TEST(DefinitionListTest, AddRules)
{
    const std::vector<TAddCase> cases = {
        {"new-name-upper-cased", "nowa", true},
        {"clash-other-case", "test", false},
        {"clash-same-case", "TEST", false},
        {"clash-polish-letters", "\xB3\xF3" "d\x9F", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // A fresh two-entry list for every case, so no earlier addition causes a clash; an
        // accepted Add makes the count 3.
        TDefinitionList list({{"TEST", 1}, {"\xA3\xD3" "D\x8F", 0}});
        EXPECT_EQ(list.Add(c.added), c.accepted) << c.name;
        EXPECT_EQ(list.Count(), c.accepted ? 3 : 2) << c.name;
    }
    TDefinitionList list({{"TEST", 1}});
    // A lower-case name with a Polish letter is stored upper-cased, letter included, and unticked.
    list.Add("nowa \xBF");
    EXPECT_EQ(list.Entries().back(), (TDefinitionEntry{"NOWA \xAF", false}));
}

TEST(DefinitionListTest, EditKeepsPlaceAndTick)
{
    TDefinitionList list({{"ABC", 1}, {"DEF", 0}, {"GHI", 3}});
    EXPECT_TRUE(list.Edit(0, "xyz"));
    EXPECT_EQ(list.Entries(), E({{"XYZ", true}, {"DEF", false}, {"GHI", true}}));
    EXPECT_FALSE(list.Edit(1, "xyz")) << "the list holds that name";
    // Entry 0 already holds XYZ, so renaming it only by letter case is refused too.
    EXPECT_FALSE(list.Edit(0, "xyz")) << "editing to its own name in another case";
    EXPECT_FALSE(list.Edit(1, ""));
    // Indexes outside 0..Count()-1 return false and leave the list untouched.
    EXPECT_FALSE(list.Edit(-1, "NEW"));
    EXPECT_FALSE(list.Edit(3, "NEW"));
    EXPECT_EQ(list.Entries(), E({{"XYZ", true}, {"DEF", false}, {"GHI", true}}));
}

TEST(DefinitionListTest, RemoveAndTick)
{
    TDefinitionList list({{"A", 1}, {"B", 0}});
    EXPECT_FALSE(list.Remove(2));
    EXPECT_FALSE(list.Remove(-1));
    // Ticking B before removing A shows that the tick moves with the entry when indexes shift.
    list.SetTicked(1, true);
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.Entries(), E({{"B", true}}));
    // IndexOf ignores letter case and gives -1 for a name that is not there.
    EXPECT_EQ(list.IndexOf("b"), 0);
    EXPECT_EQ(list.IndexOf("a"), -1);
}

} // namespace
