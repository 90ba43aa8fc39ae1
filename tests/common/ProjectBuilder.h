#pragma once
// Projects for tests, built through the archive as the editor would: steps
// with their scripts and descriptions, definitions, external files and the
// entries' password. Texts are written in UTF-8 and stored in Windows-1250.

#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace krk::test {

// A Windows-1250 text (what the program writes) from UTF-8 source text.
inline std::string W(std::string_view utf8)
{
    return Utf8ToCp1250(utf8);
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct TStepLayout {
    std::string Name;        // UTF-8
    std::string Script;      // UTF-8; "%FILEn%" stands for the key of external file n
    std::string Description = {}; // UTF-8
    bool WithScriptEntry = true;
};

struct TProjectLayout {
    std::vector<TStepLayout> Steps;
    std::vector<std::string> Definitions = {}; // NAME=1 or NAME=0, stored in the project
    std::vector<std::string> ExternalFiles = {}; // paths of files stored in the project
    std::string Password = {}; // of the entries; empty: the archive's default
    bool OlderProgram = false; // without the settings entry (and so without an identity)
};

class TBuilderHost : public TArchiveHost {
public:
    bool EditorMode() const override { return true; }
};

// Writes the project to path through the archive, as the editor would
// (texts in Windows-1250). work is a scratch folder for the temporary project.
inline void BuildProject(const std::string& path, const TProjectLayout& layout, const std::string& work)
{
    std::filesystem::create_directories(work);
    std::vector<std::string> keys;
    for (const auto& f : layout.ExternalFiles)
        keys.push_back(FileMd5Key(f));

    TUpdateProject project;
    TBuilderHost host;
    TProjectStore zip(project, host);
    zip.AppDir = work + "/";
    if (!layout.Password.empty())
        zip.Password = layout.Password;
    zip.NewProject();
    project.MergeDefinitions(layout.Definitions);
    static long long tick = 1700000000000LL;
    {
        TArchiveUpdate update(zip);
        for (const auto& s : layout.Steps) {
            std::string key = "P" + std::to_string(++tick);
            project.Steps.push_back(TUpdateStep{0, W(s.Name), key, {TCursor{}}});
            std::string script = s.Script;
            for (std::size_t i = 0; i < keys.size(); ++i)
                script = Replace(script, "%FILE" + std::to_string(i) + "%", keys[i]);
            if (s.WithScriptEntry)
                zip.WriteEntry(ScriptEntryName(key), W(script));
            if (!s.Description.empty())
                zip.WriteEntry(DescriptionEntryName(key), W(s.Description));
        }
        zip.SaveProject();
        if (layout.OlderProgram)
            zip.DeleteEntries(SettingsEntry);
        update.Commit();
    }
    for (const auto& f : layout.ExternalFiles)
        if (TExternalFiles(zip).Add(f).empty())
            throw std::runtime_error("external file not stored: " + f);
    zip.CloseArchive();
    std::filesystem::rename(zip.TemporaryProjectPath(), path);
}

} // namespace krk::test
