#pragma once
// The choice of a conditional definition for a $IFDEF or $IFNDEF directive.

#include "editor/frmAncestorModal.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace krk {

class T_frmKrokownikWyborDefinicji : public T_frmAncestorModal {
    Q_OBJECT
public:
    explicit T_frmKrokownikWyborDefinicji(QWidget* parent = nullptr);

    // Names in their stored order, the first one selected when there is any.
    void SetNames(const std::vector<std::string>& names);
    // The chosen name; empty when the list is empty.
    std::string ChosenName() const;

    // Shows the window modally: the chosen name on OK (empty without
    // definitions), nothing on Cancel.
    static std::optional<std::string> ChooseDefinition(const std::vector<std::string>& names,
                                                       QWidget* parent = nullptr);

    QComboBox* cbxDefinicja = nullptr;
};

} // namespace krk
