#pragma once
// The embedded engine needs a writable lock folder, in the test process and
// in the programs it starts. ctest names one; a run by hand may not, and
// then every test program of this user shares one under the temporary folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace krk::test {

inline void EnsureFirebirdLock()
{
    std::error_code ec;
    if (const char* lock = std::getenv("FIREBIRD_LOCK"); lock && *lock) {
        std::filesystem::create_directories(lock, ec);
        return;
    }
    const auto lock = std::filesystem::temp_directory_path() / ("krk-fblock-" + std::to_string(::getuid()));
    std::filesystem::create_directories(lock, ec);
    ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
}

} // namespace krk::test
