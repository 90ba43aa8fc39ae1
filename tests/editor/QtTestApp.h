#pragma once
// The one application object of the editor tests, created on first use, and
// helpers that act on modal windows while they are shown.

#include "editor/KrkApplication.h"
#include "support/SystemTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace krk_test {

inline QApplication& QtApp()
{
    if (!QCoreApplication::instance()) {
        // Windows are never shown on a screen in the tests.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "test_editor";
        static char* argv[] = {arg0, nullptr};
        new krk::TKrkApplication(argc, argv);
        // The user's settings of the tests stay in a folder of their own.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    }
    krk::InitSystemTools();
    return *qApp;
}

// Runs action on the modal window as soon as one is shown (within 5 s).
inline void WhenModalShown(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (modal)
            action(modal);
    });
    timer->start(5);
}

// Types text into a widget key by key, Polish letters included (QTest's
// own typing knows only ASCII).
inline void TypeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        int key = c == QLatin1Char('\n') ? Qt::Key_Return : 0;
        QString t = c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Runs action on the modal window of type T as soon as one is the active
// modal window (within 5 s); another modal window shown first is passed by.
template <typename T>
void WhenShown(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window && clock->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (window)
            action(window);
    });
    timer->start(5);
}

// Processes window events until done() or the time is up.
inline bool ProcessUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace krk_test
