// Builds an update project from text files, for demos, tests and scripted
// releases:
//   mkproject OUT.upr [--define NAME=0|1]... [--file PATH]...
//             (--step NAME SCRIPT.sql [--description TEXT.txt])...
// Texts are taken as bytes (Windows-1250). OUT.upr is replaced.

#include "project/ProjectArchive.h"
#include "support/Ui.h"
#include "support/Stream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Archive host for this tool: it reports editor mode and writes each log text to stderr as one
// line.
class TToolHost : public krk::TArchiveHost {
public:
    bool EditorMode() const override { return true; }
    void WriteLog(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// Prints the synopsis to stderr and returns 2, the exit code main gives for every malformed
// command line.
int Usage()
{
    std::fprintf(stderr, "usage: mkproject OUT.upr [--define NAME=0|1]... [--file PATH]... "
                         "(--step NAME SCRIPT.sql [--description TEXT.txt])...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string out = std::filesystem::absolute(argv[1]).string();
    struct Step {
        std::string name, script, description;
    };
    std::vector<Step> steps;
    std::vector<std::string> definitions, files;
    // Arguments are read left to right, and a --description belongs to the most recent --step. A
    // --description before any step, an unknown switch, or a switch without its value(s) all end
    // in Usage.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--step" && i + 2 < argc) {
            steps.push_back({argv[i + 1], argv[i + 2], {}});
            i += 2;
        } else if (a == "--description" && i + 1 < argc && !steps.empty())
            steps.back().description = argv[++i];
        else if (a == "--define" && i + 1 < argc)
            definitions.push_back(argv[++i]);
        else if (a == "--file" && i + 1 < argc)
            files.push_back(argv[++i]);
        else
            return Usage();
    }

    try {
        namespace fs = std::filesystem;
        // The work folder is named after the process id, so two runs at once do not share it.
        fs::path work = fs::temp_directory_path() / ("mkproject-" + std::to_string(::getpid()));
        fs::create_directories(work);
        krk::TUpdateProject project;
        TToolHost host;
        krk::TQuietUi ui;
        krk::TProjectArchive zip(project, host, ui);
        zip.AppDir = work.string() + "/";
        zip.NewProject();
        project.MergeDefinitions(definitions);

        // Step keys are "P" plus a millisecond count that goes up by one per step, so keys in one
        // run differ: a tick of 5000 gives P5000, P5001, and so on.
        auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count();
        krk::TArchiveUpdate update(zip);
        for (const auto& s : steps) {
            std::string key = "P" + std::to_string(tick++);
            project.Steps.push_back(krk::TUpdateStep{0, s.name, key, {krk::TCursor{}}});
            zip.WriteEntry(krk::ScriptEntryName(key), krk::ReadFileBytes(s.script));
            if (!s.description.empty())
                zip.WriteEntry(krk::DescriptionEntryName(key), krk::ReadFileBytes(s.description));
        }
        zip.SaveProject();
        // The steps are written and the project saved before the update is committed. External
        // files are added only after the commit.
        update.Commit();
        for (const auto& f : files)
            zip.AddExternalFile(f);
        zip.CloseArchive();
        // The archive is moved from its temporary path to OUT, and the rename replaces any file
        // already there.
        fs::rename(zip.TemporaryProjectPath(), out);
        fs::remove_all(work);
    } catch (const std::exception& e) {
        // Any std::exception from the build ends the run with exit code 1, after the message.
        std::fprintf(stderr, "mkproject: %s\n", e.what());
        return 1;
    }
    return 0;
}
