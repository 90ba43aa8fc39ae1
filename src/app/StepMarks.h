#pragma once
// The editor's step list marks: each step's state by the history of the
// database the project's properties name, and the text its tooltip shows.
// Only reads: a database without the history tables has no marks.

#include "app/StepHistory.h"

#include <map>
#include <string>

namespace krk {

class TProjectStore;

struct TStepMark {
    TStepState State = TStepState::Pending;
    std::string Tip; // Windows-1250
    bool operator==(const TStepMark&) const = default;
};

// The tooltip of a step by its last row ("Zastosowany <when> przez
// <user>@<host> (<version>)" and the like); empty for a pending step.
std::string StepMarkTip(const TStepStatus& status);

struct TStepMarks {
    std::map<std::string, TStepMark> ByKey; // pending steps have none
    std::string Error;                      // why the database could not be read
};

// Reads the marks of the project's steps from the database's history with
// the credentials the project's scripts give (see THistoryRecorder).
TStepMarks ReadStepMarks(const TUpdateProject& project, TProjectStore& zip, const std::string& databaseName);

} // namespace krk
