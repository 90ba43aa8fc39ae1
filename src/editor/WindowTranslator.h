#pragma once
// Translation of a window's texts, called once per window before it is first
// shown (its controls all exist then). The application object keeps the
// translator.

#include <QString>

#include <functional>

class QWidget;

namespace krk {

using TWindowTranslator = std::function<void(QWidget& window, const QString& componentName)>;

void SetWindowTranslator(TWindowTranslator translator);
void TranslateWindow(QWidget& window, const QString& componentName);

} // namespace krk
