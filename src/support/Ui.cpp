#include "support/Ui.h"

namespace krk {

namespace {
TQuietUi quietUi;
TUiServices* current = &quietUi;
} // namespace

int TQuietUi::ShowMessageBox(const std::string& text, int, std::uint16_t, int)
{
    LastText = text;
    ++Count;
    return Answer;
}

void TQuietUi::ShowInfoMessage(const std::string& text)
{
    ShowMessageBox(text, mkInformation, mbOK, 0);
}

TUiServices& Ui()
{
    return *current;
}

void SetUi(TUiServices* ui)
{
    current = ui ? ui : &quietUi;
}

} // namespace krk
