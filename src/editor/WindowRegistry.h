#pragma once
// The program's main window and its single-instance windows, found by class
// name (without namespace). The application object keeps the registry.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace krk {

class TWindowRegistry {
public:
    // The first window offered becomes the main window, until it is freed.
    bool OfferMainWindow(QWidget* window);
    QWidget* MainWindow() const { return mainWindow_; }

    void Register(QWidget* window);
    QWidget* Find(const QString& className);
    void Unregister(const QString& className);

private:
    struct TEntry {
        QString className;
        QPointer<QWidget> window;
    };
    QPointer<QWidget> mainWindow_;
    std::vector<TEntry> entries_;
};

QString WindowClassName(const QObject* window);
// The application's registry; without a TKrkApplication nothing registers.
void RegisterWindow(QWidget* window);
QWidget* FindRegisteredWindow(const QString& className);
void UnregisterWindow(const QString& className);

} // namespace krk
