#include "app/Rehearsal.h"

#include "script/DatabaseNames.h"
#include "support/Text.h"

#include <chrono>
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
    bool loginKnown = false;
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
    const bool backslash = target.Path.find('\\') != std::string::npos || folder.find('\\') != std::string::npos;
    const char separator = backslash ? '\\' : '/';
    const std::size_t cut = target.Path.find_last_of(backslash ? "\\/" : "/");
    std::string dir = cut == std::string::npos ? std::string() : target.Path.substr(0, cut + 1);
    std::string file = cut == std::string::npos ? target.Path : target.Path.substr(cut + 1);
    if (!folder.empty())
        dir = folder.back() == separator ? folder : folder + separator;
    std::string extension;
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        extension = file.substr(dot);
        file.resize(dot);
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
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
    backup.Path = target.Remote ? (std::filesystem::temp_directory_path() /
                                   ("krokownik-proba-" + std::to_string(::getpid()) + ".fbk"))
                                      .string()
                                : target.Path + ".fbk";
    TFbServices services;
    auto start = std::chrono::steady_clock::now();
    services.Backup(database, backup.Path, login);
    copy.BackupSeconds = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    try {
        services.Restore(backup.Path, copy.Name, login);
    } catch (const std::exception&) {
        DropRehearsalCopy(copy.Name, login); // what a failed restore left
        throw;
    }
    copy.RestoreSeconds = SecondsSince(start);
    return copy;
}

std::string DropRehearsalCopy(const std::string& copy, const TFbLogin& login)
{
    try {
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
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace krk
