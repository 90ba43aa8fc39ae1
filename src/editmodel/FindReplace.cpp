/*
 * Finds a search text in one script or across the steps' scripts, and builds the edits and
 * messages for replace and replace all. A TSearcher prepares the search text once and is reused
 * for every scan in ReplaceAll and FindAcrossSteps. Search turns a start offset into a TMatch in
 * the chosen direction. Replace all gathers the matches on one side of the caret and folds them
 * into one TTextEdit that runs from the first match to the last.
 */
#include "editmodel/FindReplace.h"

#include "support/Messages.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace krk {

namespace {

// Holds UpperChar1250 for each byte, computed on the first call and shared by every searcher, so
// folding in the loops is a table lookup.
const std::array<unsigned char, 256>& FoldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<unsigned char>(UpperChar1250(static_cast<char>(c)));
        return t;
    }();
    return table;
}

// One search text, prepared once for any number of searches. Without match
// case it is Horspool over upper-cased bytes: a whole project's scripts (tens
// of MB) are scanned in a few tens of milliseconds.
class TSearcher {
public:
    // Folds the needle and builds the Horspool shifts from every byte but the last. The byte at
    // index i shifts by m - 1 - i, and later places overwrite earlier ones. Bytes not in the
    // needle shift by its whole length. For "ABCA" the shifts are A 3, B 2, C 1 and 4 for any
    // other byte.
    TSearcher(std::string_view what, bool matchCase) : what_(what), matchCase_(matchCase), fold_(FoldTable())
    {
        const std::size_t m = what.size();
        needle_.resize(m);
        for (std::size_t i = 0; i < m; ++i)
            needle_[i] = static_cast<char>(fold_[static_cast<unsigned char>(what[i])]);
        skip_.fill(m);
        for (std::size_t i = 0; i + 1 < m; ++i)
            skip_[static_cast<unsigned char>(needle_[i])] = m - 1 - i;
    }

    // The first match starting at or after from.
    std::size_t Next(std::string_view text, std::size_t from) const
    {
        const std::size_t m = what_.size();
        // from is checked first so that text.size() - from cannot wrap; an empty needle finds
        // nothing.
        if (m == 0 || from > text.size() || m > text.size() - from)
            return std::string_view::npos;
        if (matchCase_)
            return text.find(what_, from);
        const unsigned char last = static_cast<unsigned char>(needle_[m - 1]);
        const char* t = text.data();
        for (std::size_t at = from; at + m <= text.size();) {
            const unsigned char c = fold_[static_cast<unsigned char>(t[at + m - 1])];
            // Each window is judged by its folded last byte. When that byte equals the needle's
            // last byte it has already matched, so Equal compares only the first m - 1 bytes.
            if (c == last && Equal(t + at, m - 1))
                return at;
            at += skip_[c];
        }
        return std::string_view::npos;
    }

    // The last match ending at or before caret.
    std::size_t Prev(std::string_view text, std::size_t caret) const
    {
        const std::size_t m = what_.size();
        caret = std::min(caret, text.size());
        if (m == 0 || m > caret)
            return std::string_view::npos;
        if (matchCase_)
            return text.substr(0, caret).rfind(what_);
        // Tries starts from caret - m down to 0, so the first hit is the last match ending at or
        // before the caret. With caret 10 and m 3 it tries 7 down to 0.
        for (std::size_t i = caret - m + 1; i-- > 0;)
            if (Equal(text.data() + i, m))
                return i;
        return std::string_view::npos;
    }

private:
    bool Equal(const char* at, std::size_t count) const
    {
        for (std::size_t i = 0; i < count; ++i)
            if (fold_[static_cast<unsigned char>(at[i])] != static_cast<unsigned char>(needle_[i]))
                return false;
        return true;
    }

    std::string_view what_;
    bool matchCase_;
    const std::array<unsigned char, 256>& fold_;
    std::string needle_;
    std::array<std::size_t, 256> skip_{};
};

std::optional<TMatch> Search(const TSearcher& searcher, std::string_view text, std::size_t caret, std::size_t length,
                             bool downward)
{
    std::size_t at = downward ? searcher.Next(text, caret) : searcher.Prev(text, caret);
    if (at == std::string_view::npos)
        return std::nullopt;
    return TMatch{at, at + length};
}

} // namespace

std::optional<TMatch> FindInText(std::string_view text, std::string_view what, std::size_t caret, bool matchCase,
                                 bool downward)
{
    return Search(TSearcher(what, matchCase), text, caret, what.size(), downward);
}

void ApplyEdit(std::string& text, const TTextEdit& edit)
{
    text.replace(edit.Start, edit.End - edit.Start, edit.Text);
}

