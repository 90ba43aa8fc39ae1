#pragma once
// What the command line and the configuration file decide about a run.

#include <cstdint>
#include <string>
#include <vector>

namespace krk {

struct TRunSettings {
    std::string ProjectFileName;
    std::string DatabaseName;
    std::int32_t StartIndex = 0;
    std::int32_t EndIndex = 0; // 0: the last step
    std::string StartName;
    std::string StopName;
    bool EditorUnlocked = false;
    bool LogSteps = false;
    bool LogStatements = false;
    bool Batch = false;
    bool Silent = false;
    // The step history in the database (/HISTORY, HISTORY=1); the project's
    // own property turns it on as well.
    bool History = false;
    // A skipped step changed since it was applied refuses the run.
    bool Strict = false;
    std::uint32_t HostWindow = 0;
    std::vector<std::string> Definitions; // NAME=VALUE, in order of arrival
    std::vector<std::string> Parameters;  // NAME=VALUE, in order of arrival
    // Password of the project archive's entries. Taken from the environment
    // variable KROKOWNIK_ARCHIVE_PASSWORD or the SETUP key ARCHIVEPASSWORD;
    // empty means the archive's default.
    std::string ArchivePassword;
    // The largest number of bytes a project entry may unpack to (a zip bomb
    // is refused, not read). Environment KROKOWNIK_MAX_ENTRY_SIZE or the
    // SETUP key MAXENTRYSIZE; 0 means the archive's default (256 MiB).
    std::uint64_t MaxEntrySize = 0;
    // The run goes to a copy of its database first (see TKrokownikMain::RehearseSteps).
    bool Rehearse = false;
    std::string RehearsalFolder; // where the copy goes; empty: beside the original
    bool KeepRehearsal = false;
    bool ThenRun = false; // after a rehearsal that ends with 0, the run on the original
    // Backups the editor keeps per project. Environment KROKOWNIK_BACKUPS
    // or the SETUP key BACKUPS; -1 means the archive's default (10).
    int BackupsKept = -1;
};

} // namespace krk
