#pragma once
// A host that records what the archive reports, and small readers that look
// at a project file without libzip. Temporary folders and the Info-ZIP
// helpers are shared with the other tests (tests/common).

#include "common/Shell.h"
#include "common/TempFolder.h"
#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Stream.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace krk::test {

class TTestHost : public TArchiveHost {
public:
    explicit TTestHost(bool editor = true) : Editor(editor) {}
    bool EditorMode() const override { return Editor; }
    void ArchiveProgress(const std::string& statusText) override { Progress.push_back(statusText); }

    bool Editor;
    std::vector<std::string> Progress;
    // Records the boxes the editor logic shows and answers them.
    TQuietUi Ui;
};

inline std::string Cp(const char* utf8)
{
    return Utf8ToCp1250(utf8);
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct TRawEntry {
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint32_t Crc = 0;
    std::uint64_t CompressedSize = 0;
    std::string Data; // the stored bytes: encryption header and compressed data
};

inline std::uint32_t Le(const std::string& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The entries as stored, read through the central directory. Lets a test
// see whether an entry's bytes were rewritten (the encryption header is
// random, so a rewritten entry never has the same bytes).
inline std::map<std::string, TRawEntry> RawEntries(const std::string& path)
{
    std::string b = ReadFileBytes(path);
    std::map<std::string, TRawEntry> out;
    std::size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos)
        return out;
    std::size_t count = Le(b, eocd + 10, 2);
    std::size_t at = Le(b, eocd + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t nameLen = Le(b, at + 28, 2), extraLen = Le(b, at + 30, 2), commentLen = Le(b, at + 32, 2);
        std::string name = b.substr(at + 46, nameLen);
        TRawEntry e;
        e.Flags = static_cast<std::uint16_t>(Le(b, at + 8, 2));
        e.Method = static_cast<std::uint16_t>(Le(b, at + 10, 2));
        e.Crc = Le(b, at + 16, 4);
        e.CompressedSize = Le(b, at + 20, 4);
        std::size_t local = Le(b, at + 42, 4);
        std::size_t data = local + 30 + Le(b, local + 26, 2) + Le(b, local + 28, 2);
        e.Data = b.substr(data, e.CompressedSize);
        out[name] = e;
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

// A project opened in editor mode in a temporary folder, the files to add
// to it, and how many entries of a name its file holds.
class TExternalFilesFixture : public ::testing::Test {
protected:
    TExternalFilesFixture()
    {
        archive.AppDir = dir.Path();
        archive.OpenProject(dir / "p.upr");
    }

    std::string File(const std::string& name, const std::string& content)
    {
        std::string path = dir / name;
        WriteBytes(path, content);
        return path;
    }

    int EntriesNamed(const std::string& name)
    {
        int n = 0;
        for (const auto& [entry, raw] : RawEntries(dir / "p.upr"))
            n += entry == name;
        return n;
    }

    TTempFolder dir{"krk-archive"};
    TUpdateProject project;
    TTestHost host;
    TProjectStore archive{project, host};
    TExternalFiles files{archive};
};

} // namespace krk::test
