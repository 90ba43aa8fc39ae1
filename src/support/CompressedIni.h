#pragma once
// INI files stored as scrambled bzip2 containers, and the front that opens
// an INI file in whichever of the two forms it is in.

#include "support/IniFile.h"

#include <memory>
#include <string>
#include <vector>

namespace krk {

// The key compressed INI files are scrambled with. It is a setting: the
// program may set another before the first such file is read. Default
// "Kalafiorowy".
std::string CompressedIniKey();
void SetCompressedIniKey(const std::string& key);
// Third byte of every compressed INI file under the current key: the first
// byte of the scrambled start of a 900k bzip2 stream.
unsigned char CompressedIniMarker();

// The file's first three bytes are "B", "*" and the marker.
bool HasCompressedIniHeader(const std::string& fileName);
// The recognition applied to the ".CUS" file of the same name when that
// exists, else to the file itself.
bool IsCompressedIni(const std::string& fileName);
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

class TCompressedIni : public TMemIniFile {
public:
    // Loads the file when it exists; throws ECorruptFile when it cannot be
    // read as a container.
    explicit TCompressedIni(std::string fileName);
    // Writes the file (errors are swallowed here; call UpdateFile to see them).
    ~TCompressedIni() override;

    // Nothing is written when there are no sections.
    void UpdateFile() override;
    void SetUpdateOnDestroy(bool on) { updateOnDestroy_ = on; }

    bool Compressed() const { return true; }
    bool Hidden() const { return true; }

private:
    bool updateOnDestroy_ = true;
};

class RAduzOvudUvi {
public:
    // load false: starts empty without reading the file (one that could not
    // be read); Release still writes to fileName.
    RAduzOvudUvi(const std::string& fileName, bool defaultCompressed, bool load = true);
    // Releases the file (write errors are swallowed; call Release to see them).
    ~RAduzOvudUvi();
    RAduzOvudUvi(const RAduzOvudUvi&) = delete;
    RAduzOvudUvi& operator=(const RAduzOvudUvi&) = delete;

    // Writes the file back (a plain one even when empty) and closes it.
    void Release();

    bool Compressed() const { return compressed_; }
    const std::string& FileName() const { return fileName_; }
    TMemIniFile& Ini() { return *ini_; }

    std::int32_t ReadInteger(const std::string& section, const std::string& name, std::int32_t def) const;
    void WriteInteger(const std::string& section, const std::string& name, std::int32_t value);
    bool ReadBool(const std::string& section, const std::string& name, bool def) const;
    void WriteBool(const std::string& section, const std::string& name, bool value);
    std::string ReadString(const std::string& section, const std::string& name, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& name, const std::string& value);
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;

private:
    std::string fileName_;
    bool compressed_ = false;
    std::unique_ptr<TMemIniFile> ini_;
};

} // namespace krk
