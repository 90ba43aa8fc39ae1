#include "editor/WindowPlacement.h"
#include "editor/KrkApplication.h"
#include "editor/QtText.h"

#include "support/IniFile.h"
#include "support/SystemTools.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>

namespace krk {

QString PlacementFileName()
{
    std::string dir = SystemTools ? SystemTools->PlacementDir : std::string();
    QString name = FromCp1250(dir) + ApplicationTitleText() + QStringLiteral(".placement");
    // A name without a folder lands in the user's configuration folder, not
    // in whatever folder the program was started from.
    if (QDir::isRelativePath(name)) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!base.isEmpty())
            name = QDir(base).filePath(name);
    }
    return name;
}

QRect VisiblePlacement(const QRect& wanted)
{
    // The screen under the title bar, else the one nearest to it.
    const QPoint titleBar(wanted.center().x(), wanted.top());
    QScreen* screen = QGuiApplication::screenAt(titleBar);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        int best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect a = s->availableGeometry();
            const int dx = std::max({a.left() - titleBar.x(), 0, titleBar.x() - a.right()});
            const int dy = std::max({a.top() - titleBar.y(), 0, titleBar.y() - a.bottom()});
            if (best < 0 || dx + dy < best)
                best = dx + dy, screen = s;
        }
    }
    if (!screen)
        return wanted;
    // Room for a title bar above the client area.
    constexpr int TitleBar = 30;
    QRect area = screen->availableGeometry().adjusted(0, TitleBar, 0, 0);
    QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

void SaveWindowPlacement(const QWidget& window, const QString& sectionName)
{
    try {
        std::string file = PlacementFileName().toStdString();
        TMemIniFile ini(file);
        std::string section = sectionName.toStdString();
        // The client area's place, restored as the client area's: a frame
        // position stored and put back as a client position (or the other way
        // round) moves the window by its title bar at every round.
        QRect r = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
        if (!r.isValid())
            r = window.geometry();
        ini.WriteInteger(section, "Left", r.x());
        ini.WriteInteger(section, "Top", r.y());
        ini.WriteInteger(section, "Width", r.width());
        ini.WriteInteger(section, "Height", r.height());
        ini.WriteInteger(section, "State", window.isMaximized() ? 2 : window.isMinimized() ? 1 : 0);
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
        ini.UpdateFile();
    } catch (...) {
    }
}

void RestoreWindowPlacement(QWidget& window, const QString& sectionName)
{
    try {
        TMemIniFile ini(PlacementFileName().toStdString());
        std::string section = sectionName.toStdString();
        if (!ini.SectionExists(section))
            return;
        int w = ini.ReadInteger(section, "Width", window.width());
        int h = ini.ReadInteger(section, "Height", window.height());
        if (w <= 0 || h <= 0)
            w = window.width(), h = window.height();
        QPoint p(ini.ReadInteger(section, "Left", window.geometry().x()),
                 ini.ReadInteger(section, "Top", window.geometry().y()));
        window.setGeometry(VisiblePlacement(QRect(p, QSize(w, h))));
        if (ini.ReadInteger(section, "State", 0) == 2)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    } catch (...) {
    }
}

} // namespace krk
