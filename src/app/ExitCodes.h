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
};

} // namespace krk
