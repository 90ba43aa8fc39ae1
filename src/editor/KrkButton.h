#pragma once

#include <QPushButton>

namespace krk {

// A button that gives its modal result to its window when clicked.
class TKrkButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    int ModalResult = 0;
};

} // namespace krk
