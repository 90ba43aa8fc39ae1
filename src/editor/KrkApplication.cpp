/*
 * Sets up the one application object, its instance pointer and its event filter, and keeps
 * exceptions escaping event handling from ending the process.
 */
#include "editor/KrkApplication.h"
#include "editor/QtText.h"

#include "support/SystemTools.h"

namespace krk {

TKrkApplication::TKrkApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    instance_ = this;
    installEventFilter(&filter_);
}

TKrkApplication::~TKrkApplication()
{
    removeEventFilter(&filter_);
    instance_ = nullptr;
}

bool TKrkApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The exception goes to HandleAppException with its receiver; the event then reports
        // unhandled and the loop continues.
        HandleAppException(std::current_exception(), receiver);
    }
    return false;
}

QString ApplicationTitleText()
{
    // A null SystemTools or an empty title falls back to Qt's application name.
    if (SystemTools && !SystemTools->ApplicationTitle.empty())
        return FromCp1250(SystemTools->ApplicationTitle);
    return QCoreApplication::applicationName();
}

} // namespace krk
