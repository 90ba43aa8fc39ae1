/*
 * Chooses, and tries to create, the folder the program writes its own files to. AppDataDir takes
 * the program folder when access reports it writable and searchable and IsInstalledProgramFolder
 * does not see an installed layout. Otherwise it falls back to a folder under XDG_STATE_HOME or
 * the home folder. WritableAppDataDir also tries to create the chosen folder, but ignores whether
 * that worked.
 */
#include "support/AppFolders.h"

#include "support/SystemTools.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace krk {

namespace {

// An empty folder becomes "/".
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// Uses HOME when set and non-empty, then the password entry of the real user, then /tmp.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

} // namespace

bool IsFolderWritable(const std::string& folder)
{
    // access tests with the real user ids. Search permission is required alongside write
    // permission, since entries in a folder cannot be reached without it.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsInstalledProgramFolder(const std::string& appDir)
{
    if (appDir.empty())
        return false;
    std::error_code ec;
    // weakly_canonical resolves links in the existing part of the path; on error the path is only
    // normalised as text.
    std::filesystem::path dir = std::filesystem::weakly_canonical(appDir, ec);
    if (ec)
        dir = std::filesystem::path(appDir).lexically_normal();
    // A trailing slash leaves an empty filename: "/usr/bin/" becomes "/usr/bin".
    if (!dir.has_filename())
        dir = dir.parent_path();
    static const char* const systemFolders[] = {"/bin",       "/sbin",           "/usr/bin",
                                                "/usr/sbin",  "/usr/local/bin",  "/usr/local/sbin",
                                                "/usr/games", "/usr/local/games"};
    for (const char* system : systemFolders)
        if (dir == system)
            return true;
    // Example: "/opt/k/bin" counts as installed when "/opt/k/share/krokownik" is a folder.
    return dir.filename() == "bin" && std::filesystem::is_directory(dir.parent_path() / "share" / "krokownik", ec);
}

namespace {

// XDG_STATE_HOME when it names a folder (an absolute path), else null.
const char* StateHome()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    return state && state[0] == '/' ? state : nullptr;
}

} // namespace

std::string FallbackAppDataDir()
{
    const char* state = StateHome();
    // Example: with HOME=/home/u and no usable XDG_STATE_HOME, the result is
    // "/home/u/.local/state/krokownik/".
    std::string base = state ? std::string(state) : WithSlash(HomeFolder()) + ".local/state";
    return WithSlash(base) + "krokownik/";
}

std::string AppDataDir(const std::string& appDir)
{
    if (IsFolderWritable(appDir) && !IsInstalledProgramFolder(appDir))
        return WithSlash(appDir);
    return FallbackAppDataDir();
}

bool MakeAppDataDir(const std::string& folder)
{
    // The fallback lives in the user's home; a home that does not exist
    // (HOME=/nonexistent of a service account) is not made up, not even by
    // root, who could.
    if (folder == FallbackAppDataDir() && !StateHome()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(HomeFolder(), ec))
            return false;
    }
    std::error_code ec;
    // Errors are ignored; the result depends only on whether the folder exists afterwards.
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

std::string WritableAppDataDir(const std::string& appDir)
{
    std::string folder = AppDataDir(appDir);
    MakeAppDataDir(folder);
    return folder;
}

std::string WritableAppDataDir()
{
    if (SystemTools)
        return WritableAppDataDir(SystemTools->AppDir);
    std::string exe = ProgramFilePath();
    auto slash = exe.find_last_of('/');
    // Uses the running program's folder, including its last slash, or "./" when its path has no
    // slash.
    return WritableAppDataDir(slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1));
}

} // namespace krk
