/*
 * Turns the frame into a dialog 379 pixels wide with the left button panel hidden and the focus on
 * OK, and maps Escape to the cancel path.
 */
#include "editor/frmAncestorModal.h"

#include "support/Ui.h"

#include <QKeyEvent>

namespace krk {

T_frmAncestorModal::T_frmAncestorModal(const QString& componentName, QWidget* parent)
    : T_frmAncestor(componentName, parent)
{
    setWindowFlags(Qt::Dialog);
    resize(379, height());
    PanelLewy->hide();
    SetVisibleButtons(bOK | bAnuluj | bPomoc);
    SetActiveControl(btnOK);
}

void T_frmAncestorModal::FormActivate()
{
    T_frmAncestor::FormActivate();
    ColourButtonBar();
}

void T_frmAncestorModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking a usable Cancel button lets ButtonClicked set mrCancel; otherwise close() runs
        // closeEvent.
        if (btnClose->ModalResult == mrCancel && btnClose->isVisible() && btnClose->isEnabled())
            btnClose->click();
        else
            close();
        return;
    }
    T_frmAncestor::keyPressEvent(event);
}

} // namespace krk
