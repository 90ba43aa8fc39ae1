#pragma once
// Exit codes of the program; installers read them.

namespace krk {

enum TExitCode : int {
    ecSuccess = 0,
    ecAborted = 1,
    ecParseError = 2,
    ecExecuteError = 3,
    ecApplicationError = 4,
    ecInvalidStartStep = 5,
    ecInvalidEndStep = 6,
    ecProjectMissing = 7,
    ecNothingRun = 8,
    ecExternalFileMissing = 9,
    ecConfigurationMissing = 10,
    // Another run holds the database's step history lock.
    ecHistoryLocked = 11,
    // The step history disagrees with the project: AUTO cannot choose a
    // start, or a skipped step changed since it was applied (/STRICT).
    ecHistoryMismatch = 12,
    // A rehearsal reached a step that connects to a database it did not copy.
    ecRehearsalStopped = 13,
    // The step history the run asked for cannot be read or written (the
    // database cannot be opened, no rights on the history, a read-only
    // database), or a step was applied but its row could not be completed.
    ecHistoryUnavailable = 14,
    // AUTO on a database that holds objects of its own but no history of
    // the project: its state has to be recorded first (baseline).
    ecNoHistory = 15,
};

} // namespace krk
