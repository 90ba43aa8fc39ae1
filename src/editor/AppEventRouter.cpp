/*
 * Sends application exceptions and hints to the open base windows, newest first, and then sends
 * exceptions to the application's own handler. The free functions reach the router through the
 * TKrkApplication instance and do nothing when there is none. Windows join with Subscribe and
 * leave with Unsubscribe. Each delivery walks a snapshot of guarded pointers, so handlers may open
 * or close windows. ExceptionMessage turns a captured exception into displayable text.
 */
#include "editor/AppEventRouter.h"
#include "editor/KrkApplication.h"
#include "editor/QtText.h"
#include "editor/frmAncestor.h"

#include <algorithm>

namespace krk {

void TAppEventRouter::Subscribe(T_frmAncestor* window)
{
    subscribers_.push_back(window);
}

void TAppEventRouter::Unsubscribe(T_frmAncestor* window)
{
    // std::erase removes every entry equal to the pointer, so a window subscribed twice leaves
    // completely.
    std::erase(subscribers_, window);
}

std::vector<QPointer<T_frmAncestor>> TAppEventRouter::NewestFirst() const
{
    return {subscribers_.rbegin(), subscribers_.rend()};
}

void TAppEventRouter::Exception(const QString& message, QObject* sender)
{
    // The loop walks a copy, so a handler that subscribes or unsubscribes does not disturb it; a
    // window destroyed meanwhile reads as null and is skipped.
    for (auto& w : NewestFirst())
        if (w)
            w->AppException(message, sender);
    if (applicationHandler_)
        applicationHandler_(message, sender);
}

void TAppEventRouter::Hint(const QString& hint)
{
    for (auto& w : NewestFirst())
        if (w)
            w->AppHint(hint);
}

QString ExceptionMessage(std::exception_ptr error)
{
    try {
        // A null pointer throws nothing and falls through to the fixed text below, as does any
        // exception not derived from std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return FromCp1250(e.what());
    } catch (...) {
    }
    return QStringLiteral("Nieznany wyjątek");
}

void HandleAppException(const QString& message, QObject* sender)
{
    if (auto* app = TKrkApplication::Instance())
        app->Events().Exception(message, sender);
}

void HandleAppException(std::exception_ptr error, QObject* sender)
{
    HandleAppException(ExceptionMessage(error), sender);
}

void SetApplicationExceptionHandler(std::function<void(const QString&, QObject*)> handler)
{
    if (auto* app = TKrkApplication::Instance())
        app->Events().SetApplicationHandler(std::move(handler));
}

void SetErrorServices(TUiServices* services)
{
    if (auto* app = TKrkApplication::Instance())
        app->Events().SetErrorServices(services);
}

void HandleAppHint(const QString& hint)
{
    if (auto* app = TKrkApplication::Instance())
        app->Events().Hint(hint);
}

} // namespace krk
