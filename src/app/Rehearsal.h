#pragma once
// The pieces of a rehearsal: which database a range of steps works on, the
// copy of it made with Firebird's own backup and restore, and the copy's
// end. TKrokownikMain runs the steps on the copy.

#include "project/ProjectStore.h"
#include "project/UpdateProject.h"
#include "script/FbServices.h"

#include <utility>
#include <string>
#include <vector>

namespace krk {

struct TRehearsalCopy {
    std::string Name; // the copy's database name (a server's prefix kept)
    double BackupSeconds = 0;
    double RestoreSeconds = 0;
};

struct TRehearsalPlan {
    std::string Database; // the database to copy; empty: the steps name none
    TFbLogin Login;       // of the first CONNECT or CREATE DATABASE naming it
    // The first step of the range that names another database (the
    // rehearsal stops before it), -1 when there is none, and that name.
    int StopBefore = -1;
    std::string OtherDatabase;
};

// How the last rehearsal went, step by step.
struct TRehearsalOutcome {
    int ExitCode = 0;
    int First = 0, Last = -1; // the range rehearsed
    int Completed = 0;        // steps that ran to their end on the copy, from First on
    int FailedStep = -1;      // the step the run on the copy stopped in
    int StopBefore = -1;      // see TRehearsalPlan
    std::string OtherDatabase;
    std::string Database;
    TRehearsalCopy Copy;
};

// databaseName is the run's /DATABASENAME (every statement's name is
// replaced by it); empty: the first name the steps' texts give.
TRehearsalPlan PlanRehearsal(const TUpdateProject& project, TProjectStore& zip, const std::string& databaseName,
                             int first, int last);

// The copy's name: beside the original (on its server), or in folder (a
// folder there), the original's name with "-proba-" and the time.
std::string RehearsalCopyName(const std::string& database, const std::string& folder);

// Backs the database up and restores it under the copy's name; the backup
// file is removed either way. Throws EDatabaseError.
TRehearsalCopy MakeRehearsalCopy(const std::string& database, const std::string& folder, const TFbLogin& login);

// What earlier rehearsals left when they were killed: backups and copies
// named after the database ("-proba-...-PID", beside it or in folder) and
// server backups in the temporary folder, whose process no longer runs.
// Backups and copies beside their backup (cut short in the restore) are
// removed; a copy without one is whole and may be kept on purpose: only
// named. For the log.
struct TLeftovers {
    std::vector<std::string> Removed;
    std::vector<std::pair<std::string, std::string>> NotRemoved; // name, reason
    std::vector<std::string> Whole;
};
TLeftovers RemoveRehearsalLeftovers(const std::string& database, const std::string& folder);

// Drops the copy; a failure is returned as text (empty: dropped).
std::string DropRehearsalCopy(const std::string& copy, const TFbLogin& login);

// "12.3" seconds, for the log.
std::string SecondsText(double seconds);

} // namespace krk
