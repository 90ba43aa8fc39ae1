/*
 * Plans and manages rehearsal copies of a Firebird database. PlanRehearsal reads each step's
 * script from the project store to find the database a step range works on and the login of the
 * first statement naming it, and it stops at the first step that names another database.
 * RehearsalCopyName builds a name from the original's name, the local time and the process id.
 * MakeRehearsalCopy backs up and restores under that name, timing each phase, and a scope guard
 * deletes the backup file. RemoveRehearsalLeftovers deletes files whose embedded process id
 * belongs to a process that no longer runs, and DropRehearsalCopy reports a failed drop as text.
 */
#include "app/Rehearsal.h"

#include "script/DatabaseNames.h"
#include "support/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace krk {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Deletes Path when it goes out of scope, on return or on a throw; an empty Path deletes nothing.
struct TRemoveFile {
    std::string Path;
    ~TRemoveFile()
    {
        if (!Path.empty())
            std::remove(Path.c_str());
    }
};

} // namespace

TRehearsalPlan PlanRehearsal(const TUpdateProject& project, TProjectStore& zip, const std::string& databaseName,
                             int first, int last)
{
    TRehearsalPlan plan;
    plan.Database = databaseName;
    // The login is taken once, from the first matching name, even when databaseName fixes
    // plan.Database.
    bool loginKnown = false;
    // Checking StepCount lets last run past the end; first greater than last gives an empty plan
    // with StopBefore at -1.
    for (int i = first; i <= last && i < project.StepCount(); ++i) {
        const TUpdateStep& step = project.Steps[static_cast<std::size_t>(i)];
        auto text = zip.ReadEntry(ScriptEntryName(step.Key));
        if (!text)
            continue; // the run stops on the missing entry itself
        for (const TNamedDatabase& named : NamedDatabases(SplitLines(*text))) {
            // /DATABASENAME replaces every name: the copy takes all of them.
            if (!databaseName.empty() || plan.Database.empty() || SameDatabase(named.Name, plan.Database)) {
                if (plan.Database.empty())
                    plan.Database = named.Name;
                if (!loginKnown) {
                    plan.Login = {named.User, named.Password};
                    loginKnown = true;
                }
                continue;
            }
            // The range to rehearse then ends at step i-1; a mismatch anywhere within step i stops
            // before the whole step.
            plan.StopBefore = i;
            plan.OtherDatabase = named.Name;
            return plan;
        }
    }
    return plan;
}

std::string RehearsalCopyName(const std::string& database, const std::string& folder)
{
    const TFbServiceTarget target = ServiceTargetOf(database);
    // A backslash in either the path or the folder switches to backslash separators, and then both
    // kinds split the path. For example, "/data/main.fdb" with no folder gives dir "/data/", file
    // "main" and extension ".fdb".
    const bool backslash = target.Path.find('\\') != std::string::npos || folder.find('\\') != std::string::npos;
    const char separator = backslash ? '\\' : '/';
    const std::size_t cut = target.Path.find_last_of(backslash ? "\\/" : "/");
    std::string dir = cut == std::string::npos ? std::string() : target.Path.substr(0, cut + 1);
    std::string file = cut == std::string::npos ? target.Path : target.Path.substr(cut + 1);
    if (!folder.empty())
        dir = folder.back() == separator ? folder : folder + separator;
    std::string extension;
    // The dot > 0 test keeps a name such as ".hidden" whole; a name without an extension gets
    // ".fdb".
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        extension = file.substr(dot);
        file.resize(dot);
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Seconds plus the process id keep the names of two concurrent runs apart.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return WithPath(target, dir + file + "-proba-" + stamp + "-" + std::to_string(::getpid()) +
                                (extension.empty() ? ".fdb" : extension));
}

