/*
 * Keeps the program's main window and one entry per window class name, with names matched without
 * regard to case. The free functions reach the registry through the application object: with no
 * application they do nothing, and FindRegisteredWindow returns null. Entries hold QPointer
 * guards, so Find first drops windows that have already been destroyed. Register relies on Find,
 * so only one window per class name is kept.
 */
#include "editor/WindowRegistry.h"
#include "editor/KrkApplication.h"

#include <algorithm>

namespace krk {

// The first offer wins. Because mainWindow_ is a QPointer it turns null once that window is freed,
// and the next offer then succeeds.
bool TWindowRegistry::OfferMainWindow(QWidget* window)
{
    if (mainWindow_)
        return false;
    mainWindow_ = window;
    return true;
}

void TWindowRegistry::Register(QWidget* window)
{
    if (!window)
        return;
    QString className = WindowClassName(window);
    // A second window of a class already registered is ignored, and the first one stays.
    if (Find(className))
        return;
    entries_.push_back({className, window});
}

QWidget* TWindowRegistry::Find(const QString& className)
{
    // A window that was freed without leaving the registry leaves with it.
    std::erase_if(entries_, [](const TEntry& e) { return e.window.isNull(); });
    for (const auto& e : entries_)
        if (e.className.compare(className, Qt::CaseInsensitive) == 0)
            return e.window;
    return nullptr;
}

void TWindowRegistry::Unregister(const QString& className)
{
    std::erase_if(entries_,
                  [&](const TEntry& e) { return e.className.compare(className, Qt::CaseInsensitive) == 0; });
}

QString WindowClassName(const QObject* window)
{
    // The name has its namespace stripped after the last "::". For example "krk::T_frmAncestor"
    // gives "T_frmAncestor", and a name without "::" comes back unchanged.
    QString name = QString::fromLatin1(window->metaObject()->className());
    int colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

void RegisterWindow(QWidget* window)
{
    if (auto* app = TKrkApplication::Instance())
        app->Windows().Register(window);
}

QWidget* FindRegisteredWindow(const QString& className)
{
    auto* app = TKrkApplication::Instance();
    return app ? app->Windows().Find(className) : nullptr;
}

void UnregisterWindow(const QString& className)
{
    if (auto* app = TKrkApplication::Instance())
        app->Windows().Unregister(className);
}

} // namespace krk
