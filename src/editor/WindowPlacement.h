#pragma once
// Remembered placement of the windows: one INI file for all windows, one
// section per window name.

#include <QRect>
#include <QString>

class QWidget;

namespace krk {

QString PlacementFileName();
// A window's client rectangle moved (and shrunk) onto the screen under its
// title bar, or the nearest screen, with room for the title bar.
QRect VisiblePlacement(const QRect& wanted);
// Errors lose the placement without a message.
void SaveWindowPlacement(const QWidget& window, const QString& section);
void RestoreWindowPlacement(QWidget& window, const QString& section);

} // namespace krk
