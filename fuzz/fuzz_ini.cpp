// The INI reader on arbitrary text: parsing must never fail, and writing
// what was read and reading it again must give the same model.

#include "support/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    krk::TMemIniFile ini;
    ini.SetText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = ini.GetText();

    krk::TMemIniFile again;
    again.SetText(text);
    if (again.GetText() != text)
        std::abort();

    for (const auto& section : ini.SectionNames()) {
        for (const auto& name : ini.ReadSection(section)) {
            ini.ReadInteger(section, name, 0);
            ini.ReadBool(section, name, false);
        }
        ini.ReadSectionValues(section);
    }
    if (!ini.Sections().empty()) {
        const auto& first = ini.Sections().front();
        ini.WriteString(first.name, "klucz", "warto\x9C\xE6");
        if (ini.ReadString(first.name, "KLUCZ", "") != "warto\x9C\xE6")
            std::abort();
        ini.DeleteKey(first.name, "klucz");
        ini.EraseSection(first.name);
    }
    return 0;
}
