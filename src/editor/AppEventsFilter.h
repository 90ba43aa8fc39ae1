#pragma once

#include <QObject>
#include <QString>

namespace krk {

// The application-wide part of the base windows: hints of the control under
// the mouse, and the background of the focused edit control.
class TAppEventsFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetHint(const QString& hint);

    QString lastHint_;
};

} // namespace krk
