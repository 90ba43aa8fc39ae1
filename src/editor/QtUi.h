#pragma once

#include "support/Ui.h"

namespace krk {

// The message box as the engine's window services (message box,
// information box, processing of pending window events). Needs a
// QApplication; holds no state of its own.
TUiServices& QtUi();

} // namespace krk
