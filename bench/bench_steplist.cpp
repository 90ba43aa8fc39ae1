// Adding a step to a project of 2,000 steps, until its script entry is in
// the archive, against the archive's own save of one step's script in the
// same project, measured in the same run.

#include "BenchTiming.h"
#include "editmodel/StepListModel.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using krk::bench::Clock;
using krk::bench::Median;
using krk::bench::Ms;

class THost : public krk::TArchiveHost {
public:
    // Always answers true to the archive's editor-mode query.
    bool EditorMode() const override { return true; }
};

// The window's panes as plain strings.
class TPanes : public krk::TStepEditorView {
public:
    // Each pane's text and modified flag are indexed by the pane's integer value, in three slots.
    // Every other view call does nothing, so only model and archive work is timed.
    std::string PaneText(krk::TPane p) const override { return text[static_cast<int>(p)]; }
    void LoadPane(krk::TPane p, const std::string& b) override
    {
        // Loading marks the pane unmodified, the same as ClearPane, which loads an empty text.
        text[static_cast<int>(p)] = b;
        changed[static_cast<int>(p)] = false;
    }
    void ClearPane(krk::TPane p) override { LoadPane(p, {}); }
    bool PaneModified(krk::TPane p) const override { return changed[static_cast<int>(p)]; }
    void SetPaneModified(krk::TPane p, bool m) override { changed[static_cast<int>(p)] = m; }
    void SetPanesReadOnly(bool) override {}
    void SetScriptEnabled(bool) override {}
    void FocusScript() override {}
    krk::TCaretPos ScriptCaret() const override { return {}; }
    void SetScriptCaret(krk::TCaretPos) override {}
    void StepListChanged() override {}
    void StepSelected(int) override {}
    void SuspendListUpdates(bool) override {}
    void ShowStepName(const std::string&) override {}
    void ShowEntryTime(const std::optional<krk::TEntryTime>&) override {}
    void ShowHint(const std::string&) override {}
    void ShowInfo(const std::string&) override {}
    void HideInfo() override {}
    void TableNamesChanged() override {}

    std::string text[3];
    bool changed[3] = {false, false, false};
};

// Twenty-two CRLF lines: a comment, twenty ALTERs and a COMMIT.
std::string StepScript(int i)
{
    std::string s = "/* krok " + std::to_string(i) + " */\r\n";
    for (int line = 0; line < 20; ++line)
        s += "ALTER TABLE T" + std::to_string(i) + " ADD C" + std::to_string(line) + " VARCHAR(40);\r\n";
    return s + "COMMIT;\r\n";
}

} // namespace

int main()
{
    // The folder is rebuilt on every run, so earlier archives never affect the timings.
    std::string dir = std::string(KROKOWNIK_BINARY_DIR) + "/bench-steplist";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string path = dir + "/steps2000.upr";

    krk::TUpdateProject project;
    THost host;
    krk::TProjectStore archive(project, host);
    archive.AppDir = dir;
    archive.OpenProject(path);
    // The 4,000 entry writes and SaveProject sit between BeginUpdate and EndUpdate. The keys run
    // from P100000 to P101999, so they are unique.
    archive.BeginUpdate();
    for (int i = 0; i < 2000; ++i) {
        std::string key = "P" + std::to_string(100000 + i);
        project.Steps.push_back(krk::TUpdateStep{i + 1, "Krok " + std::to_string(i), key, {krk::TCursor{}}});
        archive.WriteEntry(krk::ScriptEntryName(key), StepScript(i));
        archive.WriteEntry(krk::DescriptionEntryName(key), "Opis\r\n");
    }
    archive.SaveProject();
    archive.EndUpdate();

    TPanes panes;
    krk::TStepListModel model(project, archive, panes);
    model.Silent = true;
    std::vector<double> reference, adding;
    // Seven rounds, each one reselecting step 1000. Each round also adds a step, so the project
    // grows to 2,007 steps.
    for (int r = 0; r < 7; ++r) {
        // The archive's own save of one step: the script entry and the lists.
        model.Select(1000);
        // The reference interval covers only SaveScriptText on the selected step.
        auto t0 = Clock::now();
        archive.SaveScriptText(krk::SplitLines(StepScript(r)));
        auto t1 = Clock::now();
        // Adding a step after it, with a template, until the entry is written.
        model.AddStep("Nowy krok " + std::to_string(r), StepScript(r));
        model.ScriptExit();
        // The adding interval ends after ScriptExit, so it includes writing the new entry.
        auto t2 = Clock::now();
        reference.push_back(Ms(t1 - t0));
        adding.push_back(Ms(t2 - t1));
        // Looks up whichever step is selected after ScriptExit, which is expected to be the new
        // one.
        if (!archive.EntryExists(krk::ScriptEntryName(project.Steps[static_cast<std::size_t>(model.Selected())].Key)))
            std::printf("the new step's entry is missing!\n");
    }
    // Medians of seven; 12.0 ms and 4.0 ms would print ratio 3.00.
    double ref = Median(reference), add = Median(adding);
    std::printf("2,000-step project: adding a step until its script entry is in the archive %.1f ms; "
                "the archive's own save of one step %.1f ms; ratio %.2f\n",
                add, ref, add / ref);
    // Exits with 0 even when a missing entry was reported.
    fs::remove_all(dir);
    return 0;
}
