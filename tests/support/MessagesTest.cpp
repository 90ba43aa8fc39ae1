#include "support/Messages.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace krk;

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KROKOWNIK_SOURCE_DIR;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The enumerators of TMessage in their order, as the header spells them.
std::vector<std::string> MessageNames()
{
    const std::string header = ReadFile(kSource / "src/support/Messages.h");
    const std::size_t open = header.find('{', header.find("enum class TMessage"));
    const std::size_t close = header.find("\n    Count", open);
    std::vector<std::string> names;
    std::istringstream body(header.substr(open + 1, close - open - 1));
    for (std::string line; std::getline(body, line);) {
        line = line.substr(0, line.find("//"));
        const std::size_t first = line.find_first_not_of(" \t");
        const std::size_t comma = line.find(',');
        if (first != std::string::npos && comma != std::string::npos)
            names.push_back(line.substr(first, comma - first));
    }
    return names;
}

std::set<int> Placeholders(std::string_view text)
{
    std::set<int> numbers;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            numbers.insert(text[i + 1] - '0');
    return numbers;
}

// The number of values in the braces that open at text[at], or -1 when
// they do not close.
int ValueCount(const std::string& text, std::size_t at)
{
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
            any = true;
            continue;
        }
        if (c == '{' || c == '(' || c == '[') {
            ++depth;
            if (depth > 1)
                any = true;
        } else if (c == '}' || c == ')' || c == ']') {
            if (--depth == 0)
                return any ? commas + 1 : 0;
        } else if (c == ',' && depth == 1) {
            ++commas;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            any = true;
        }
    }
    return -1;
}

TEST(Messages, EveryTextIsWrittenInWindows1250)
{
    for (int i = 0; i < static_cast<int>(TMessage::Count); ++i) {
        const auto id = static_cast<TMessage>(i);
        SCOPED_TRACE(std::string(MessageUtf8(id)));
        // A character the code page lacks would come back as something else.
        EXPECT_EQ(Cp1250ToUtf8(Message(id)), MessageUtf8(id));
        EXPECT_EQ(Cp1250ToUtf8(Utf8ToCp1250(MessageEnglish(id, {}))), MessageEnglish(id, {}));
    }
}

TEST(Messages, PlaceholdersRunFromOneWithoutGapsAndBothFormsTakeTheSame)
{
    for (int i = 0; i < static_cast<int>(TMessage::Count); ++i) {
        const auto id = static_cast<TMessage>(i);
        SCOPED_TRACE(std::string(MessageUtf8(id)));
        const std::set<int> used = Placeholders(MessageUtf8(id));
        if (!used.empty()) {
            EXPECT_EQ(*used.begin(), 1);
            EXPECT_EQ(static_cast<std::size_t>(*used.rbegin()), used.size()) << "a value given would be dropped";
        }
        EXPECT_EQ(Placeholders(MessageEnglish(id, {})), used);
    }
}

// Every entry is used somewhere, and where the code names it with its
// values, it gives as many as the text has placeholders: a value missing
// leaves "%N" on the screen, one too many is lost.
TEST(Messages, EveryEntryIsUsedWithAValueForEachPlaceholder)
{
    const std::vector<std::string> names = MessageNames();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(TMessage::Count)) << "the header was not read as expected";
    std::map<std::string, int> uses;
    for (const char* folder : {"src", "tools"})
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h")
                continue;
            if (path.filename() == "Messages.cpp" || path.filename() == "Messages.h")
                continue;
            const std::string text = ReadFile(path);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string needle = "TMessage::" + names[i];
                for (std::size_t at = text.find(needle); at != std::string::npos;
                     at = text.find(needle, at + needle.size())) {
                    const std::size_t end = at + needle.size();
                    if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                        continue;
                    ++uses[names[i]];
                    std::size_t next = text.find_first_not_of(" \t\r\n", end);
                    if (next == std::string::npos || text[next] != ',')
                        continue; // alone, or chosen among others: the values come elsewhere
                    next = text.find_first_not_of(" \t\r\n", next + 1);
                    if (next == std::string::npos || text[next] != '{')
                        continue;
                    const auto id = static_cast<TMessage>(i);
                    SCOPED_TRACE(path.string() + ": " + names[i]);
                    EXPECT_EQ(ValueCount(text, next), static_cast<int>(Placeholders(MessageUtf8(id)).size()));
                }
            }
        }
    for (const std::string& name : names)
        EXPECT_GT(uses[name], 0) << name << " is not used";
}

TEST(Messages, ValuesGoInAsTheyStand)
{
    // A value that looks like a parameter is not filled in again, and a
    // parameter used twice gets the same value.
    EXPECT_EQ(Message(TMessage::DefinitionWithoutValue, {"a%2b", "A%1B"}),
              "Ostrze\xBF" "enie: /DEFINE a%2b bez \"=\": definicja A%1B jest wy\xB3\xB9" "czona (w\xB3\xB9" "cza j\xB9 A%1B=1)");
    // Windows-1250 values and line ends pass byte for byte.
    EXPECT_EQ(Message(TMessage::RehearsalCopyFailed, {"C:\\B\xB9" "za.fdb", "I/O error\r\n"}),
              "Pr\xF3" "ba: nie mo\xBF" "na skopiowa\xE6 bazy danych C:\\B\xB9" "za.fdb\r\nI/O error\r\n");
    // A parameter without a value stays as written.
    EXPECT_EQ(Message(TMessage::RunAborted, {}), "Aktualizacja przerwana. Wykonano krok\xF3w: %1.");
    // Each form of a finding gets the values in its own encoding.
    EXPECT_EQ(MessageUtf8(TMessage::FindingKeyRepeated, {"Żółw", "3"}), "klucz Żółw jest też kluczem kroku 3");
    EXPECT_EQ(MessageEnglish(TMessage::FindingKeyRepeated, {"Żółw", "3"}), "the key Żółw is also the key of step 3");
    EXPECT_EQ(MessageEnglish(TMessage::RunAborted, {"2"}), "Aktualizacja przerwana. Wykonano kroków: 2.");
}

} // namespace
