#pragma once

#include "editor/frmAncestor.h"

namespace krk {

// The base of the windows shown modally: a dialog frame, OK, close and help.
class T_frmAncestorModal : public T_frmAncestor {
    Q_OBJECT
public:
    explicit T_frmAncestorModal(const QString& componentName, QWidget* parent = nullptr);

protected:
    void FormActivate() override;
    // Escape cancels the window as its cancel button does.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace krk
