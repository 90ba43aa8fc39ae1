/*
 * Runs the external files window's commands on the project archive through a TExternalFiles view
 * of it, and reports to the person through the UI services. Every change is checked before
 * anything is stored. Add checks the file and asks about a key already stored; Change only checks
 * that the file can be read. The confirm methods only ask and leave the archive alone.
 */
#include "editmodel/ExternalFileCommands.h"

#include "support/Messages.h"
#include "support/Ui.h"

namespace krk {

namespace {

const std::string kCrLf = "\r\n";

} // namespace

void TExternalFileCommands::ShowReadError(const std::string& error)
{
    ui_.ShowInfoMessage(Message(TMessage::ExternalFileNotOpened, {error}));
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
    if (check.AlreadyStored &&
        ui_.ShowMessageBox(Message(TMessage::ExternalFileAlreadyAdded), mkConfirmation, mbYes | mbNo, 0) != mrYes)
        return {};
    // Reached for a new key and for a confirmed duplicate alike.
    files_.Store(check.Key, path);
    return check.Key;
}

bool TExternalFileCommands::ConfirmChange(const std::string& key)
{
    return ui_.ShowMessageBox(Message(TMessage::ExternalFileChangeQuestion, {key}) + kCrLf +
                                  Message(TMessage::AreYouSure),
                              mkConfirmation, mbYes | mbNo, 0) == mrYes;
}

bool TExternalFileCommands::Change(const std::string& key, const std::string& path)
{
    // The path is checked first; when it cannot be read, the file stored under key stays as it
    // was.
    if (const std::string error = files_.ReadError(path); !error.empty()) {
        ShowReadError(error);
        return false;
    }
    files_.Store(key, path);
    return true;
}

bool TExternalFileCommands::ConfirmRemove()
{
    return ui_.ShowMessageBox(Message(TMessage::AreYouSure), mkConfirmation, mbYes | mbNo, 0) == mrYes;
}

std::string TExternalFileCommands::AllEntriesText()
{
    std::string text;
    // Lists the names under the "*.*" mask; each name ends with CR LF, the last one included.
    for (const auto& name : archive_.EntryNames("*.*"))
        text += name + kCrLf;
    return text;
}

void TExternalFileCommands::ShowAllEntries()
{
    ui_.ShowInfoMessage(AllEntriesText());
}

} // namespace krk
