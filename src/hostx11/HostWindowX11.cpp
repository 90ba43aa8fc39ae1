/*
 * Carries host messages over a separate X connection, opened lazily on first use and tried only
 * once. Open creates an unmapped input-only window that watches its own property changes, and
 * interns the message, property and type atoms. PostMessage sends one client message of four
 * 32-bit words. SendCopyData stores the bytes in a property of that window, names the property in
 * a client message, then waits up to the timeout for the host to delete it. Every incoming event
 * passes through HandleEvent: from Poll when the socket notifier fires, from the wait loop, or
 * from DrainQueued.
 */
#include "hostx11/HostWindowX11.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace krk {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    // only_if_exists is 0, so the atom is created when absent; a failed request gives
    // XCB_ATOM_NONE.
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// A message of the host protocol: four 32-bit words to the host's window.
xcb_client_message_event_t HostMessage(std::uint32_t host, xcb_atom_t type, std::array<std::uint32_t, 4> words)
{
    // Format 32 makes data32 hold the words, and window names the host as the message's target.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = host;
    ev.type = type;
    for (std::size_t i = 0; i < words.size(); ++i)
        ev.data.data32[i] = words[i];
    return ev;
}

} // namespace

THostWindowX11::THostWindowX11(const QString& displayName, QObject* parent)
    : QObject(parent), displayName_(displayName)
{
}

THostWindowX11::~THostWindowX11()
{
    Close();
}

bool THostWindowX11::Open()
{
    // After the first attempt, later calls only report its outcome, so a missing display is not
    // retried for each message.
    if (tried_)
        return conn_ != nullptr;
    tried_ = true;
    QByteArray name = displayName_.toLocal8Bit();
    if (name.isEmpty()) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env)
            return false;
        name = env;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number comes from the display name; ":0.1", for example, skips one root.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = it.data;

    window_ = xcb_generate_id(c);
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The 1 by 1 input-only window is never mapped; its property-change mask lets it see the host
    // delete the copy-data property.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const char title[] = "Krokownik";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    atomMessage_ = InternAtom(c, "KROKOWNIK_MESSAGE");
    atomProperty_ = InternAtom(c, "KROKOWNIK_COPYDATA");
    atomType_ = InternAtom(c, "KROKOWNIK_CP1250");
    // Room for the property request's own header.
    maxPropertyBytes_ = xcb_get_maximum_request_length(c) * 4u - 64u;
    xcb_flush(c);
    if (xcb_connection_has_error(c) || atomMessage_ == XCB_ATOM_NONE) {
        xcb_disconnect(c);
        window_ = 0;
        return false;
    }
    conn_ = c;
    // The notifier calls Poll whenever the socket becomes readable, so host messages are handled
    // from Qt's event loop.
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Poll(); });
    return true;
}

void THostWindowX11::RoundTrip()
{
    // The input-focus reply can only arrive after the server has handled every earlier request.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

void THostWindowX11::Sync()
{
    if (!conn_ || xcb_connection_has_error(conn_))
        return;
    RoundTrip();
    DrainQueued();
}

void THostWindowX11::Close()
{
    delete notifier_;
    notifier_ = nullptr;
    if (conn_) {
        if (!xcb_connection_has_error(conn_)) {
            xcb_destroy_window(conn_, window_);
            // The round trip makes the window's destruction reach the server before the connection
            // closes.
            RoundTrip();
        }
        xcb_disconnect(conn_);
        conn_ = nullptr;
    }
    window_ = 0;
}

std::uint32_t THostWindowX11::OwnWindow()
{
    return Open() ? window_ : 0;
}

bool THostWindowX11::IsHostWindow(std::uint32_t host)
{
    if (host <= 1 || !Open())
        return false;
    // Only one id is remembered: asking about it again costs no server request, and asking about a
    // different id replaces it.
    if (host == checkedHost_)
        return hostValid_;
    checkedHost_ = host;
    hostValid_ = false;
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    // With a base of 0x2400000 and a mask of 0x1FFFFF, id 0x2400005 masks to the base, so it is
    // one of this connection's own windows.
    if ((host & ~setup->resource_id_mask) == setup->resource_id_base)
        return false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == host)
            return false;
    // A window that does not exist gives no reply but an error, which is freed.
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, host), &error);
    std::free(error);
    if (!reply)
        return false;
    std::free(reply);
    hostValid_ = true;
    return true;
}

