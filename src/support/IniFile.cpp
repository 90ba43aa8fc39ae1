/*
 * Keeps an INI file as a list of sections, each an ordered list of lines; SetText parses text into
 * this model and GetText turns it back into text. Section and key names are matched without regard
 * to case, and the first match wins. A name repeated in the text becomes a second section or line
 * that reads and writes never reach, though GetText writes it out again. Writes change a line in
 * place or append at the end, so the file's order is kept. The constructor loads the file once,
 * and UpdateFile writes the whole model back.
 */
#include "support/IniFile.h"

#include "support/Stream.h"
#include "support/Text.h"

namespace krk {

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    // An empty name or a missing file leaves the model empty, and nothing is read later.
    if (!fileName_.empty() && FileExists(fileName_))
        SetText(ReadFileBytes(fileName_));
}

void TMemIniFile::SetText(const std::string& text)
{
    sections_.clear();
    Section* current = nullptr;
    std::size_t pos = 0;
    // The <= lets the last line be read when the text does not end in a line break, and setting
    // pos past the end stops the loop. Empty text runs once with an empty line.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view raw(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
        std::string line = Trim(raw);
        if (end == std::string::npos)
            pos = text.size() + 1;
        else
            pos = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;

        // Blank lines and lines starting with ';' are dropped, so GetText does not write them
        // back.
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // Each header starts a new section, even if the name has already appeared.
            sections_.push_back({Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
            current = &sections_.back();
            continue;
        }
        // Lines before the first section header are dropped.
        if (!current)
            continue;
        // The line is split at the first '=': "a = b=c" gives the name "a" and the value "b=c".
        auto eq = line.find('=');
        if (eq == std::string::npos)
            current->lines.push_back({std::string(), line, false});
        else
            current->lines.push_back({Trim(std::string_view(line).substr(0, eq)),
                                      Trim(std::string_view(line).substr(eq + 1)), true});
    }
}

std::string TMemIniFile::GetText() const
{
    std::string out;
    for (const auto& s : sections_) {
        // Sections are written with CR LF breaks and a blank line after each one; an empty model
        // gives empty text.
        out += "[" + s.name + "]\r\n";
        for (const auto& l : s.lines) {
            if (l.hasValue)
                out += l.name + "=" + l.value;
            else
                out += l.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) const
{
    for (const auto& s : sections_)
        if (SameText(s.name, name))
            return &s;
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name)
{
    // The non-const form reuses the const search.
    return const_cast<Section*>(static_cast<const TMemIniFile*>(this)->FindSection(name));
}

const TMemIniFile::Line* TMemIniFile::FindLine(const Section& s, const std::string& name)
{
    for (const auto& l : s.lines)
        if (l.hasValue && SameText(l.name, name))
            return &l;
    return nullptr;
}

std::vector<std::string> TMemIniFile::SectionNames() const
{
    std::vector<std::string> out;
    for (const auto& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> TMemIniFile::SectionKeys(const std::string& section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (l.hasValue)
                out.push_back(l.name);
    return out;
}

std::vector<std::string> TMemIniFile::SectionValues(const std::string& section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (l.hasValue)
                out.push_back(l.name + "=" + l.value);
    return out;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            out.push_back(l.hasValue ? l.name : std::string());
    return out;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(const std::string& section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            out.push_back(l.hasValue ? l.name + "=" + l.value : l.value);
    return out;
}

bool TMemIniFile::SectionExists(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& name) const
{
    const Section* s = FindSection(section);
    return s && FindLine(*s, name);
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) const
{
    const Section* s = FindSection(section);
    if (!s)
        return def;
    const Line* l = FindLine(*s, name);
    return l ? l->value : def;
}

std::int32_t TMemIniFile::ReadInteger(const std::string& section, const std::string& name, std::int32_t def) const
{
    // The value is read as text first, so a missing section or key hands the empty string to
    // StrToIntDef together with def.
    return StrToIntDef(ReadString(section, name, std::string()), def);
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& name, bool def) const
{
    // The default goes in as 1 or 0, and any nonzero number reads as true: "5" and "-1" are true,
    // "0" is false.
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value)
{
    Section* s = FindSection(section);
    if (!s) {
        // A new section is appended under the name as given, after every existing one.
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    // An existing key keeps its place and only its value changes; a new key goes to the end of the
    // section.
    if (auto* l = const_cast<Line*>(FindLine(*s, name)))
        l->value = value;
    else
        s->lines.push_back({name, value, true});
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& name, std::int32_t value)
{
    WriteString(section, name, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& name, bool value)
{
    // Booleans are stored as 1 and 0, the form ReadBool reads.
    WriteString(section, name, value ? "1" : "0");
}

void TMemIniFile::EraseSection(const std::string& section)
{
    // Removes every section of that name, duplicates included.
    std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& name)
{
    // Only the first section of that name is searched, but every matching key in it is removed.
    if (Section* s = FindSection(section))
        std::erase_if(s->lines, [&](const Line& l) { return l.hasValue && SameText(l.name, name); });
}

void TMemIniFile::UpdateFile()
{
    // Writes even when there are no sections, which gives an empty file.
    WriteFileAtomically(fileName_, GetText());
}

std::string IniFileText(const std::string& bytes)
{
    static const std::string kUtf8Mark = "\xEF\xBB\xBF";
    // compare on a shorter input compares only what is there, so a file under three bytes is
    // returned as it stands.
    if (bytes.compare(0, kUtf8Mark.size(), kUtf8Mark) != 0)
        return bytes;
    return Utf8ToCp1250(std::string_view(bytes).substr(kUtf8Mark.size()));
}

} // namespace krk
