/*
 * Keeps the problems panel's rows as findings paired with their step's key, in step order with the
 * project's own findings last. SetAll fills the rows from a whole check. SetStep swaps in one
 * step's live findings at its place in the list. Renumber rewrites step numbers and names from the
 * keys after the list changes, then re-sorts. Positions come from a linear search of the project's
 * steps by key, and a finding's step number is its position plus one.
 */
#include "editmodel/ProblemRows.h"

#include "support/Messages.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace krk {

namespace {

// The 0-based position of the step with this key, -1 when none has it.
int PositionOf(const TUpdateProject& project, const std::string& key)
{
    // An empty key marks a project-wide row and never matches a step.
    if (key.empty())
        return -1;
    const auto& steps = project.Steps;
    const auto step = std::find_if(steps.begin(), steps.end(), [&](const TUpdateStep& s) { return s.Key == key; });
    return step == steps.end() ? -1 : static_cast<int>(step - steps.begin());
}

bool Same(const TCheckFinding& a, const TCheckFinding& b)
{
    return a.Step == b.Step && a.StepName == b.StepName && a.Line == b.Line && a.Error == b.Error &&
           a.Text == b.Text;
}

// Steps in their order, the project's own findings last.
bool Before(const TProblemRow& a, const TProblemRow& b)
{
    // Step 0 is a finding of the project itself and sorts as the largest number. Because the sort
    // is stable, the rows of one step keep their order.
    const int x = a.Finding.Step == 0 ? std::numeric_limits<int>::max() : a.Finding.Step;
    const int y = b.Finding.Step == 0 ? std::numeric_limits<int>::max() : b.Finding.Step;
    return x < y;
}

} // namespace

int TProblemRows::Errors() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const TProblemRow& r) { return r.Finding.Error; }));
}

void TProblemRows::SetAll(const std::vector<TCheckFinding>& findings, const TUpdateProject& project)
{
    rows_.clear();
    for (const TCheckFinding& f : findings) {
        const bool inStep = f.Step >= 1 && f.Step <= project.StepCount();
        // Finding steps are 1-based. A step number outside the project gets an empty key, so
        // Renumber keeps that row like a project-wide one.
        rows_.push_back({f, inStep ? project.Steps[static_cast<std::size_t>(f.Step - 1)].Key : std::string()});
    }
}

bool TProblemRows::SetStep(const std::string& key, const std::vector<TCheckFinding>& findings,
                           const TUpdateProject& project)
{
    const int position = PositionOf(project, key);
    if (position < 0)
        return false;
    const TUpdateStep& step = project.Steps[static_cast<std::size_t>(position)];
    std::vector<TProblemRow> rows;
    for (TCheckFinding f : findings) {
        f.Step = position + 1;
        f.StepName = step.Name;
        rows.push_back({std::move(f), key});
    }
    // Gathers the step's current rows in list order to compare them one by one with the new ones.
    // Any difference in count, order or fields counts as a change.
    std::vector<const TProblemRow*> old;
    for (const TProblemRow& r : rows_)
        if (r.Key == key)
            old.push_back(&r);
    // While typing the findings mostly stay as they were.
    if (old.size() == rows.size() &&
        std::equal(old.begin(), old.end(), rows.begin(),
                   [](const TProblemRow* a, const TProblemRow& b) { return Same(a->Finding, b.Finding); }))
        return false;
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const TProblemRow& r) { return r.Key == key; }),
                rows_.end());
    // Inserts before the first row of a later step or of the project. This puts the step in its
    // place only while rows_ is in step order, as Renumber's sort leaves it.
    const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const TProblemRow& r) {
        return r.Finding.Step == 0 || r.Finding.Step > position + 1;
    });
    rows_.insert(at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return true;
}

bool TProblemRows::Renumber(const TUpdateProject& project)
{
    bool changed = false;
    std::vector<TProblemRow> rows;
    for (TProblemRow& r : rows_) {
        if (r.Key.empty()) {
            rows.push_back(std::move(r));
            continue;
        }
        // A key that is no longer in the project means the step was removed. Its rows are dropped,
        // and that counts as a change.
        const int position = PositionOf(project, r.Key);
        if (position < 0) {
            changed = true;
            continue;
        }
        const std::string& name = project.Steps[static_cast<std::size_t>(position)].Name;
        if (r.Finding.Step != position + 1 || r.Finding.StepName != name) {
            r.Finding.Step = position + 1;
            r.Finding.StepName = name;
            changed = true;
        }
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), Before);
    rows_ = std::move(rows);
    return changed;
}

std::string TProblemRows::RunQuestion(int first, int last) const
{
    int errors = 0, steps = 0, lastStep = 0;
    const TCheckFinding* firstError = nullptr;
    for (const TProblemRow& row : rows_) {
        const TCheckFinding& f = row.Finding;
        // first and last are 0-based while finding steps are 1-based. Warnings and steps outside
        // the range are passed over.
        if (!f.Error || f.Step < first + 1 || f.Step > last + 1)
            continue;
        ++errors;
        // Steps are counted as changes of step number between errors, so each step is counted once
        // as long as its rows sit together. Errors in steps 3, 3 and 5 give 3 errors in 2 steps.
        if (f.Step != lastStep)
            ++steps;
        lastStep = f.Step;
        if (!firstError)
            firstError = &f;
    }
    if (!firstError)
        return {};
    const std::string line = std::to_string(firstError->Line);
    const bool atLine = firstError->Line > 0;
    std::string question;
    if (steps == 1)
        question = atLine ? Message(TMessage::ErrorsInStepAtLine, {firstError->StepName, std::to_string(errors), line})
                          : Message(TMessage::ErrorsInStep, {firstError->StepName, std::to_string(errors)});
    else
        question = atLine ? Message(TMessage::ErrorsInStepsAtLine,
                                    {std::to_string(errors), std::to_string(steps), firstError->StepName, line})
                          : Message(TMessage::ErrorsInSteps,
                                    {std::to_string(errors), std::to_string(steps), firstError->StepName});
    return question + "\r\n" + Message(TMessage::RunDespiteErrors);
}

} // namespace krk
