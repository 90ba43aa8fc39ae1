#include "support/AppFolders.h"

#include "support/SystemTools.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace krk {

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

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
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string FallbackAppDataDir()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base = state && state[0] == '/' ? std::string(state) : WithSlash(HomeFolder()) + ".local/state";
    return WithSlash(base) + "krokownik/";
}

std::string WritableAppDataDir(const std::string& appDir)
{
    if (IsFolderWritable(appDir))
        return WithSlash(appDir);
    std::string fallback = FallbackAppDataDir();
    std::error_code ec;
    std::filesystem::create_directories(fallback, ec);
    return fallback;
}

std::string WritableAppDataDir()
{
    if (SystemTools)
        return WritableAppDataDir(SystemTools->AppDir);
    std::string exe = ProgramFilePath();
    auto slash = exe.find_last_of('/');
    return WritableAppDataDir(slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1));
}

} // namespace krk
