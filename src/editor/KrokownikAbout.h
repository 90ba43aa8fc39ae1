#pragma once
// The about window: version text, the notice about the program's purpose and
// the maker's web address.

#include "editor/frmAncestorModal.h"

class QLabel;
class QPlainTextEdit;

namespace krk {

class T_frmKrokownikAbout : public T_frmAncestorModal {
    Q_OBJECT
public:
    explicit T_frmKrokownikAbout(QWidget* parent = nullptr);

    QLabel* lblWersjaOpis = nullptr;
    QLabel* lblWersja = nullptr;
    QPlainTextEdit* mmoUwaga = nullptr;
    QLabel* lblWWW = nullptr;
};

} // namespace krk
