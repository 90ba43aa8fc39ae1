#include "editmodel/ExternalFileCommands.h"

#include "support/Ui.h"

namespace krk {

namespace {

const std::string kCrLf = "\r\n";
const char kBadNews[] = "Bad news : nie uda\xB3o si\xEA otworzy\xE6 pliku. Komunikat : ";
const char kAlreadyAdded[] = "Taki plik ju\xBF dodano do projektu. Chcesz go zast\xB9pi\xE6?";
const char kAreYouSure[] = "Ar Ju Siur?";

} // namespace

void TExternalFileCommands::ShowReadError(const std::string& error)
{
    ui_.ShowInfoMessage(kBadNews + kCrLf + error);
}

std::string TExternalFileCommands::Add(const std::string& path)
{
    const TExternalFileCheck check = files_.Check(path);
    if (!check.ReadError.empty()) {
        ShowReadError(check.ReadError);
        return {};
    }
    // Asked before anything is stored: a No keeps the project as it was
    // instead of storing a second entry of the same name.
    if (check.AlreadyStored && ui_.ShowMessageBox(kAlreadyAdded, mkConfirmation, mbYes | mbNo, 0) != mrYes)
        return {};
    files_.Store(check.Key, path);
    return check.Key;
}

bool TExternalFileCommands::ConfirmChange(const std::string& key)
{
    return ui_.ShowMessageBox("Chcesz zamieni\xE6 plik \"" + key +
                                  "\" innym plikiem. Bie\xBF\xB9" "cy plik zostanie wys\xB3" "any co najbli\xBFszego DEV NULL" +
                                  kCrLf + kAreYouSure,
                              mkConfirmation, mbYes | mbNo, 0) == mrYes;
}

bool TExternalFileCommands::Change(const std::string& key, const std::string& path)
{
    if (const std::string error = files_.ReadError(path); !error.empty()) {
        ShowReadError(error);
        return false;
    }
    files_.Store(key, path);
    return true;
}

bool TExternalFileCommands::ConfirmRemove()
{
    return ui_.ShowMessageBox(kAreYouSure, mkConfirmation, mbYes | mbNo, 0) == mrYes;
}

std::string TExternalFileCommands::AllEntriesText()
{
    std::string text;
    for (const auto& name : archive_.EntryNames("*.*"))
        text += name + kCrLf;
    return text;
}

void TExternalFileCommands::ShowAllEntries()
{
    ui_.ShowInfoMessage(AllEntriesText());
}

} // namespace krk
