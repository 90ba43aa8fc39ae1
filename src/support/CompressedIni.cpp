/*
 * Keeps ini text packed in a TOVStreams container under one entry, using a process-wide key, or
 * else as a plain TMemIniFile. TCompressedIni reads the entry's text when it is built and writes
 * it back in UpdateFile. RAduzOvudUvi chooses between the two types from the file's first three
 * bytes. It forwards reads and writes to that object until Release writes the file and drops it.
 */
#include "support/CompressedIni.h"

#include "support/OVStreams.h"
#include "support/Scrambler.h"
#include "support/Stream.h"

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace krk {

namespace {

std::mutex gKeyLock;
// The key lives in a function-local static, and every read or write of it goes through gKeyLock.
std::string& KeyStore()
{
    static std::string key = "Kalafiorowy";
    return key;
}

const char kIniEntry[] = "ini";

} // namespace

std::string CompressedIniKey()
{
    std::lock_guard<std::mutex> guard(gKeyLock);
    // Returns a copy, so a concurrent SetCompressedIniKey cannot change the value while the caller
    // uses it.
    return KeyStore();
}

void SetCompressedIniKey(const std::string& key)
{
    std::lock_guard<std::mutex> guard(gKeyLock);
    KeyStore() = key;
}

unsigned char CompressedIniMarker()
{
    // Scrambles a fixed text with the current key and keeps the first byte, so the expected marker
    // changes with the key.
    std::string start = "BZh91AY&";
    ScrambleBytes(start, CompressedIniKey());
    return static_cast<unsigned char>(start[0]);
}

bool HasCompressedIniHeader(const std::string& fileName)
{
    // A missing or unreadable file, or one shorter than three bytes, gives false.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[3];
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == 3 && head[0] == 'B' && head[1] == '*' && head[2] == CompressedIniMarker();
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext)
{
    auto slash = fileName.find_last_of('/');
    auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder name. "/a.b/c" gives "/a.b/c.CUS", and
    // "/a/x.ini" gives "/a/x.CUS".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

bool IsCompressedIni(const std::string& fileName)
{
    std::string custom = ChangeFileExt(fileName, ".CUS");
    // When a .CUS file exists beside the name, its header decides instead of the named file's.
    return HasCompressedIniHeader(FileExists(custom) ? custom : fileName);
}

TCompressedIni::TCompressedIni(std::string fileName)
{
    SetFileName(std::move(fileName));
    // With an empty or missing file name nothing is read, and the object starts with no sections.
    if (FileName().empty() || !FileExists(FileName()))
        return;
    TOVStreams container;
    container.Range = CompressedIniKey();
    container.LoadFromFile(FileName());
    TMemoryStream text;
    container.GetStream(kIniEntry, &text);
    SetText(text.Data());
}

TCompressedIni::~TCompressedIni()
{
    if (!updateOnDestroy_)
        return;
    // Errors are swallowed because a destructor must not throw.
    try {
        UpdateFile();
    } catch (...) {
    }
}

void TCompressedIni::UpdateFile()
{
    // With no sections nothing is written, so an empty object never replaces an existing file.
    if (Sections().empty())
        return;
    TOVStreams container;
    container.SetCompressBZIP(true);
    container.CompressPower = TOVCompressPower::cpMaximum;
    container.Hide = true;
    container.Range = CompressedIniKey();
    TMemoryStream text(GetText());
    container.AddStream(kIniEntry, &text);
    container.SaveToFile(FileName());
}

RAduzOvudUvi::RAduzOvudUvi(const std::string& fileName, bool defaultCompressed, bool load) : fileName_(fileName)
{
    compressed_ = defaultCompressed;
    if (load && FileExists(fileName))
        compressed_ = IsCompressedIni(fileName);
    // When load is false nothing is read, but SetFileName below still points the later write at
    // fileName.
    const std::string source = load ? fileName : std::string();
    if (compressed_) {
        auto ini = std::make_unique<TCompressedIni>(source);
        // Release writes the file itself; turning off the destructor's own write keeps it from
        // being written a second time.
        ini->SetUpdateOnDestroy(false);
        ini_ = std::move(ini);
    } else
        ini_ = std::make_unique<TMemIniFile>(source);
    ini_->SetFileName(fileName);
}

RAduzOvudUvi::~RAduzOvudUvi()
{
    try {
        Release();
    } catch (...) {
    }
}

// After Release, reads return their defaults, writes are dropped, and a second Release does
// nothing.
void RAduzOvudUvi::Release()
{
    if (!ini_)
        return;
    // Closed even when the write fails: a second attempt would fail alike.
    std::unique_ptr<TMemIniFile> ini = std::move(ini_);
    ini->UpdateFile();
}

std::int32_t RAduzOvudUvi::ReadInteger(const std::string& section, const std::string& name, std::int32_t def) const
{
    return ini_ ? ini_->ReadInteger(section, name, def) : def;
}

void RAduzOvudUvi::WriteInteger(const std::string& section, const std::string& name, std::int32_t value)
{
    if (ini_)
        ini_->WriteInteger(section, name, value);
}

bool RAduzOvudUvi::ReadBool(const std::string& section, const std::string& name, bool def) const
{
    return ini_ ? ini_->ReadBool(section, name, def) : def;
}

void RAduzOvudUvi::WriteBool(const std::string& section, const std::string& name, bool value)
{
    if (ini_)
        ini_->WriteBool(section, name, value);
}

std::string RAduzOvudUvi::ReadString(const std::string& section, const std::string& name, const std::string& def) const
{
    return ini_ ? ini_->ReadString(section, name, def) : def;
}

void RAduzOvudUvi::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    if (ini_)
        ini_->WriteString(section, name, value);
}

std::vector<std::string> RAduzOvudUvi::ReadSection(const std::string& section) const
{
    return ini_ ? ini_->ReadSection(section) : std::vector<std::string>{};
}

std::vector<std::string> RAduzOvudUvi::ReadSections() const
{
    return ini_ ? ini_->SectionNames() : std::vector<std::string>{};
}

} // namespace krk
