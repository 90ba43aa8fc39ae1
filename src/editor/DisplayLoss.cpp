/*
 * Detects a broken X11 connection through xcb's error flag and reports it once. The first failed
 * check sets a sticky flag and runs the handler; later checks return true at once.
 */
#include "editor/DisplayLoss.h"
#include "editor/KrkApplication.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace krk {

bool TDisplayLoss::Lost()
{
    if (lost_)
        return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // No X11 connection, as on another platform or without a GUI application, counts as not lost.
    if (!connection || !xcb_connection_has_error(connection))
        return false;
    lost_ = true;
    if (handler_)
        handler_();
    return true;
}

void SetDisplayLostHandler(std::function<void()> handler)
{
    if (auto* app = TKrkApplication::Instance())
        app->Display().SetHandler(std::move(handler));
}

bool DisplayLost()
{
    auto* app = TKrkApplication::Instance();
    return app && app->Display().Lost();
}

} // namespace krk
