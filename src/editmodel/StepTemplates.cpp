/*
 * Keeps named script templates in one TOVStreams container, set to maximum BZIP compression, that
 * is read from and written to a single file. Load empties the container before reading, and a
 * failed read sets damaged_. Save then renames the damaged file aside before writing, so the
 * unreadable file is never written over. Exists compares names with SameText, and Text only reads
 * a template after Exists has found it.
 */
#include "editmodel/StepTemplates.h"

#include "project/ProjectStore.h"
#include "support/AppFolders.h"
#include "support/Stream.h"
#include "support/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace krk {

std::string TemplatesFileName()
{
    return WritableAppDataDir() + TemplatesFileTitle;
}

TStepTemplates::TStepTemplates(std::string fileName) : fileName_(std::move(fileName))
{
    streams_.SetCompressBZIP(true);
    streams_.CompressPower = TOVCompressPower::cpMaximum;
    streams_.Hide = false;
}

void TStepTemplates::Load()
{
    streams_.Clear();
    damaged_ = false;
    std::error_code ec;
    // A missing file leaves the container empty and damaged_ false, so the next Save creates the
    // file.
    if (!std::filesystem::exists(fileName_, ec))
        return;
    try {
        streams_.LoadFromFile(fileName_);
    } catch (const std::exception&) {
        // Clearing again means whatever the failed load had already read never appears as
        // templates.
        streams_.Clear();
        damaged_ = true;
    }
}

std::vector<std::string> TStepTemplates::Names() const
{
    return streams_.StreamNames();
}

bool TStepTemplates::Exists(const std::string& name) const
{
    for (const auto& n : streams_.StreamNames())
        if (SameText(n, name))
            return true;
    return false;
}

std::string TStepTemplates::Text(const std::string& name) const
{
    // An absent name returns an empty string without calling GetStream.
    if (!Exists(name))
        return {};
    TMemoryStream data;
    streams_.GetStream(name, &data);
    return data.Data();
}

void TStepTemplates::Store(const std::string& name, const std::vector<std::string>& lines)
{
    if (name.empty())
        return;
    TMemoryStream data(JoinLines(lines));
    // Deleting first makes Store replace a template of that name instead of adding a second stream
    // beside it.
    streams_.DeleteStream(name);
    streams_.AddStream(name, &data);
}

void TStepTemplates::Remove(const std::string& name)
{
    if (!name.empty())
        streams_.DeleteStream(name);
}

std::string TStepTemplates::Save()
{
    std::string movedTo;
    if (damaged_) {
        std::error_code ec;
        movedTo = fileName_ + ".bad";
        for (int n = 2; std::filesystem::exists(movedTo, ec); ++n)
            movedTo = fileName_ + ".bad" + std::to_string(n);
        // ENOENT means the file is already gone since the load, so there is nothing to put aside
        // and the save goes on.
        if (std::rename(fileName_.c_str(), movedTo.c_str()) != 0 && errno != ENOENT)
            throw EWriteError("Cannot move the damaged file \"" + fileName_ + "\" aside: " + std::strerror(errno));
        // This is cleared only after the rename succeeds, so a throw leaves damaged_ true and the
        // next Save tries the rename again.
        damaged_ = false;
    }
    streams_.SaveToFile(fileName_);
    return movedTo;
}

} // namespace krk
