#pragma once
// The main window's menu bar and its two popups, built from one table. An
// item's object name is its key in the language files, so the names stay
// as they always were; code reaches an item only through these constants.

#include <span>

namespace krk {

class T_frmKrokownikMain;

namespace MenuName {
// The bar.
inline constexpr char FileMenu[] = "Plik1";
inline constexpr char NewProject[] = "Nowyprojekt1";
inline constexpr char OpenProject[] = "Otwrzprojekt1";
inline constexpr char SaveProject[] = "Zapiszprojekt1";
inline constexpr char SaveProjectAs[] = "mnuiZapiszJako";
inline constexpr char StepTemplates[] = "mnuiTemplate";
inline constexpr char Quit[] = "Wyjcie1";
inline constexpr char ScriptMenu[] = "Skrypt1";
inline constexpr char RunAll[] = "Uruchom1";
inline constexpr char RunFromHere[] = "Uruchomodtegomiejsca1";
inline constexpr char RunToHere[] = "Uruchomdotegomiejsca1";
inline constexpr char RunStep[] = "Wykonywaniekrokowe1";
inline constexpr char Rehearse[] = "mnuiProba";
inline constexpr char InsertFromFile[] = "Wstawzpliku1";
inline constexpr char ReplaceWithFile[] = "Zastpplikiem1";
inline constexpr char AllFiles[] = "Listaplikw1";
inline constexpr char ExternalFiles[] = "Listaplikwzewntrznych1";
inline constexpr char Problems[] = "mnuiProblemy";
inline constexpr char DeleteDatabase[] = "mnuiUsunBaze";
inline constexpr char Properties[] = "Waciwoci1";
inline constexpr char SearchMenu[] = "Szukanie1";
inline constexpr char Find[] = "mnuiZnajdz";
inline constexpr char FindNext[] = "mnuiZnajdzNastepny";
inline constexpr char Replace[] = "mnuiZamien";
inline constexpr char EditMenu[] = "Edycja1";
inline constexpr char Cut[] = "mnuiWytnij";
inline constexpr char Copy[] = "mnuiKopiuj";
inline constexpr char Paste[] = "mnuiWklej";
inline constexpr char Undo[] = "mnuiCofnij";
inline constexpr char Redo[] = "mnuiPonow";
inline constexpr char SelectAll[] = "mnuiZaznaczWszystko";
inline constexpr char BarIfDef[] = "mnuiBarIfDef";
inline constexpr char BarIfNDef[] = "mnuiBarIfNDef";
inline constexpr char BarPositiveCheck[] = "mnuiBarIfCheck";
inline constexpr char BarNegativeCheck[] = "mnuiBarIfNCheck";
inline constexpr char BarEndIf[] = "mnuiBarEndIf";
inline constexpr char BarInsertBlob[] = "mnuiBarBlob";
inline constexpr char BarBlobInfo[] = "mnuiBarInfoOBlobie";
inline constexpr char BarUpperCase[] = "mnuiBarUpperCase";
inline constexpr char BarLowerCase[] = "mnuiBarLowerCase";
inline constexpr char BarTitleCase[] = "mnuiBarTitleCase";
inline constexpr char BarToggleCase[] = "mnuiBarToggleCase";
inline constexpr char BarNormalSelection[] = "mnuiBarNormalny";
inline constexpr char BarLineSelection[] = "mnuiBarLinia";
inline constexpr char BarBlockSelection[] = "mnuiBarBlok";
inline constexpr char HelpMenu[] = "Pomoc1";
inline constexpr char About[] = "OProgramie1";
// The step list's popup.
inline constexpr char StepListPopup[] = "PopupMenu1";
inline constexpr char AddStep[] = "Dodajkrok1";
inline constexpr char RemoveStep[] = "Usukrok1";
inline constexpr char MoveStepDown[] = "Przesukrokwd1";
inline constexpr char MoveStepUp[] = "Przesukrokwgr1";
inline constexpr char RenameStep[] = "Zmiennazw1";
// The script pane's popup.
inline constexpr char ScriptPopup[] = "PopupMenu2";
inline constexpr char PopupCut[] = "Wytnij1";
inline constexpr char PopupCopy[] = "Kopiuj1";
inline constexpr char PopupPaste[] = "Wklej1";
inline constexpr char PopupFind[] = "Znajd1";
inline constexpr char PopupFindNext[] = "Znajdnastpny1";
inline constexpr char PopupReplace[] = "Zamie1";
inline constexpr char IfDef[] = "mnuiIfDef";
inline constexpr char IfNDef[] = "mnuiIfNDef";
inline constexpr char PositiveCheck[] = "De1";
inline constexpr char NegativeCheck[] = "SprawdzeniewarunkowenegatywneIFNCHECK1";
inline constexpr char EndIf[] = "mnuiEndIf";
inline constexpr char InsertBlob[] = "BLOB1";
inline constexpr char BlobInfo[] = "Infooblobie1";
inline constexpr char UpperCase[] = "UpperCase1";
inline constexpr char LowerCase[] = "mnuiLowerCase";
inline constexpr char TitleCase[] = "FirstCharUpper1";
inline constexpr char ToggleCase[] = "oggleCase1";
inline constexpr char NormalSelection[] = "Normalny1";
inline constexpr char LineSelection[] = "Linia1";
inline constexpr char BlockSelection[] = "Blok1";
} // namespace MenuName

struct TMenuRow {
    enum TKind {
        Menu,      // a menu of the bar
        Popup,     // a popup menu of the window
        SubMenu,   // a menu inside the one being filled, up to its End
        End,
        Item,
        Choice,    // one of the exclusive items of its menu; the first starts checked
        Toggle,    // an item ticked on and off, ticked at first
        Separator,
    };
    TKind Kind;
    const char* Name = "";    // the object name; the unnamed submenus have none
    const char* Caption = ""; // UTF-8
    int Key = 0;              // QKeyCombination::toCombined(), 0 for none
    void (*Run)(T_frmKrokownikMain&) = nullptr;
    // The key is only shown: the pane with the focus takes it (Ctrl+Z), or
    // the popup's item of the same command does (Ctrl+B).
    bool KeyShownOnly = false;
};

// The bar's menus first, then the popups, in their order on screen.
std::span<const TMenuRow> MainMenuRows();

} // namespace krk
