/*
 * Declares the main window's menus as one constant table of TMenuRow entries, handed out in order
 * through MainMenuRows. A Menu or Popup row opens a top-level menu or context menu. Items, choices
 * and toggles follow it, and SubMenu…End pairs nest inside. Handlers are template functions that
 * call a member either of T_frmKrokownikMain or of its Commands() object. A compile-time check
 * rejects the table if a name repeats, a submenu is left open, or an item has no name.
 */
#include "editor/MainMenu.h"

#include "editor/ScriptCommands.h"
#include "editor/frmKrokownikMain.h"

#include <array>
#include <string_view>

namespace krk {

namespace {

using W = T_frmKrokownikMain;
using R = TMenuRow;
namespace N = MenuName;

// Turns a member of the main window into a plain function taking the window, so every row's
// handler has the same type.
template <auto Handler>
void Window(W& w)
{
    (w.*Handler)();
}

// Same for members of the script commands, which are fetched through Commands() each time the
// handler runs.
template <auto Handler>
void Command(W& w)
{
    (w.Commands().*Handler)();
}

// Joins Ctrl and a key into the single int a row stores; rows with a plain key such as Qt::Key_F9
// pass the key alone.
constexpr int Ctrl(Qt::Key key)
{
    return (Qt::CTRL | key).toCombined();
}

// The popup rows repeat bar entries under their own names, for example PopupCut beside Cut and
// BarIfDef beside IfDef, because WellFormed requires every non-empty name to be unique. SubMenu
// and Separator rows have empty names, which the check allows.
constexpr std::array kRows{
    R{R::Menu, N::FileMenu, "&Plik"},
    R{R::Item, N::NewProject, "&Nowy projekt", Ctrl(Qt::Key_N), Window<&W::NewProject>},
    R{R::Item, N::OpenProject, "&Otwórz projekt", Ctrl(Qt::Key_O), Window<&W::OpenProject>},
    R{R::Item, N::SaveProject, "Zapisz projekt", Ctrl(Qt::Key_S), Window<&W::SaveProject>},
    R{R::Item, N::SaveProjectAs, "Zapisz &jako...", 0, Window<&W::SaveProjectAs>},
    R{R::Separator},
    R{R::Item, N::StepTemplates, "Szablony kroków", Ctrl(Qt::Key_T), Window<&W::EditStepTemplates>},
    R{R::Separator},
    R{R::Item, N::Quit, "Wy&jście", Ctrl(Qt::Key_Q), Window<&W::Quit>},

    R{R::Menu, N::ScriptMenu, "&Skrypt"},
    R{R::Item, N::RunAll, "Uruchom", Qt::Key_F9, Window<&W::RunAll>},
    R{R::Item, N::RunFromHere, "Uruchom od tego miejsca", Ctrl(Qt::Key_F9), Window<&W::RunFromSelected>},
    R{R::Item, N::RunToHere, "Uruchom do tego miejsca", Ctrl(Qt::Key_F8), Window<&W::RunToSelected>},
    R{R::Item, N::RunStep, "Wykonywanie krokowe", Qt::Key_F8, Window<&W::RunSelectedStep>},
    R{R::Item, N::Rehearse, "Próba na kopii bazy", 0, Window<&W::RehearseOnCopy>},
    R{R::Separator},
    R{R::Item, N::InsertFromFile, "Wstaw z pliku", Qt::Key_F4, Command<&TScriptCommands::InsertFromFile>},
    R{R::Item, N::ReplaceWithFile, "Zastąp plikiem", Ctrl(Qt::Key_F4), Command<&TScriptCommands::ReplaceWithFile>},
    R{R::Item, N::AllFiles, "Lista wszystkich plików", 0, Window<&W::ShowAllFiles>},
    R{R::Item, N::ExternalFiles, "Lista plików zewnętrznych", 0, Window<&W::ShowExternalFiles>},
    R{R::Toggle, N::Problems, "Problemy projektu", 0, Window<&W::ShowProblems>},
    R{R::Separator},
    R{R::Item, N::DeleteDatabase, "Usuń stworzoną bazę", 0, Window<&W::DeleteCreatedDatabase>},
    R{R::Separator},
    R{R::Item, N::Properties, "&Właściwości", Ctrl(Qt::Key_P), Window<&W::ShowProjectProperties>},

    R{R::Menu, N::SearchMenu, "&Szukanie"},
    R{R::Item, N::Find, "&Znajdź", Ctrl(Qt::Key_F), Command<&TScriptCommands::ShowFindWindow>},
    R{R::Item, N::FindNext, "Znajdź następny", Qt::Key_F3, Command<&TScriptCommands::FindAgain>},
    R{R::Item, N::Replace, "Zamień", Ctrl(Qt::Key_F3), Command<&TScriptCommands::ShowReplaceWindow>},

    // Every command of the script pane is here too, with its key.
    R{R::Menu, N::EditMenu, "&Edycja"},
    R{R::Item, N::Undo, "&Cofnij", Ctrl(Qt::Key_Z), Window<&W::UndoScript>, true},
    R{R::Item, N::Redo, "&Ponów", Ctrl(Qt::Key_Y), Window<&W::RedoScript>, true},
    R{R::Separator},
    R{R::Item, N::Cut, "&Wytnij", 0, Window<&W::CutScript>},
    R{R::Item, N::Copy, "&Kopiuj", 0, Window<&W::CopyScript>},
    R{R::Item, N::Paste, "&Wklej", 0, Window<&W::PasteScript>},
    R{R::Item, N::SelectAll, "&Zaznacz wszystko", Ctrl(Qt::Key_A), Window<&W::SelectAllScript>, true},
    R{R::Separator},
    R{R::SubMenu, "", "Definicje warunkowe"},
    R{R::Item, N::BarIfDef, "Definicję warunkową pozytywną ($IFDEF)", 0, Command<&TScriptCommands::InsertIfDef>},
    R{R::Item, N::BarIfNDef, "Definicję warunkową negatywną ($IFNDEF)", 0, Command<&TScriptCommands::InsertIfNDef>},
    R{R::Item, N::BarPositiveCheck, "Sprawdzenie warunkowe pozytywne ($IFCHECK)", 0,
      Command<&TScriptCommands::InsertPositiveCheckBlock>},
    R{R::Item, N::BarNegativeCheck, "Sprawdzenie warunkowe negatywne ($IFNCHECK)", 0,
      Command<&TScriptCommands::InsertNegativeCheckBlock>},
    R{R::Item, N::BarEndIf, "Koniec definicji/sprawdzenia warunkowego ($ENDIF)", 0,
      Command<&TScriptCommands::InsertEndIf>},
    R{R::End},
    R{R::SubMenu, "", "Bloby"},
    R{R::Item, N::BarInsertBlob, "Wstaw BLOBa", Ctrl(Qt::Key_B), Command<&TScriptCommands::InsertBlob>, true},
    R{R::Item, N::BarBlobInfo, "Info o blobie", Ctrl(Qt::Key_F1), Command<&TScriptCommands::ShowBlobInfo>, true},
    R{R::End},
    R{R::SubMenu, "", "Zmiana wielkości znaków"},
    R{R::Item, N::BarUpperCase, "UpperCase", Ctrl(Qt::Key_U), Command<&TScriptCommands::UpperCaseSelection>, true},
    R{R::Item, N::BarLowerCase, "LowerCase", Ctrl(Qt::Key_L), Command<&TScriptCommands::LowerCaseSelection>, true},
    R{R::Item, N::BarTitleCase, "TitleCase", 0, Command<&TScriptCommands::TitleCaseSelection>},
    R{R::Item, N::BarToggleCase, "ToggleCase", 0, Command<&TScriptCommands::ToggleCaseSelection>},
    R{R::End},
    R{R::SubMenu, "", "Tryb zaznaczania"},
    R{R::Choice, N::BarNormalSelection, "Normalny", 0, Command<&TScriptCommands::NormalSelectionMode>},
    R{R::Choice, N::BarLineSelection, "Linia", 0, Command<&TScriptCommands::LineSelectionMode>},
    R{R::Choice, N::BarBlockSelection, "Blok", 0, Command<&TScriptCommands::BlockSelectionMode>},
    R{R::End},

    R{R::Menu, N::HelpMenu, "Pomoc"},
    R{R::Item, N::About, "O Programie", 0, Window<&W::ShowAbout>},

    R{R::Popup, N::StepListPopup},
    R{R::Item, N::AddStep, "Dodaj krok", 0, Window<&W::AddStep>},
    R{R::Item, N::RemoveStep, "Usuń krok", 0, Window<&W::RemoveStep>},
    R{R::Item, N::MoveStepDown, "Przesuń krok w dół", 0, Window<&W::MoveStepDown>},
    R{R::Item, N::MoveStepUp, "Przesuń krok w górę", 0, Window<&W::MoveStepUp>},
    R{R::Separator},
    R{R::Item, N::RenameStep, "Zmien nazwę", 0, Window<&W::RenameStep>},

    R{R::Popup, N::ScriptPopup},
    R{R::Item, N::PopupCut, "Wytnij", 0, Window<&W::CutScript>},
    R{R::Item, N::PopupCopy, "Kopiuj", 0, Window<&W::CopyScript>},
    R{R::Item, N::PopupPaste, "Wklej", 0, Window<&W::PasteScript>},
    R{R::Separator},
    R{R::SubMenu, "", "Szukanie"},
    R{R::Item, N::PopupFind, "&Znajdź", 0, Command<&TScriptCommands::ShowFindWindow>},
    R{R::Item, N::PopupFindNext, "Znajdź następny", 0, Command<&TScriptCommands::FindAgain>},
    R{R::Item, N::PopupReplace, "Zamień", 0, Command<&TScriptCommands::ShowReplaceWindow>},
    R{R::End},
    R{R::SubMenu, "", "Definicje warunkowe"},
    R{R::Item, N::IfDef, "Definicję warunkową pozytywną ($IFDEF)", 0, Command<&TScriptCommands::InsertIfDef>},
    R{R::Item, N::IfNDef, "Definicję warunkową negatywną ($IFNDEF)", 0, Command<&TScriptCommands::InsertIfNDef>},
    R{R::Item, N::PositiveCheck, "Sprawdzenie warunkowe pozytywne ($IFCHECK)", 0,
      Command<&TScriptCommands::InsertPositiveCheckBlock>},
    R{R::Item, N::NegativeCheck, "Sprawdzenie warunkowe negatywne ($IFNCHECK)", 0,
      Command<&TScriptCommands::InsertNegativeCheckBlock>},
    R{R::Item, N::EndIf, "Koniec definicji/sprawdzenia warunkowego ($ENDIF)", 0,
      Command<&TScriptCommands::InsertEndIf>},
    R{R::End},
    R{R::SubMenu, "", "Bloby"},
    R{R::Item, N::InsertBlob, "Wstaw BLOBa", Ctrl(Qt::Key_B), Command<&TScriptCommands::InsertBlob>},
    R{R::Item, N::BlobInfo, "Info o blobie", Ctrl(Qt::Key_F1), Command<&TScriptCommands::ShowBlobInfo>},
    R{R::End},
    R{R::SubMenu, "", "Operacje na blokach"},
    R{R::SubMenu, "", "Zmiana wielkości znaków"},
    R{R::Item, N::UpperCase, "UpperCase", Ctrl(Qt::Key_U), Command<&TScriptCommands::UpperCaseSelection>},
    R{R::Item, N::LowerCase, "LowerCase", Ctrl(Qt::Key_L), Command<&TScriptCommands::LowerCaseSelection>},
    R{R::Item, N::TitleCase, "TitleCase", 0, Command<&TScriptCommands::TitleCaseSelection>},
    R{R::Item, N::ToggleCase, "ToggleCase", 0, Command<&TScriptCommands::ToggleCaseSelection>},
    R{R::End},
    R{R::SubMenu, "", "Tryb zaznaczania"},
    R{R::Choice, N::NormalSelection, "Normalny", 0, Command<&TScriptCommands::NormalSelectionMode>},
    R{R::Choice, N::LineSelection, "Linia", 0, Command<&TScriptCommands::LineSelectionMode>},
    R{R::Choice, N::BlockSelection, "Blok", 0, Command<&TScriptCommands::BlockSelectionMode>},
    R{R::End},
    R{R::End},
};

// Every item has a name no other row has; every submenu is closed inside
// its menu.
constexpr bool WellFormed()
{
    // depth counts submenus still open: SubMenu raises it and End lowers it.
    int depth = 0;
    // Each name is compared with all earlier rows; this is quadratic, but it runs only at compile
    // time.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const R& row = kRows[i];
        const std::string_view name = row.Name;
        switch (row.Kind) {
        case R::Menu:
        case R::Popup:
            // A Menu or Popup row must come at depth 0 and have a name, so a submenu cannot run on
            // into the next menu. For example, the rows SubMenu, Item, Menu fail here because
            // depth is 1.
            if (depth != 0 || name.empty())
                return false;
            break;
        case R::SubMenu: ++depth; break;
        case R::End:
            // An End with no submenu open takes depth to -1 and fails.
            if (--depth < 0)
                return false;
            break;
        case R::Item:
        case R::Choice:
        case R::Toggle:
            // Whether it has a handler the menu test checks: under the
            // sanitizers a function's address is no constant to compare.
            if (name.empty())
                return false;
            break;
        case R::Separator: break;
        }
        // Empty names are left out of the duplicate test, so SubMenu and Separator rows can all
        // share them.
        if (!name.empty())
            for (std::size_t j = 0; j < i; ++j)
                if (std::string_view(kRows[j].Name) == name)
                    return false;
    }
    // The table must also end with every submenu closed and begin with a Menu row, so no item
    // comes before its menu.
    return depth == 0 && kRows.front().Kind == R::Menu;
}
// Because the check is a static_assert, a malformed table stops the build.
static_assert(WellFormed(), "a menu row without a name, a name used twice, or a submenu left open");

} // namespace

std::span<const TMenuRow> MainMenuRows()
{
    // The span views the static table, which stays valid for the whole program.
    return kRows;
}

} // namespace krk
