/*
 * Records each box's text and count and returns the preset Answer; information boxes take the same
 * path.
 */
#include "support/Ui.h"

namespace krk {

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

} // namespace krk
