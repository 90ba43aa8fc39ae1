#pragma once
// The host messages over X11. The program keeps its own small unmapped
// window on a separate X connection: it carries the copy-data property and
// receives the host's abort request, whatever platform Qt itself uses. With
// no display (no DISPLAY, server unreachable) nothing is sent, silently.

#include "app/HostWindow.h"

#include <QObject>
#include <QString>

#include <cstdint>

struct xcb_connection_t;
class QSocketNotifier;

namespace krk {

class THostWindowX11 : public QObject, public THostChannel {
    Q_OBJECT
public:
    // displayName empty: the DISPLAY environment variable. The connection is
    // opened at the first message.
    explicit THostWindowX11(const QString& displayName = QString(), QObject* parent = nullptr);
    ~THostWindowX11() override;

    void SendCopyData(std::uint32_t host, const std::string& bytes) override;
    void PostMessage(std::uint32_t host, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) override;
    void Poll() override;
    // A round trip: the X server has then handled every request sent so far.
    // Without it, a message sent just before the program ends may be dropped
    // with the closing connection.
    void Sync() override;

    // Opens the connection now; false without a display.
    bool Open();
    // This program's window id for the host (0 without a display).
    std::uint32_t OwnWindow();
    // How long SendCopyData waits for the host to take the text.
    void SetCopyDataTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    int CopyDataTimeout() const { return timeoutMs_; }

    // A real window of another client: not 0 or 1 (the pointer and focus
    // pseudo-windows of a sent event), not a root window, not one of ours,
    // and existing. Anything else counts as no host. Checked once per id.
    bool IsHostWindow(std::uint32_t host);

private:
    void Close();
    void RoundTrip();
    // true when the event was the deletion of the copy-data property.
    bool HandleEvent(const void* event, bool& newValueSeen);
    void DrainQueued();

    QString displayName_;
    bool tried_ = false;
    xcb_connection_t* conn_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t atomMessage_ = 0;
    std::uint32_t atomProperty_ = 0;
    std::uint32_t atomType_ = 0;
    std::uint32_t maxPropertyBytes_ = 0;
    std::uint32_t checkedHost_ = 0;
    bool hostValid_ = false;
    int timeoutMs_ = 5000;
};

} // namespace krk
