/*
 * Exercises the editor's search and replace helpers on byte strings: finding from a caret in
 * either direction, with or without case, replacing one or every match as an edit that ApplyEdit
 * applies, decoding the find flags, the message texts, and searching across steps. Most checks are
 * tables of cases run in one loop, each failure tagged with the case's name. FindAcrossSteps
 * reaches stored scripts only through a callback, which TSteps records so the tests can see which
 * steps were read. SearchStart turns a selection into the offset where a repeated search begins.
 */
#include "editmodel/FindReplace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace krk;

namespace {

constexpr std::size_t npos = std::string::npos;

// Caret is a byte offset. Downward, a match may start at the caret or later; upward, it must end
// at or before the caret: in "abc abc" a caret of 7 finds 4, but a caret of 6 finds 0, since the
// second match would end at 7.
struct TFindCase {
    const char* name;
    std::string text;
    std::string what;
    std::size_t caret;
    bool matchCase;
    bool downward;
    std::size_t start; // npos: no match
};

// "\xB9" and "\xA5": a and A with ogonek; "\xB3" and "\xA3": l and L with stroke.
const std::vector<TFindCase> kFindCases = {
    {"forward-from-start", "abc abc", "abc", 0, true, true, 0},
    {"forward-skips-match-before-caret", "abc abc", "abc", 1, true, true, 4},
    {"forward-match-at-caret", "abc abc", "abc", 4, true, true, 4},
    {"forward-match-at-very-end", "xxabc", "abc", 0, true, true, 2},
    {"forward-caret-at-end", "abc", "abc", 3, true, true, npos},
    {"backward-last-before-caret", "abc abc", "abc", 7, true, false, 4},
    {"backward-match-must-end-before-caret", "abc abc", "abc", 6, true, false, 0},
    {"backward-caret-at-start", "abc", "abc", 0, true, false, npos},
    {"case-on-misses-other-case", "SELECT", "select", 0, true, true, npos},
    {"case-off-finds-other-case", "SELECT", "select", 0, false, true, 0},
    {"case-off-backward", "Select x select", "SELECT", 15, false, false, 9},
    {"case-off-polish-letters", "zA\xA3\xA5" "ZEK", "\xB3\xB9z", 0, false, true, 2},
    {"case-on-polish-letters-differ", "\xA3\xA5Z", "\xB3\xB9z", 0, true, true, npos},
    {"case-off-polish-backward", "\xB3\xB9" " x \xA3\xA5", "\xB3\xB9", 7, false, false, 5},
    {"empty-search-text", "abc", "", 0, false, true, npos},
    {"longer-than-text", "ab", "abc", 0, false, true, npos},
    {"caret-beyond-text", "abc", "abc", 10, false, true, npos},
};

TEST(FindInTextTest, Cases)
{
    for (const auto& c : kFindCases) {
        // Every found match spans exactly the search text's length, also when case is ignored and
        // the Polish letters differ in case.
        auto m = FindInText(c.text, c.what, c.caret, c.matchCase, c.downward);
        if (c.start == npos) {
            EXPECT_FALSE(m) << c.name;
        } else {
            ASSERT_TRUE(m) << c.name;
            EXPECT_EQ(m->Start, c.start) << c.name;
            EXPECT_EQ(m->End, c.start + c.what.size()) << c.name;
        }
    }
}

TEST(FindFlagsTest, BitsAndDefault)
{
    // The default decodes to a downward, case-insensitive search over all steps; a flag set
    // without the downward bit searches upward.
    EXPECT_EQ(DefaultFindFlags, 5);
    TSearchOptions o = TSearchOptions::FromFlags(DefaultFindFlags);
    EXPECT_TRUE(o.Downward);
    EXPECT_FALSE(o.MatchCase);
    EXPECT_FALSE(o.CurrentStepOnly);
    o = TSearchOptions::FromFlags(ffMatchCase | ffCurrentStepOnly);
    EXPECT_FALSE(o.Downward);
    EXPECT_TRUE(o.MatchCase);
    EXPECT_TRUE(o.CurrentStepOnly);
}

// Each case replaces ab by XYZ, ignoring case. Downward the caret lands after the inserted text,
// upward before it: from caret 8 upward the last aB at 6 becomes XYZ and the caret stays at 6,
// while replace-all upward ends at the first replaced match, here 0.
struct TReplaceCase {
    const char* name;
    std::string text;
    std::size_t caret;
    bool downward;
    std::string replacedOne; // "" when nothing replaced
    std::size_t caretOne;
    std::string replacedAll;
    std::size_t countAll;
    std::size_t caretAll;
};

// Replacing "ab" (case off) by "XYZ".
const std::vector<TReplaceCase> kReplaceCases = {
    {"down-from-start", "ab Ab aB", 0, true, "XYZ Ab aB", 3, "XYZ XYZ XYZ", 3, 11},
    {"down-from-middle", "ab Ab aB", 2, true, "ab XYZ aB", 6, "ab XYZ XYZ", 2, 10},
    {"down-at-end", "ab Ab aB", 8, true, "", 0, "", 0, 0},
    {"up-from-end", "ab Ab aB", 8, false, "ab Ab XYZ", 6, "XYZ XYZ XYZ", 3, 0},
    {"up-from-middle", "ab Ab aB", 5, false, "ab XYZ aB", 3, "XYZ XYZ aB", 2, 0},
    {"up-at-start", "ab Ab aB", 0, false, "", 0, "", 0, 0},
    {"adjacent-matches", "ababab", 0, true, "XYZabab", 3, "XYZXYZXYZ", 3, 9},
};

TEST(ReplaceTest, OneAndAll)
{
    for (const auto& c : kReplaceCases) {
        auto one = ReplaceOne(c.text, "ab", "XYZ", c.caret, false, c.downward);
        if (c.replacedOne.empty()) {
            EXPECT_FALSE(one) << c.name;
        } else {
            ASSERT_TRUE(one) << c.name;
            std::string t = c.text;
            ApplyEdit(t, *one);
            EXPECT_EQ(t, c.replacedOne) << c.name;
            EXPECT_EQ(one->SelEnd, c.caretOne) << c.name;
            // A single replacement leaves no selection, only a caret.
            EXPECT_EQ(one->SelStart, one->SelEnd) << c.name;
        }
        TReplaceAll all = ReplaceAll(c.text, "ab", "XYZ", c.caret, false, c.downward);
        // From caret 2 downward only the two matches from 3 on are replaced, which gives a count
        // of 2 and a caret at the end of the last one, 10.
        EXPECT_EQ(all.Count, c.countAll) << c.name;
        if (c.countAll) {
            std::string t = c.text;
            ApplyEdit(t, all.Edit);
            EXPECT_EQ(t, c.replacedAll) << c.name;
            EXPECT_EQ(all.Edit.SelEnd, c.caretAll) << c.name;
        }
    }
}

TEST(ReplaceTest, MatchCaseAndShrinkingReplacement)
{
    // With case on only the lower-case ab at 3 matches, and the empty replacement shrinks the text
    // by two bytes.
    TReplaceAll all = ReplaceAll("Ab ab AB", "ab", "", 0, true, true);
    ASSERT_EQ(all.Count, 1u);
    std::string t = "Ab ab AB";
    ApplyEdit(t, all.Edit);
    EXPECT_EQ(t, "Ab  AB");
    // The replacement contains the search text: no endless loop, no re-match.
    all = ReplaceAll("aa", "a", "aa", 0, false, true);
    // Both matches are found in the original text, so the inserted a's are never searched again.
    EXPECT_EQ(all.Count, 2u);
    t = "aa";
    ApplyEdit(t, all.Edit);
    EXPECT_EQ(t, "aaaa");
}

TEST(ReplaceTest, EditSpansOnlyFirstToLastMatch)
{
    // The edit covers 5 to 14, from the first match's start to the second match's end, so the text
    // around it is not rewritten.
    TReplaceAll all = ReplaceAll("head ab mid ab tail", "ab", "X", 0, false, true);
    EXPECT_EQ(all.Edit.Start, 5u);
    EXPECT_EQ(all.Edit.End, 14u);
    EXPECT_EQ(all.Edit.Text, "X mid X");
}

TEST(MessagesTest, Texts)
{
    EXPECT_EQ(NothingFoundMessage("abc"), "Nie ma nic takiego jak \"abc\"!");
    EXPECT_EQ(NothingReplacedMessage("a", "b"),
              "Nie ma nic takiego jak \"a\" wi\xEA" "c nie mog\xEA tego zamieni\xE6 na \"b\"!");
}

// Steps whose script bytes the search reads, counting the reads.
struct TSteps {
    std::vector<std::string> scripts;
    std::vector<int> reads;
    // at() throws on an index out of range, so reading a step that does not exist fails the test.
    std::string operator()(int i)
    {
        reads.push_back(i);
        return scripts.at(static_cast<std::size_t>(i));
    }
};

// Current is -1 when no step is selected. Step is where the search stopped: the step of the match,
// the last step searched when nothing was found, or -1 when no other step was searched at all.
struct TAcrossCase {
    const char* name;
    std::vector<std::string> scripts;
    int current;
    std::size_t caret;
    TFindFlags flags;
    TFindAcross::TKind kind;
    int step;
    std::size_t start;
};

// In "end-of-one-step-then-start-of-next" the caret 6 sits past step 0's only match, so the search
// goes on to step 1 from its start. Upward, step 0 is searched from its end, so "needle needle"
// yields the match at 7. With ffCurrentStepOnly the next step is never tried and Step stays -1.
const std::vector<TAcrossCase> kAcrossCases = {
    {"in-current-step", {"x needle", "needle"}, 0, 0, ffDownward, TFindAcross::InCurrentStep, 0, 2},
    {"end-of-one-step-then-start-of-next", {"needle", "needle x"}, 0, 6, ffDownward, TFindAcross::InOtherStep, 1, 0},
    {"skips-steps-without-match", {"a", "b", "c", "d needle"}, 0, 0, ffDownward, TFindAcross::InOtherStep, 3, 2},
    {"first-match-of-next-step", {"", "x needle needle"}, 0, 0, ffDownward, TFindAcross::InOtherStep, 1, 2},
    {"nowhere-ends-at-last-step", {"a", "b", "c"}, 0, 0, ffDownward, TFindAcross::NotFound, 2, 0},
    {"last-step-at-once", {"needle", "x"}, 1, 0, ffDownward, TFindAcross::NotFound, -1, 0},
    {"empty-project", {}, -1, 0, ffDownward, TFindAcross::NotFound, -1, 0},
    {"no-selection-starts-at-first", {"a needle", "needle"}, -1, 0, ffDownward, TFindAcross::InOtherStep, 0, 2},
    {"case-off-across", {"a", "NEEDLE"}, 0, 0, ffDownward, TFindAcross::InOtherStep, 1, 0},
    {"case-on-across", {"a", "NEEDLE"}, 0, 0, ffDownward | ffMatchCase, TFindAcross::NotFound, 1, 0},
    {"current-step-only", {"a", "needle"}, 0, 0, ffDownward | ffCurrentStepOnly, TFindAcross::NotFound, -1, 0},
    {"upward-previous-step-last-match", {"needle needle", "x"}, 1, 1, 0, TFindAcross::InOtherStep, 0, 7},
    {"upward-in-current", {"x", "needle x"}, 1, 8, 0, TFindAcross::InCurrentStep, 1, 0},
    {"upward-first-step-at-once", {"x", "needle"}, 0, 0, 0, TFindAcross::NotFound, -1, 0},
    {"upward-nowhere-ends-at-first", {"a", "b", "c"}, 2, 0, 0, TFindAcross::NotFound, 0, 0},
};

TEST(FindAcrossStepsTest, Cases)
{
    for (const auto& c : kAcrossCases) {
        TSteps steps{c.scripts, {}};
        std::string current = c.current >= 0 ? c.scripts[static_cast<std::size_t>(c.current)] : std::string();
        // std::ref makes the search call this TSteps object rather than a copy, so its reads list
        // is the one checked.
        TFindAcross r = FindAcrossSteps("needle", TSearchOptions::FromFlags(c.flags), c.current,
                                        static_cast<int>(c.scripts.size()), current, c.caret, std::ref(steps));
        EXPECT_EQ(r.Kind, c.kind) << c.name;
        EXPECT_EQ(r.Step, c.step) << c.name;
        if (c.kind != TFindAcross::NotFound) {
            EXPECT_EQ(r.Match.Start, c.start) << c.name;
        }
    }
}

TEST(FindAcrossStepsTest, ReadsOnlyTheStepsItPasses)
{
    TSteps steps{{"a", "b", "needle", "d", "e"}, {}};
    // Step 0 comes from the pane text and is not read. Steps 1 and 2 are read, and the search
    // stops at the match in step 2 without reading 3 or 4.
    TFindAcross r = FindAcrossSteps("needle", {}, 0, 5, "a", 0, std::ref(steps));
    EXPECT_EQ(r.Step, 2);
    EXPECT_EQ(steps.reads, (std::vector<int>{1, 2}));
}

TEST(FindAcrossStepsTest, CurrentStepUsesThePaneTextNotTheStoredOne)
{
    // The pane holds an unsaved change; the stored bytes are older.
    TSteps steps{{"old", "x"}, {}};
    // The stored script of step 0 lacks the word, so finding it in the current step with no read
    // shows that the pane text is searched.
    TFindAcross r = FindAcrossSteps("new", {}, 0, 2, "new", 0, std::ref(steps));
    EXPECT_EQ(r.Kind, TFindAcross::InCurrentStep);
    EXPECT_TRUE(steps.reads.empty());
}

} // namespace

