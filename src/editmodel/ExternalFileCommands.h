#pragma once
// The external files window's commands without the window: they ask the
// person before the project changes and say what went wrong in a box.
// "Lista plików" of the main menu shows every entry of the project.

#include "project/ExternalFiles.h"

#include <string>

namespace krk {

class TUiServices;

class TExternalFileCommands {
public:
    TExternalFileCommands(TArchiveFile& archive, TUiServices& ui) : archive_(archive), files_(archive), ui_(ui) {}

    // bDodajClick after the dialog: the key now stored, or empty when the
    // file could not be opened (the "Bad news" box was shown) or the person
    // kept the copy already in the project.
    std::string Add(const std::string& path);
    // bZmienClick's question.
    bool ConfirmChange(const std::string& key);
    // bZmienClick after the question and the dialog: false when the file
    // could not be opened. The key stays.
    bool Change(const std::string& key, const std::string& path);
    // bUsunClick's question, "Ar Ju Siur?".
    bool ConfirmRemove();
    // Listaplikw1Click: every entry's name, one a line.
    std::string AllEntriesText();
    void ShowAllEntries();

private:
    void ShowReadError(const std::string& error);

    TArchiveFile& archive_;
    TExternalFiles files_;
    TUiServices& ui_;
};

} // namespace krk
