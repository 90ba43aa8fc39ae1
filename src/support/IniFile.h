#pragma once
// The in-memory INI model shared by the configuration file, the compressed
// INI files and the language files: sections in file order, each a list of
// lines that are either name=value or kept as they are.

#include <cstdint>
#include <string>
#include <vector>

namespace krk {

class TMemIniFile {
public:
    struct Line {
        std::string name;  // empty for a line without "="
        std::string value; // the whole line when it has no "="
        bool hasValue = false;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    TMemIniFile() = default;
    // Reads the file when it exists; a missing file gives an empty model.
    explicit TMemIniFile(std::string fileName);
    virtual ~TMemIniFile() = default;

    const std::string& FileName() const { return fileName_; }

    void SetText(const std::string& text);
    std::string GetText() const;

    std::vector<std::string> SectionNames() const;
    // Names of the name=value lines of a section, in order.
    std::vector<std::string> SectionKeys(const std::string& section) const;
    // The name=value lines of a section as "name=value" texts, in order.
    std::vector<std::string> SectionValues(const std::string& section) const;
    // Every line of a section: its name ("" for a line without "="), or the
    // whole line ("name=value", or the line as it is).
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& name) const;

    std::string ReadString(const std::string& section, const std::string& name, const std::string& def) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& name, std::int32_t def) const;
    bool ReadBool(const std::string& section, const std::string& name, bool def) const;

    void WriteString(const std::string& section, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& name, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& name, bool value);

    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& name);
    void Clear() { sections_.clear(); }

    // Writes the model to FileName (atomically).
    virtual void UpdateFile();

    const std::vector<Section>& Sections() const { return sections_; }

    // The file UpdateFile writes; nothing is read.
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

protected:

private:
    const Section* FindSection(const std::string& name) const;
    Section* FindSection(const std::string& name);
    static const Line* FindLine(const Section& s, const std::string& name);

    std::string fileName_;
    std::vector<Section> sections_;
};

// The text of an INI file as the reader takes it: a file that starts with
// the UTF-8 byte order mark loses the mark and is converted from UTF-8;
// any other file is Windows-1250 as it stands.
std::string IniFileText(const std::string& bytes);

} // namespace krk
