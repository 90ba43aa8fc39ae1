/*
 * Answers the script executor's questions during a run from three sources: the project's
 * conditional definitions, the run's NAME=VALUE parameter list and the archive's entries. Check
 * either runs a SEL query through the script object or parses a PARAM string and compares it with
 * the run parameters. FillParams fills statement parameters from the same parameter list that
 * Check reads, and ExternalFile reads archive entries.
 */
#include "app/HostCallbacks.h"

#include "project/ExternalFiles.h"
#include "script/FbClient.h"
#include "support/Messages.h"
#include "support/Text.h"

namespace krk {

namespace {

// The value of the first NAME=VALUE entry with that name, if any.
const std::string* FindParameter(const std::vector<std::string>& list, const std::string& name, std::string& value)
{
    // The name part is compared without regard to case; an entry with no '=' is a name whose value
    // is empty, so the entry "X" matches X and gives an empty value.
    for (const auto& entry : list) {
        auto eq = entry.find('=');
        std::string entryName = entry.substr(0, eq);
        if (SameText(entryName, name)) {
            value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool THostCallbacks::DefinitionEnabled(const std::string& definition) const
{
    int index = project_.FindDefinition(AnsiUpperCase(definition));
    // The name is looked up upper-cased, and only Enabled equal to 1 counts, so a definition the
    // project does not know is off.
    return index >= 0 && project_.ConditionalDefinitions[static_cast<std::size_t>(index)].Enabled == 1;
}

bool THostCallbacks::Check(TpOrvFIBScript& sender, TOrvFIBCheckType checkType, const std::string& checkString)
{
    if (checkType == ctSelect) {
        // A query that fails is an error of the step, never a condition
        // answered false.
        if (settings_.LogStatements)
            log_.WriteLog(Message(TMessage::CheckStringLine, {checkString}));
        try {
            return sender.RunCheckQuery(checkString);
        } catch (const std::exception& e) {
            log_.WriteLog(Message(TMessage::CheckStringError, {e.what()}));
            throw;
        }
    }

    bool result = false;
    // Example: the check string "  :Lang = 'PL' ;" gives the name LANG once colons and spaces are
    // removed, and the value PL once leading blanks, one opening quote, trailing blanks and
    // semicolons, and one closing quote are dropped.
    auto eq = checkString.find('=');
    std::string name = checkString.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : checkString.substr(eq + 1);
    name = AnsiUpperCase(name);
    std::erase(name, ':');
    std::erase(name, ' ');
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    if (!value.empty() && value.front() == '\'')
        value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == ';'))
        value.pop_back();
    if (!value.empty() && value.back() == '\'')
        value.pop_back();
    // /PARAM stores its value upper-cased, the configuration file as
    // written: only a comparison without regard to case gives one answer
    // whichever way the value came.
    std::string given;
    // A parameter missing from the run's list leaves the answer false.
    if (FindParameter(settings_.Parameters, name, given))
        result = SameText(given, value);
    if (settings_.LogStatements)
        log_.WriteLog(Message(TMessage::ParamStringLine, {name, value}));
    return result;
}

void THostCallbacks::FillParams(TpOrvFIBScript& sender) const
{
    TFbParams& params = sender.Params();
    for (int i = 0; i < params.Count(); ++i) {
        TFbParam& param = params[i];
        const std::string name = AnsiUpperCase(param.Name());
        std::string value;
        // A parameter named BLOB is never filled, and one with no run parameter of its name is
        // left as it was.
        if (name != "BLOB" && FindParameter(settings_.Parameters, name, value))
            param.SetAsString(value);
    }
}

std::optional<std::string> THostCallbacks::ExternalFile(const std::string& name)
{
    // The entry's name is the file name with ExternalFileSuffix appended; an empty result from
    // ReadEntry is passed on as the missing file.
    return zip_.ReadEntry(name + ExternalFileSuffix);
}

} // namespace krk