std::optional<TTextEdit> ReplaceOne(std::string_view text, std::string_view what, std::string_view with,
                                    std::size_t caret, bool matchCase, bool downward)
{
    auto m = FindInText(text, what, caret, matchCase, downward);
    if (!m)
        return std::nullopt;
    TTextEdit edit{m->Start, m->End, std::string(with), 0, 0, false};
    // Downward the caret lands after the inserted text, upward at its start. A match [5, 8)
    // replaced by "xy" leaves the caret at 7 downward or 5 upward.
    edit.SelStart = edit.SelEnd = downward ? m->Start + with.size() : m->Start;
    return edit;
}

TReplaceAll ReplaceAll(std::string_view text, std::string_view what, std::string_view with, std::size_t caret,
                       bool matchCase, bool downward)
{
    std::vector<TMatch> matches;
    const TSearcher searcher(what, matchCase);
    std::size_t from = caret;
    // Each search resumes at the previous match's end (upward: its start), so matches never
    // overlap. Upward they arrive last first and are reversed afterwards.
    while (auto m = Search(searcher, text, from, what.size(), downward)) {
        matches.push_back(*m);
        from = downward ? m->End : m->Start;
    }
    if (!downward)
        std::reverse(matches.begin(), matches.end());
    TReplaceAll result;
    if (matches.empty()) {
        // None on the searched side: every match in the text lies behind.
        for (std::size_t at = searcher.Next(text, 0); at != std::string_view::npos;
             at = searcher.Next(text, at + what.size()))
            ++result.Behind;
        return result;
    }
    result.Count = matches.size();
    TTextEdit& edit = result.Edit;
    edit.Start = matches.front().Start;
    edit.End = matches.back().End;
    edit.Text.reserve(edit.End - edit.Start + matches.size() * with.size());
    std::size_t copied = edit.Start;
    // Copies the bytes between matches and puts the replacement in place of each match. For
    // "a-b-a" with "a" replaced by "X", caret 0 and downward, the edit is [0, 5) with text "X-b-X"
    // and the caret ends at 5.
    for (const TMatch& m : matches) {
        edit.Text.append(text.substr(copied, m.Start - copied));
        edit.Text.append(with);
        copied = m.End;
    }
    edit.SelStart = edit.SelEnd = downward ? edit.Start + edit.Text.size() : edit.Start;
    return result;
}

std::size_t SearchStart(std::size_t anchor, std::size_t caret, bool downward)
{
    // For a selection [3, 7), a downward search starts at 7 and an upward one at 3, whichever end
    // the caret is at.
    return downward ? std::max(anchor, caret) : std::min(anchor, caret);
}

TFindAcross FindAcrossSteps(std::string_view what, const TSearchOptions& options, int currentStep, int stepCount,
                            std::string_view currentText, std::size_t caret,
                            const std::function<std::string(int step)>& scriptOf)
{
    // The selected step is searched in the pane's live text from the caret. The walk goes on to
    // other steps only when nothing is found there and the search is not limited to that step.
    const bool selected = currentStep >= 0 && currentStep < stepCount;
    if (selected) {
        if (auto m = FindInText(currentText, what, caret, options.MatchCase, options.Downward))
            return {TFindAcross::InCurrentStep, currentStep, *m};
        if (options.CurrentStepOnly)
            return {TFindAcross::NotFound, -1, {}};
    }
    const TSearcher searcher(what, options.MatchCase);
    const int step = options.Downward ? 1 : -1;
    // The walk starts beside the selected step, or without one at the first step (upward: the
    // last), and it never wraps. With the last of five steps selected and a downward search, first
    // is 5 and the result is NotFound with -1.
    int first = selected ? currentStep + step : (options.Downward ? 0 : stepCount - 1);
    if (first < 0 || first >= stepCount)
        return {TFindAcross::NotFound, -1, {}};
    int last = first;
    for (int s = first; s >= 0 && s < stepCount; s += step) {
        last = s;
        std::string text = scriptOf(s);
        std::size_t from = options.Downward ? 0 : text.size();
        if (auto m = Search(searcher, text, from, what.size(), options.Downward))
            return {TFindAcross::InOtherStep, s, *m};
    }
    // The walk ended at the last step searched: that step stays selected.
    return {TFindAcross::NotFound, last, {}};
}

std::string NothingFoundMessage(std::string_view what)
{
    return Message(TMessage::NothingFound, {what});
}

std::string NothingReplacedMessage(std::string_view what, std::string_view with)
{
    return Message(TMessage::NothingReplaced, {what, with});
}

std::string ReplaceAllMessage(const TReplaceAll& result, std::string_view what, std::string_view with,
                              bool downward)
{
    // A replaced count comes first. Otherwise Behind tells apart no match at all from matches that
    // lie only on the other side of the caret.
    if (result.Count > 0)
        return Message(TMessage::ReplacedCount, {std::to_string(result.Count)});
    if (result.Behind == 0)
        return NothingReplacedMessage(what, with);
    return Message(downward ? TMessage::NothingToCursorEnd : TMessage::NothingToCursorStart,
                   {what, std::to_string(result.Behind)});
}

} // namespace krk
