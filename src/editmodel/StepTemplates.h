#pragma once
// The step templates file: named script texts shared by all projects, kept
// in one compressed stream container beside the program (or in the user's
// state folder when the program folder cannot be written).

#include "support/OVStreams.h"

#include <string>
#include <vector>

namespace krk {

inline constexpr char TemplatesFileTitle[] = "templates.dat";

// The templates file of this installation.
std::string TemplatesFileName();

class TStepTemplates {
public:
    explicit TStepTemplates(std::string fileName = TemplatesFileName());

    const std::string& FileName() const { return fileName_; }

    // Reads the file. A missing file is an empty list; a file that cannot
    // be read also gives an empty list and Damaged() is true until a save
    // has put it aside.
    void Load();
    bool Damaged() const { return damaged_; }

    // Names in the container's order: alphabetical, not case-sensitive.
    std::vector<std::string> Names() const;
    bool Exists(const std::string& name) const;
    // The template's bytes (lines each ended by CR LF); empty when absent.
    std::string Text(const std::string& name) const;
    // Stores the lines under the name, replacing a template of that name
    // (in any letter case); an empty name stores nothing.
    void Store(const std::string& name, const std::vector<std::string>& lines);
    void Remove(const std::string& name);

    // Writes the file. A damaged file is first renamed to "<file>.bad" (or
    // "<file>.bad2", ... when that exists), so nothing is written over it.
    // Returns the name it was moved to, or empty.
    std::string Save();

private:
    std::string fileName_;
    TOVStreams streams_;
    bool damaged_ = false;
};

} // namespace krk
