#pragma once
// The answers to the executor's questions during a run: conditional
// definitions, SEL and PARAM checks, parameter values and the bytes of
// external files. They read the project, the archive and the run settings;
// what a missing file means for the run is the runner's business.

#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "project/ProjectStore.h"
#include "project/UpdateProject.h"
#include "script/OrvFIBScript.h"

#include <optional>
#include <string>

namespace krk {

class THostCallbacks {
public:
    THostCallbacks(const TUpdateProject& project, TProjectStore& zip, const TRunSettings& settings, TRunLog& log)
        : project_(project), zip_(zip), settings_(settings), log_(log)
    {
    }

    // Whether the definition is enabled in the project.
    bool DefinitionEnabled(const std::string& definition) const;
    // A SEL check runs its query (a row found: true); a PARAM check compares
    // a run parameter with the value written in the script, without regard
    // to case.
    bool Check(TpOrvFIBScript& sender, TOrvFIBCheckType checkType, const std::string& checkString);
    // Gives the statement's parameters the run parameters of their names.
    void FillParams(TpOrvFIBScript& sender) const;
    // The external file's bytes, or nothing when the project lacks it.
    std::optional<std::string> ExternalFile(const std::string& name);

private:
    const TUpdateProject& project_;
    TProjectStore& zip_;
    const TRunSettings& settings_;
    TRunLog& log_;
};

} // namespace krk
