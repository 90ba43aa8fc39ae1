/*
 * Operations of the in-memory project model: finding a step's caret per pane, the window caption,
 * clearing, a fresh random identity, the version range drawn from "[a.b.c.d]" tags in step names,
 * merging run definitions, and renumbering. Changes the windows must see go through View when one
 * is set; with View null the model changes without telling anyone.
 */
#include "project/UpdateProject.h"

#include "support/Text.h"

#include <random>

namespace krk {

TCursor* TUpdateStep::FindCursor(std::int32_t paneId)
{
    for (auto& c : Cursors)
        if (c.PaneId == paneId)
            return &c;
    return nullptr;
}

TCursor& TUpdateStep::CursorForPane(std::int32_t paneId)
{
    if (TCursor* c = FindCursor(paneId))
        return *c;
    Cursors.push_back(TCursor{0, 0, paneId});
    return Cursors.back();
}

void TUpdateProject::SetProjectFileName(const std::string& name)
{
    FileName = name;
    UpdateCaption();
}

std::string TUpdateProject::Caption() const
{
    // The file name comes from the file system; the caption is shown text.
    return "Krokownik [" + LocaleToCp1250Lossy(FileName) + "] [Baza : " + DatabaseName + "]";
}

void TUpdateProject::UpdateCaption()
{
    if (View)
        View->ProjectCaptionChanged(Caption());
}

void TUpdateProject::ClearProject()
{
    Steps.clear();
    CurrentStep = -1;
    ConditionalDefinitions.clear();
    if (View)
        View->ProjectCleared();
}

// Each 32-bit draw gives eight digits, lowest nibble first, so four draws fill the 32: a draw of
// 0x1234ABCD adds "dcba4321".
std::string NewProjectIdentity()
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    while (id.size() < 32) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32 && id.size() < 32; shift += 4)
            id += digits[(bits >> shift) & 0x0F];
    }
    return id;
}

std::string ExtractVersionTag(const std::string& name)
{
    auto open = name.find('[');
    auto close = name.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return name.substr(open, close - open + 1);
}

TVersion ParseVersionTag(const std::string& tag)
{
    TVersion v{0, 0, 0, 0};
    std::string rest = tag;
    // Parts past the fourth have no place and are ignored.
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto dot = rest.find('.');
        std::string part = rest.substr(0, dot);
        std::erase(part, '[');
        std::erase(part, ']');
        v[i] = StrToIntDef(part, 0);
        if (dot == std::string::npos)
            break;
        rest.erase(0, dot + 1);
    }
    return v;
}

std::string VersionToText(const TVersion& v)
{
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

void TUpdateProject::ComputeVersionRange()
{
    // The minimum starts at the largest int32 in every place so the first tag always lowers it;
    // without any tag both ends read 0.0.0.0.
    MinVersion = {2147483647, 2147483647, 2147483647, 2147483647};
    MaxVersion = {0, 0, 0, 0};
    bool found = false;
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) {
        std::string tag = ExtractVersionTag(it->Name);
        if (tag.empty())
            continue;
        found = true;
        TVersion v = ParseVersionTag(tag);
        // Lexicographic on the four numbers, first difference decides.
        if (v < MinVersion)
            MinVersion = v;
        if (v > MaxVersion)
            MaxVersion = v;
    }
    if (!found)
        MinVersion = {0, 0, 0, 0};
}

int TUpdateProject::FindDefinition(const std::string& name) const
{
    for (std::size_t i = 0; i < ConditionalDefinitions.size(); ++i)
        if (SameText(ConditionalDefinitions[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

void TUpdateProject::MergeDefinitions(const std::vector<std::string>& definitions)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (const auto& entry : definitions) {
        std::string name = nameOf(entry);
        // The value the list holds for the name is that of its first entry.
        std::string value;
        for (const auto& other : definitions)
            if (SameText(nameOf(other), name)) {
                auto eq = other.find('=');
                value = eq == std::string::npos ? std::string() : other.substr(eq + 1);
                break;
            }
        // Only the exact text "1" switches a definition on; "Y", " 1" or a missing '=' all give 0.
        // With {"A=0","a=1"} both passes set A to 0.
        std::int32_t enabled = value == "1" ? 1 : 0;
        // A new name is appended with the spelling of its entry; a known one keeps its stored
        // spelling and only its value changes.
        int index = FindDefinition(name);
        if (index < 0)
            ConditionalDefinitions.push_back({name, enabled});
        else
            ConditionalDefinitions[static_cast<std::size_t>(index)].Enabled = enabled;
    }
}

void TUpdateProject::Renumber()
{
    for (std::size_t i = 0; i < Steps.size(); ++i)
        Steps[i].Number = static_cast<int>(i) + 1;
}

} // namespace krk