TRehearsalCopy MakeRehearsalCopy(const std::string& database, const std::string& folder, const TFbLogin& login)
{
    TRehearsalCopy copy;
    copy.Name = RehearsalCopyName(database, folder);
    const TFbServiceTarget target = ServiceTargetOf(copy.Name);
    // A local copy's backup lies beside it; a server's comes to a local
    // temporary file.
    TRemoveFile backup;
    // A local backup's name is the copy's path plus ".fbk", which is the pairing
    // RemoveRehearsalLeftovers looks for.
    backup.Path = target.Remote ? (std::filesystem::temp_directory_path() /
                                   ("krokownik-proba-" + std::to_string(::getpid()) + ".fbk"))
                                      .string()
                                : target.Path + ".fbk";
    TFbServices services;
    auto start = std::chrono::steady_clock::now();
    // A failed backup throws before any copy exists; the guard still deletes whatever backup file
    // was written.
    services.Backup(database, backup.Path, login);
    copy.BackupSeconds = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    try {
        services.Restore(backup.Path, copy.Name, login);
    } catch (const std::exception&) {
        // The drop's error text is ignored here, so the restore's own exception is what
        // propagates.
        DropRehearsalCopy(copy.Name, login); // what a failed restore left
        throw;
    }
    copy.RestoreSeconds = SecondsSince(start);
    return copy;
}

namespace {

// The process id at the end of NAME-proba-DATE-TIME-PID.EXT[.fbk] (or of
// krokownik-proba-PID.fbk) when that process no longer runs; 0 otherwise.
long DeadOwner(const std::string& rest)
{
    // The cut at the first dot turns "...-4321.fdb.fbk" into "...-4321"; the digits after the last
    // dash are the process id.
    const std::string stem = rest.substr(0, rest.find('.'));
    const std::size_t dash = stem.rfind('-');
    const std::size_t from = dash == std::string::npos ? 0 : dash + 1;
    if (from >= stem.size() || stem.find_first_not_of("0123456789", from) != std::string::npos)
        return 0;
    const long pid = std::strtol(stem.c_str() + from, nullptr, 10);
    // Signal 0 only tests existence. Only ESRCH proves the process is gone; EPERM (another user's
    // live process) counts as alive, and so does this process.
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        return 0;
    return pid;
}

} // namespace

TLeftovers RemoveRehearsalLeftovers(const std::string& database, const std::string& folder)
{
    namespace fs = std::filesystem;
    TLeftovers found;
    auto remove = [&](const fs::path& path) {
        std::error_code ec;
        if (fs::remove(path, ec))
            found.Removed.push_back(path.string());
        else if (ec)
            found.NotRemoved.emplace_back(path.string(), ec.message());
    };
    // Errors land in ec instead of throwing; a missing or unreadable folder simply yields no
    // entries.
    std::error_code ec;
    // A server's backup comes to a local temporary file.
    const fs::path temp = fs::temp_directory_path(ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("krokownik-proba-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".fbk" &&
            DeadOwner(name.substr(std::strlen("krokownik-proba-"))) != 0)
            remove(entry.path());
    }
    const TFbServiceTarget target = ServiceTargetOf(database);
    // A server's folder is not reachable locally, so only the temporary folder is searched.
    if (target.Remote)
        return found;
    const fs::path original(target.Path);
    const fs::path dir = !folder.empty() ? fs::path(folder) : original.has_parent_path() ? original.parent_path() : ".";
    const std::string prefix = original.stem().string() + "-proba-";
    std::vector<fs::path> backups, copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || DeadOwner(name.substr(prefix.size())) == 0)
            continue;
        (entry.path().extension() == ".fbk" ? backups : copies).push_back(entry.path());
    }
    // A copy beside its backup was being restored; one alone is whole, and
    // looks like a copy kept on purpose: it is only named.
    for (const fs::path& copy : copies) {
        // A copy counts as cut short only when its backup has exactly the name MakeRehearsalCopy
        // gives it.
        if (std::find(backups.begin(), backups.end(), fs::path(copy.string() + ".fbk")) != backups.end())
            remove(copy);
        else
            found.Whole.push_back(copy.string());
    }
    // Each backup with a dead owner is deleted, whether or not it has a copy.
    for (const fs::path& backup : backups)
        remove(backup);
    return found;
}

std::string DropRehearsalCopy(const std::string& copy, const TFbLogin& login)
{
    try {
        // Any exception from the connect or the drop becomes the returned message.
        TFbConnection c;
        c.DatabaseName = copy;
        c.UserName = login.User;
        c.Password = login.Password;
        c.Connect();
        c.DropDatabase();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string SecondsText(double seconds)
{
    char text[32];
    // The value is rounded to one decimal, so 12.345 becomes "12.3".
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace krk
