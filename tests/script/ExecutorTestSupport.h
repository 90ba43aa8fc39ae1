#pragma once
// A temporary folder per test for the embedded engine's database files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace krk::test {

class TTempFolder {
public:
    TTempFolder()
    {
        // The embedded engine needs a writable lock folder; ctest sets one,
        // a run by hand may not.
        if (!std::getenv("FIREBIRD_LOCK")) {
            const std::string lock = (std::filesystem::temp_directory_path() /
                                      ("krk-fblock-" + std::to_string(getuid()))).string();
            std::filesystem::create_directories(lock);
            setenv("FIREBIRD_LOCK", lock.c_str(), 0);
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "krk-script-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace krk::test
