#include "editor/CaptionWidth.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace krk {

int CaptionWidth(const QWidget& window)
{
    // The window manager draws the caption in a font of its own, commonly a
    // bold one of about 13 pixels, and many draw the window menu icon and
    // the minimise, maximise and close buttons whatever the window asks for.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPixelSize(std::max(13, QFontInfo(font).pixelSize()));
    const int text = QFontMetrics(font).horizontalAdvance(window.windowTitle());
    constexpr int Buttons = 4;
    constexpr int Button = 24;
    constexpr int Margins = 2 * 12;
    return text + Buttons * Button + Margins;
}

void FitCaption(QWidget& window)
{
    const int needed = CaptionWidth(window);
    if (window.width() >= needed)
        return;
    if (window.minimumWidth() == window.maximumWidth())
        window.setFixedWidth(needed);
    else
        window.resize(needed, window.height());
}

} // namespace krk
