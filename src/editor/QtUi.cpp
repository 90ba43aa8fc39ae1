/*
 * Gives the engine its window services through the Qt message box. The engine's texts arrive as
 * Windows-1250 bytes and are converted to QString before they are shown. A single file-local
 * object serves every caller of QtUi.
 */
#include "editor/QtUi.h"
#include "editor/DisplayLoss.h"
#include "editor/QtText.h"
#include "editor/frmMessageBox.h"

#include <QCoreApplication>

namespace krk {

namespace {

class TQtUi : public TUiServices {
public:
    int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) override
    {
        return TfrmMessageBox::ShowMessageBox(FromCp1250(text), kind, buttons, helpContext);
    }
    void ShowInfoMessage(const std::string& text) override
    {
        TfrmMessageBox::ShowInfoMessage(FromCp1250(text));
    }
    void ShowErrorMessage(const std::string& text) override
    {
        TfrmMessageBox::ShowErrorMessage(FromCp1250(text));
    }
    void ProcessMessages() override
    {
        // Pending events are processed only while the display is still there.
        if (!DisplayLost())
            QCoreApplication::processEvents();
    }
    int AskDefaultNo(const std::string& text, int kind, std::uint16_t buttons) override
    {
        TfrmMessageBox box(FromCp1250(text), kind, buttons);
        // No is the default button, so Enter declines.
        box.SetDefaultButton(box.bNo);
        return box.Execute();
    }
};

TQtUi qtUi;

} // namespace

TUiServices& QtUi()
{
    return qtUi;
}

} // namespace krk
