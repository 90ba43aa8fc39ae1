// 1. Find next from the first step of a 2,000-step project (10 KB per step)
//    to the only match, in the last step, against showing all 2,000 steps
//    one after another and searching each shown pane (the walk the find
//    handler would otherwise make). Target: at least 20 times faster, and
//    under 300 ms.
// 2. Replace all of 100,000 matches in a 1 MB script, as one undo step, next
//    to the pane taking the same text once. Target: under 300 ms.
// Runs offscreen; prints the figures and exits 1 when a target is missed.

#include "editor/KrkApplication.h"
#include "editor/StandInMain.h"
#include "support/SystemTools.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace krk;

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string StepScript(int step, bool withNeedle)
{
    std::string s = "/* krok " + std::to_string(step) + " */\r\n";
    int line = 0;
    while (s.size() < 10 * 1024)
        s += "ALTER TABLE T" + std::to_string(step) + " ADD C" + std::to_string(line++) +
             " VARCHAR(40) CHARACTER SET WIN1250;\r\n";
    if (withNeedle)
        s += "CREATE TABLE OSTATNIA_TABELA (ID INTEGER);\r\n";
    return s + "COMMIT;\r\n";
}

struct TFixture {
    krk_test::THost Host;
    TQuietUi Ui;
    TUpdateProject Project;
    TProjectArchive Archive{Project, Host, Ui};
    krk_test::TStandInMain Main;
    TStepListModel Model{Project, Archive, Main};
    TScriptCommands Commands{Main, *Main.Pane, Model, Project, Archive};
    std::vector<std::string> Infos;

    explicit TFixture(const std::string& dir)
    {
        Archive.AppDir = dir;
        Model.Silent = true;
        Main.Commands = &Commands;
        Commands.ShowInfo = [this](const std::string& t) { Infos.push_back(t); };
        Commands.ShowHint = [](const std::string&) {};
        Main.resize(800, 600);
        Main.Pane->resize(800, 600);
        Main.show();
    }
};

void BuildProject(const std::string& dir, const std::string& path, int steps)
{
    krk_test::THost host;
    TQuietUi ui;
    TUpdateProject project;
    TProjectArchive archive(project, host, ui);
    archive.AppDir = dir;
    archive.OpenProject(path);
    archive.BeginUpdate();
    for (int i = 0; i < steps; ++i) {
        TUpdateStep step{i + 1, "Krok " + std::to_string(i + 1), "P" + std::to_string(100000 + i), {{0, 0, 0}}};
        archive.WriteEntry(ScriptEntryName(step.Key), StepScript(i, i == steps - 1));
        project.Steps.push_back(step);
    }
    archive.SaveProject();
    archive.EndUpdate();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TKrkApplication app(argc, argv);
    InitSystemTools();
    const std::string dir = std::string(KROKOWNIK_BINARY_DIR) + "/bench-editcommands";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/projekt.upr";
    constexpr int kSteps = 2000;
    BuildProject(dir, path, kSteps);
    const std::string needle = "ostatnia_tabela";
    bool ok = true;

    // The walk: every step shown in turn, its pane searched from the start.
    double walk = 0;
    {
        TFixture f(dir);
        f.Model.OpenProject(path);
        f.Model.Select(0);
        auto start = Clock::now();
        int foundAt = -1;
        for (int i = 1; i < kSteps && foundAt < 0; ++i) {
            f.Model.FindContinuation = true;
            f.Model.Select(i);
            f.Model.FindContinuation = false;
            f.Main.Pane->SetCaret({0, 0});
            QCoreApplication::processEvents();
            if (FindInText(f.Main.Pane->Bytes(), needle, 0, false, true))
                foundAt = i;
        }
        walk = Ms(start);
        if (foundAt != kSteps - 1) {
            std::printf("walk did not find the match (%d)\n", foundAt);
            ok = false;
        }
    }

    // Find next as the find window asks for it.
    double find = 0;
    {
        TFixture f(dir);
        f.Model.OpenProject(path);
        f.Model.Select(0);
        f.Commands.LastFindText = needle;
        auto start = Clock::now();
        f.Commands.FindNext();
        QCoreApplication::processEvents();
        find = Ms(start);
        if (f.Project.CurrentStep != kSteps - 1 || !f.Infos.empty()) {
            std::printf("find next ended at step %d\n", f.Project.CurrentStep);
            ok = false;
        }
    }
    const double ratio = walk / find;
    std::printf("find next across %d steps of 10 KB: %.1f ms; showing every step: %.1f ms; %.1fx faster "
                "(target >= 20x and < 300 ms)\n",
                kSteps, find, walk, ratio);
    ok = ok && ratio >= 20 && find < 300;

    // Replace all in a 1 MB script with 100,000 matches.
    {
        TFixture f(dir);
        f.Model.OpenProject(path);
        f.Model.Select(0);
        // Ten-byte units, eight to a line: about 1 MB with 100,000 matches.
        std::string script;
        script.reserve(1 << 20);
        for (int i = 0; i < 100000; ++i) {
            char unit[16];
            std::snprintf(unit, sizeof unit, "ab%06d, ", i);
            script += unit;
            if (i % 8 == 7)
                script += "\r\n";
        }
        auto start = Clock::now();
        f.Main.Pane->SetBytes(script);
        QCoreApplication::processEvents();
        const double load = Ms(start);
        f.Main.Pane->SetCaret({0, 0});
        f.Commands.LastFindText = "AB";
        f.Commands.LastReplaceText = "abc";
        f.Commands.ReplaceAllFlag = true;
        start = Clock::now();
        f.Commands.Replace();
        QCoreApplication::processEvents();
        const double replace = Ms(start);
        const std::size_t after = f.Main.Pane->Bytes().size();
        f.Main.Pane->undo();
        const bool oneStep = f.Main.Pane->Bytes() == script && !f.Main.Pane->isUndoAvailable();
        std::printf("replace all of 100000 matches in %.2f MB: %.1f ms (pane taking the text: %.1f ms; %+zd bytes; "
                    "one undo step: %s) (target < 300 ms)\n",
                    script.size() / 1048576.0, replace, load, static_cast<std::ptrdiff_t>(after - script.size()),
                    oneStep ? "yes" : "NO");
        ok = ok && replace < 300 && oneStep && after == script.size() + 100000;
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
