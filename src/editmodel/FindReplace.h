#pragma once
// Find and replace over the script texts of the steps. Texts are the
// Windows-1250 bytes the archive and the script pane hold; positions are
// byte offsets, which are also the pane's character offsets (one byte, one
// character). Without match case the Windows-1250 case mapping applies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace krk {

// The find window's settings as one byte.
enum TFindFlag : std::uint8_t {
    ffDownward = 1,        // "W dół"; clear: "W górę"
    ffMatchCase = 2,       // "Rozróżniaj wielkość liter"
    ffInContent = 4,       // "W treści"; clear: "W nagłówkach"
    ffCurrentStepOnly = 8, // "Szukaj tylko w bieżącym kroku"
};
using TFindFlags = std::uint8_t;
// Downward, in the content, case not matched, not only the current step.
inline constexpr TFindFlags DefaultFindFlags = ffDownward | ffInContent;

struct TSearchOptions {
    bool MatchCase = false;
    bool Downward = true;
    bool CurrentStepOnly = false;

    static TSearchOptions FromFlags(TFindFlags flags)
    {
        return {(flags & ffMatchCase) != 0, (flags & ffDownward) != 0, (flags & ffCurrentStepOnly) != 0};
    }
};

struct TMatch {
    std::size_t Start = 0;
    std::size_t End = 0; // one past the match
};

// The next match of what in text from the caret: downward the first one
// starting at or after the caret, upward the last one ending at or before
// it. An empty search text matches nothing.
std::optional<TMatch> FindInText(std::string_view text, std::string_view what, std::size_t caret,
                                 bool matchCase, bool downward);

// One change of a text: bytes [Start, End) become Text. The caret and the
// selection afterwards are offsets in the changed text; an empty selection
// (SelStart == SelEnd) leaves only the caret, which is at SelEnd unless
// CaretAtStart.
struct TTextEdit {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::string Text;
    std::size_t SelStart = 0;
    std::size_t SelEnd = 0;
    bool CaretAtStart = false;
};

// Applies the edit to a text (the windows apply it to the pane instead).
void ApplyEdit(std::string& text, const TTextEdit& edit);

// Replace one: the next match from the caret in the search direction
// becomes the replacement; the caret ends after it (downward) or before it
// (upward). Nothing when there is no match.
std::optional<TTextEdit> ReplaceOne(std::string_view text, std::string_view what, std::string_view with,
                                    std::size_t caret, bool matchCase, bool downward);

struct TReplaceAll {
    TTextEdit Edit;         // one change from the first to the last match
    std::size_t Count = 0;  // replaced matches; 0 means no edit
    std::size_t Behind = 0; // matches on the other side of the caret, not replaced
};

// Replace all: every match from the caret to the end of the text (upward:
// to its start), as one change, so that the pane keeps it as one undo step.
TReplaceAll ReplaceAll(std::string_view text, std::string_view what, std::string_view with, std::size_t caret,
                       bool matchCase, bool downward);

// Where a search in a pane starts: after the selection downward, before it
// upward, so that a repeated search never finds the selected match again.
std::size_t SearchStart(std::size_t anchor, std::size_t caret, bool downward);

// Find across the steps: where the next match lies, looked up in the steps'
// script bytes without showing the steps in between.
struct TFindAcross {
    enum TKind {
        InCurrentStep, // Match in the pane's text
        InOtherStep,   // show Step; its first match from the start (end, upward) is Match
        NotFound,      // the message; Step is the step to leave selected (-1: keep)
    };
    TKind Kind = NotFound;
    int Step = -1;
    TMatch Match;
};

// currentText and caret: the selected step's pane (empty and 0 without a
// selected step). scriptOf(i): step i's script bytes as stored. The search
// goes on into the following steps (upward: the preceding ones) unless the
// options keep it in the current step.
TFindAcross FindAcrossSteps(std::string_view what, const TSearchOptions& options, int currentStep, int stepCount,
                            std::string_view currentText, std::size_t caret,
                            const std::function<std::string(int step)>& scriptOf);

// The messages of find and replace when nothing was found.
std::string NothingFoundMessage(std::string_view what);
std::string NothingReplacedMessage(std::string_view what, std::string_view with);
// What replace all did: how many were replaced, or that the matches lie
// only behind the caret, or nothing at all.
std::string ReplaceAllMessage(const TReplaceAll& result, std::string_view what, std::string_view with,
                              bool downward);

} // namespace krk
