#include "editmodel/FindReplace.h"

#include "support/Text.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace krk {

namespace {

struct TFoldHash {
    std::size_t operator()(char c) const { return static_cast<unsigned char>(UpperChar1250(c)); }
};
struct TFoldEqual {
    bool operator()(char a, char b) const { return UpperChar1250(a) == UpperChar1250(b); }
};

std::size_t FindForward(std::string_view text, std::string_view what, std::size_t from, bool matchCase)
{
    if (from > text.size() || what.size() > text.size() - from)
        return std::string_view::npos;
    if (matchCase)
        return text.find(what, from);
    // Horspool keeps a 20 MB scan of all steps well under the time of
    // showing one step.
    std::boyer_moore_horspool_searcher searcher(what.begin(), what.end(), TFoldHash(), TFoldEqual());
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

std::size_t FindBackward(std::string_view text, std::string_view what, std::size_t caret, bool matchCase)
{
    caret = std::min(caret, text.size());
    if (what.size() > caret)
        return std::string_view::npos;
    std::string_view head = text.substr(0, caret);
    if (matchCase)
        return head.rfind(what);
    const char first = UpperChar1250(what[0]);
    for (std::size_t i = caret - what.size() + 1; i-- > 0;) {
        if (UpperChar1250(head[i]) != first)
            continue;
        if (std::equal(what.begin(), what.end(), head.begin() + static_cast<std::ptrdiff_t>(i), TFoldEqual()))
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::optional<TMatch> FindInText(std::string_view text, std::string_view what, std::size_t caret, bool matchCase,
                                 bool downward)
{
    if (what.empty())
        return std::nullopt;
    std::size_t at = downward ? FindForward(text, what, caret, matchCase) : FindBackward(text, what, caret, matchCase);
    if (at == std::string_view::npos)
        return std::nullopt;
    return TMatch{at, at + what.size()};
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
    edit.SelStart = edit.SelEnd = downward ? m->Start + with.size() : m->Start;
    return edit;
}

TReplaceAll ReplaceAll(std::string_view text, std::string_view what, std::string_view with, std::size_t caret,
                       bool matchCase, bool downward)
{
    std::vector<TMatch> matches;
    std::size_t from = caret;
    while (auto m = FindInText(text, what, from, matchCase, downward)) {
        matches.push_back(*m);
        from = downward ? m->End : m->Start;
    }
    if (!downward)
        std::reverse(matches.begin(), matches.end());
    TReplaceAll result;
    if (matches.empty())
        return result;
    result.Count = matches.size();
    TTextEdit& edit = result.Edit;
    edit.Start = matches.front().Start;
    edit.End = matches.back().End;
    edit.Text.reserve(edit.End - edit.Start + matches.size() * with.size());
    std::size_t copied = edit.Start;
    for (const TMatch& m : matches) {
        edit.Text.append(text.substr(copied, m.Start - copied));
        edit.Text.append(with);
        copied = m.End;
    }
    edit.SelStart = edit.SelEnd = downward ? edit.Start + edit.Text.size() : edit.Start;
    return result;
}

TFindAcross FindAcrossSteps(std::string_view what, const TSearchOptions& options, int currentStep, int stepCount,
                            std::string_view currentText, std::size_t caret,
                            const std::function<std::string(int step)>& scriptOf)
{
    const bool selected = currentStep >= 0 && currentStep < stepCount;
    if (selected) {
        if (auto m = FindInText(currentText, what, caret, options.MatchCase, options.Downward))
            return {TFindAcross::InCurrentStep, currentStep, *m};
        if (options.CurrentStepOnly)
            return {TFindAcross::NotFound, -1, {}};
    }
    const int step = options.Downward ? 1 : -1;
    int first = selected ? currentStep + step : (options.Downward ? 0 : stepCount - 1);
    if (first < 0 || first >= stepCount)
        return {TFindAcross::NotFound, -1, {}};
    int last = first;
    for (int s = first; s >= 0 && s < stepCount; s += step) {
        last = s;
        std::string text = scriptOf(s);
        std::size_t from = options.Downward ? 0 : text.size();
        if (auto m = FindInText(text, what, from, options.MatchCase, options.Downward))
            return {TFindAcross::InOtherStep, s, *m};
    }
    // The walk ended at the last step searched: that step stays selected.
    return {TFindAcross::NotFound, last, {}};
}

std::string NothingFoundMessage(std::string_view what)
{
    return "Nie ma nic takiego jak \"" + std::string(what) + "\"!";
}

std::string NothingReplacedMessage(std::string_view what, std::string_view with)
{
    return "Nie ma nic takiego jak \"" + std::string(what) + "\" wi\xEA" "c nie mog\xEA tego zamieni\xE6 na \"" +
           std::string(with) + "\"!";
}

} // namespace krk
