// Opening a project file: libzip, the traditional encryption with the
// project password, the step and definition lists and the model built from
// them. Any input must give either an opened project or EArchiveError.

#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Stream.h"
#include "support/Ui.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class TFuzzHost : public krk::TArchiveHost {
public:
    bool EditorMode() const override { return false; }
};

std::string ProjectPath()
{
    static const std::string path = [] {
        std::string folder = "/tmp/krk-fuzz-project-XXXXXX";
        if (!::mkdtemp(folder.data()))
            std::abort();
        return folder + "/p.upr";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ProjectPath();
    {
        krk::TFileStream out(path, krk::TFileMode::Create);
        out.Write(data, size);
    }
    krk::TUpdateProject project;
    TFuzzHost host;
    krk::TProjectStore archive(project, host);
    // Small enough that an entry which unpacks to much more is refused
    // before the fuzzer's memory limit.
    archive.MaxEntrySize = 16 << 20;
    try {
        archive.OpenProject(path, {"FUZZ=1"});
    } catch (const krk::EArchiveError&) {
        return 0;
    }
    for (int i = 0; i < project.StepCount(); ++i) {
        try {
            archive.ReadStepTexts(i);
            archive.EntryTime(krk::ScriptEntryName(project.Steps[static_cast<std::size_t>(i)].Key));
        } catch (const krk::EArchiveError&) {
        }
    }
    try {
        krk::TExternalFiles files(archive);
        for (const auto& key : files.Keys()) {
            files.Description(key);
            files.Read(key);
        }
        archive.EntryNames();
    } catch (const krk::EArchiveError&) {
    }
    archive.CloseArchive();
    return 0;
}
