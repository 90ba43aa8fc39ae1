#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The embedded engine keeps its lock files here; it must exist.
    if (const char* lock = std::getenv("FIREBIRD_LOCK"); lock && *lock) {
        std::error_code ec;
        std::filesystem::create_directories(lock, ec);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