void THostWindowX11::PostMessage(std::uint32_t host, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    if (!IsHostWindow(host))
        return;
    const auto ev = HostMessage(host, atomMessage_,
                                {msg, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam), 0});
    // Errors (a host window that is gone) come back as events and are dropped.
    xcb_send_event(conn_, 0, host, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
}

void THostWindowX11::SendCopyData(std::uint32_t host, const std::string& bytes)
{
    if (!IsHostWindow(host))
        return;
    // Text longer than one property request allows is cut to maxPropertyBytes_.
    auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), maxPropertyBytes_));
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atomProperty_, atomType_, 8, count, bytes.data());

    const auto ev = HostMessage(host, atomMessage_, {WM_COPYDATA, window_, atomProperty_, count});
    // The checked send lets xcb_request_check wait for an error such as a bad window.
    auto cookie =
        xcb_send_event_checked(conn_, 0, host, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
        // No such host window: nobody will take the text.
        std::free(error);
        xcb_delete_property(conn_, window_, atomProperty_);
        xcb_flush(conn_);
        DrainQueued();
        return;
    }

    // Wait until the host has read and deleted the property. The change made
    // above is seen first, so a deletion left over from an earlier message
    // cannot end the wait.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    bool newValueSeen = false;
    bool deleted = false;
    // Events found during the wait are all handled, so host messages are still delivered; only the
    // deletion ends the loop.
    while (!deleted && !xcb_connection_has_error(conn_)) {
        xcb_generic_event_t* e = xcb_poll_for_event(conn_);
        if (e) {
            deleted = HandleEvent(e, newValueSeen);
            std::free(e);
            continue;
        }
        // With a timeout of 5000 and 4800 ms already spent, poll waits at most 200 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(left));
    }
    if (!deleted && !xcb_connection_has_error(conn_)) {
        // The host did not answer in time: take the text back and go on.
        xcb_delete_property(conn_, window_, atomProperty_);
        xcb_flush(conn_);
    }
    // Events read into the queue during the wait are handled before returning.
    DrainQueued();
}

void THostWindowX11::Poll()
{
    if (!conn_)
        return;
    bool newValueSeen = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        HandleEvent(e, newValueSeen);
        std::free(e);
    }
    // The notifier is disabled so that a broken socket does not keep waking Poll.
    if (xcb_connection_has_error(conn_) && notifier_)
        notifier_->setEnabled(false);
}

void THostWindowX11::DrainQueued()
{
    bool newValueSeen = false;
    // Only events already read are handled; nothing new is read from the socket.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(conn_)) {
        HandleEvent(e, newValueSeen);
        std::free(e);
    }
}

bool THostWindowX11::HandleEvent(const void* event, bool& newValueSeen)
{
    auto* e = static_cast<const xcb_generic_event_t*>(event);
    // The high bit marks events sent by another client, so masking it lets sent client messages
    // match.
    switch (e->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (cm->type == atomMessage_ && cm->format == 32)
            Deliver(cm->data.data32[0], static_cast<std::int32_t>(cm->data.data32[1]),
                    static_cast<std::int32_t>(cm->data.data32[2]));
        return false;
    }
    case XCB_PROPERTY_NOTIFY: {
        auto* pn = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (pn->window != window_ || pn->atom != atomProperty_)
            return false;
        if (pn->state == XCB_PROPERTY_NEW_VALUE) {
            newValueSeen = true;
            return false;
        }
        // A deletion counts only after the new value was seen within the same call, so a deletion
        // left over from an earlier message is ignored.
        return newValueSeen;
    }
    default:
        return false;
    }
}

} // namespace krk
