#pragma once
// The application's error and hint events: every open base window gets
// them, newest first, then the application's own handler. The application
// object keeps the router.

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QObject;

namespace krk {

class T_frmAncestor;
class TUiServices;

class TAppEventRouter {
public:
    using THandler = std::function<void(const QString& message, QObject* sender)>;

    void Subscribe(T_frmAncestor* window);
    void Unsubscribe(T_frmAncestor* window);
    void Exception(const QString& message, QObject* sender);
    void Hint(const QString& hint);

    void SetApplicationHandler(THandler handler) { applicationHandler_ = std::move(handler); }
    TUiServices* ErrorServices() const { return errorServices_; }
    void SetErrorServices(TUiServices* services) { errorServices_ = services; }

private:
    // A handler may open or close windows: the copy it walks skips the
    // ones that are gone meanwhile.
    std::vector<QPointer<T_frmAncestor>> NewestFirst() const;

    // Open base windows, oldest first.
    std::vector<T_frmAncestor*> subscribers_;
    THandler applicationHandler_;
    TUiServices* errorServices_ = nullptr;
};

// The text of an exception (Windows-1250 messages converted).
QString ExceptionMessage(std::exception_ptr error);
// Through the application's router (nothing without a TKrkApplication).
void HandleAppException(const QString& message, QObject* sender);
void HandleAppException(std::exception_ptr error, QObject* sender);
void SetApplicationExceptionHandler(std::function<void(const QString& message, QObject* sender)> handler);
// The services that show a base window's application error: the main window
// hands over the program's (a batch run logs the text instead of waiting for
// somebody to close a box); null puts the message boxes back.
void SetErrorServices(TUiServices* services);
void HandleAppHint(const QString& hint);

} // namespace krk