namespace {

TEST(SearchStartTest, ARepeatedSearchPassesTheSelectedMatch)
{
    // "a foo foo": the first foo selected downward (caret after it) and upward (caret before it).
    const std::string text = "a foo foo";
    struct TCase {
        std::size_t anchor, caret;
        bool downward;
        std::size_t found;
    };
    const TCase cases[] = {
        {2, 5, true, 6},   // down after a down search
        {2, 5, false, npos}, // switched to up: nothing before the selected match
        {9, 6, false, 2},  // up after an up search
        {9, 6, true, npos},  // switched to down: nothing after the selected match
        {4, 4, true, 6},   // no selection: the caret itself
    };
    // SearchStart returns the end of the selection that lies in the search direction. For 2..5
    // downward it is 5, which finds foo at 6; upward it is 2, and no foo ends by 2.
    for (const TCase& c : cases) {
        auto m = FindInText(text, "foo", SearchStart(c.anchor, c.caret, c.downward), false, c.downward);
        EXPECT_EQ(m ? m->Start : npos, c.found) << c.anchor << "," << c.caret << "," << c.downward;
    }
}

TEST(ReplaceAllTest, CountsWhatLiesBehindTheCaretAndSaysSo)
{
    const std::string text = "foo x foo y";
    // Downward from the end nothing is replaced, but the two matches before the caret are counted
    // in Behind and reported in the message.
    TReplaceAll none = ReplaceAll(text, "FOO", "bar", text.size(), false, true);
    EXPECT_EQ(none.Count, 0u);
    EXPECT_EQ(none.Behind, 2u);
    EXPECT_EQ(ReplaceAllMessage(none, "FOO", "bar", true),
              "Nie ma nic takiego jak \"FOO\" od kursora do ko\xF1" "ca tekstu; przed kursorem wyst\xB9pie\xF1: 2.");
    TReplaceAll up = ReplaceAll(text, "foo", "bar", 0, true, false);
    EXPECT_EQ(ReplaceAllMessage(up, "foo", "bar", false),
              "Nie ma nic takiego jak \"foo\" od kursora do pocz\xB9tku tekstu; za kursorem wyst\xB9pie\xF1: 2.");
    // From caret 1 downward, the foo at 0 starts before the caret, so only the one at 6 is
    // replaced.
    TReplaceAll some = ReplaceAll(text, "foo", "bar", 1, true, true);
    EXPECT_EQ(some.Count, 1u);
    EXPECT_EQ(ReplaceAllMessage(some, "foo", "bar", true), "Zamieniono wyst\xB9pie\xF1: 1.");
    TReplaceAll nothing = ReplaceAll(text, "zzz", "bar", 0, true, true);
    // With no match anywhere, nothing lies behind the caret either, and the plain not-replaced
    // message is used.
    EXPECT_EQ(ReplaceAllMessage(nothing, "zzz", "bar", true), NothingReplacedMessage("zzz", "bar"));
}

} // namespace
