/*
 * Hands the translator to the application object and calls it for a window. Without an
 * application, or before a translator is set, both functions do nothing.
 */
#include "editor/WindowTranslator.h"
#include "editor/KrkApplication.h"

namespace krk {

void SetWindowTranslator(TWindowTranslator translator)
{
    if (auto* app = TKrkApplication::Instance())
        app->SetWindowTranslator(std::move(translator));
}

void TranslateWindow(QWidget& window, const QString& componentName)
{
    auto* app = TKrkApplication::Instance();
    if (app && app->WindowTranslator())
        app->WindowTranslator()(window, componentName);
}

} // namespace krk
