#pragma once
// The rows of the problems panel without the window: the findings of the
// whole project's check, each with the key of its step, the shown step's
// live findings merged in by key, the step numbers and names kept to the
// list's order after moves and renames, and the question before a run of
// steps with errors.

#include "project/CheckFinding.h"
#include "project/UpdateProject.h"

#include <string>
#include <vector>

namespace krk {

struct TProblemRow {
    TCheckFinding Finding;
    std::string Key; // of the step; empty for the project as a whole
};

class TProblemRows {
public:
    const std::vector<TProblemRow>& Rows() const { return rows_; }
    int Errors() const;
    int Warnings() const { return static_cast<int>(rows_.size()) - Errors(); }

    // The findings of a whole check; each gets the key of its step.
    void SetAll(const std::vector<TCheckFinding>& findings, const TUpdateProject& project);
    // Replaces the rows of the step with this key by its live findings
    // (numbered as the step stands now), keeping the steps' order; false
    // when nothing changed, or the step is no longer in the project.
    bool SetStep(const std::string& key, const std::vector<TCheckFinding>& findings, const TUpdateProject& project);
    // The numbers and names of the rows from their keys: after a step was
    // moved, renamed or removed (its rows go). False when nothing changed.
    bool Renumber(const TUpdateProject& project);

    // The question before steps first..last (0-based) run, in Windows-1250;
    // empty when none of them has an error.
    std::string RunQuestion(int first, int last) const;

private:
    std::vector<TProblemRow> rows_;
};

} // namespace krk
