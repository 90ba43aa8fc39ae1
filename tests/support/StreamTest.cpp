/*
 * Tests TMemoryStream and the file helpers. Writing past the end pads the gap with zero bytes, a
 * read returns only what is left, and seeking before the start or a short ReadBuffer throws.
 * WriteFileAtomically replaces a file, keeps its mode and leaves nothing else behind.
 */
#include "support/Stream.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace krk;
namespace fs = std::filesystem;

TEST(MemoryStream, ReadsWritesAndSeeks)
{
    TMemoryStream s;
    s.WriteBytes("hello");
    s.SetPosition(1);
    s.WriteBytes("EL");
    EXPECT_EQ(s.Data(), "hELlo");
    s.SetPosition(8);
    s.WriteBytes("!");
    // Position 8 is three past the 5-byte end, so bytes 5 to 7 are filled with zeros and '!' lands
    // at index 8, giving 9 bytes.
    EXPECT_EQ(s.Data(), std::string("hELlo\0\0\0!", 9));
    s.SetPosition(3);
    char buf[10];
    // From position 3 of the 9 bytes only 6 remain, so Read returns 6 of the 10 asked for.
    EXPECT_EQ(s.Read(buf, sizeof buf), 6u);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::Begin), EStreamError);
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBuffer(buf, 10), EReadError);
}

TEST(AtomicWrite, ReplacesTheFileAndKeepsItsMode)
{
    fs::path dir = fs::temp_directory_path() / ("krk-stream-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "a.txt").string();
    WriteFileAtomically(path, "one");
    ::chmod(path.c_str(), 0600);
    WriteFileAtomically(path, "two");
    EXPECT_EQ(ReadFileBytes(path), "two");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // The folder "no" does not exist, so the write fails with EStreamError.
    EXPECT_THROW(WriteFileAtomically((dir / "no" / "such").string(), "x"), EStreamError);
    EXPECT_THROW(ReadFileBytes((dir / "missing").string()), EFOpenError);
    fs::remove_all(dir);
}
