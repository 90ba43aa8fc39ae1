// The answers to the executor's questions: conditional definitions, SEL and
// PARAM checks, parameter values and the bytes of external files.

#include "app/KrokownikMain.h"

#include "support/Text.h"
#include "support/Ui.h"

namespace krk {

namespace {

// The value of the first NAME=VALUE entry with that name, if any.
const std::string* FindParameter(const std::vector<std::string>& list, const std::string& name, std::string& value)
{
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

void TKrokownikMain::SkryptDefinitionCheck(const std::string& definition, bool& definitionState)
{
    definitionState = false;
    int index = Project.FindDefinition(AnsiUpperCase(definition));
    if (index >= 0)
        definitionState = Project.ConditionalDefinitions[static_cast<std::size_t>(index)].Enabled == 1;
}

void TKrokownikMain::SkryptCheckCheck(TpOrvFIBScript& sender, TOrvFIBCheckType checkType, const std::string& checkString,
                                      bool& checkResult)
{
    if (checkType == ctSelect) {
        checkResult = true;
        bool found = false;
        try {
            TFbStatement query(sender.Database(), sender.Transaction());
            // The check is the script's own SQL: sent as written.
            query.NamedParams = false;
            if (Settings.LogStatements)
                WriteLog("CheckString : " + checkString);
            query.SetSQL(checkString);
            query.Execute();
            found = query.CursorOpen() && query.Fetch();
            query.Close();
        } catch (const std::exception& e) {
            WriteLog("B\xB3\xB9" "d CheckString : " + std::string(e.what()));
            found = false;
        }
        checkResult = found;
        return;
    }

    checkResult = false;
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
    std::string given;
    if (FindParameter(Settings.Parameters, name, given))
        checkResult = given == value;
    if (Settings.LogStatements)
        WriteLog("ParamString (Name, Value) " + name + ", " + value);
}

void TKrokownikMain::SkryptParamCheck(TpOrvFIBScript& sender)
{
    TFbParams& params = sender.Params();
    for (int i = 0; i < params.Count(); ++i) {
        TFbParam& param = params[i];
        const std::string name = AnsiUpperCase(param.Name());
        std::string value;
        if (name != "BLOB" && FindParameter(Settings.Parameters, name, value))
            param.SetAsString(value);
    }
}

void TKrokownikMain::SkryptBlobFileRequest(const std::string& nazwa, TStream& stream)
{
    if (auto bytes = zip_->ReadEntry(nazwa + ExternalFileSuffix)) {
        stream.WriteBytes(*bytes);
        return;
    }
    stepFailed_ = true;
    if (!EditorMode)
        EndProgram(ecExternalFileMissing);
    else if (!Settings.Batch)
        ShowInfoMessage("Plik zewn\xEAtrzny o nazwie " + nazwa + " nie istnieje!");
    RequestAbort();
}

} // namespace krk
