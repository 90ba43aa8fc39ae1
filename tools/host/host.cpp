// Reference host window for Krokownik's host messages (see
// docs/host-messages.md). Opens a window, prints its id, then prints every
// message it receives as one line on standard output.
//
//   krokownik-host [--display NAME] [--abort-after N] [--keep-copydata]
//                  [--timeout SECONDS] [--stay]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>

namespace {

// Compared with the first long of each ClientMessage, so the sending side must use the same
// values.
constexpr long WM_COPYDATA = 0x004A;
constexpr long WM_ABORT_REQUEST = 1024 + 400;
constexpr long WM_STEP_PROGRESS = 1024 + 667;
constexpr long WM_RUN_FINISHED = 1024 + 669;

// Windows-1250 bytes 0x80..0xFF as Unicode code points.
const std::uint16_t cp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Writes cp as one to three UTF-8 bytes, which covers every 16-bit table entry; for example 0x00F3
// gives 0xC3 then 0xB3.
void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text as UTF-8 on one line: backslash, CR, LF and other control
// characters are written as escapes.
std::string PrintableUtf8(const unsigned char* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            // A control byte such as 0x1B is written as the four characters \x1B.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c < 0x80)
            out += static_cast<char>(c);
        else
            AppendUtf8(out, cp1250High[c - 0x80]);
    }
    return out;
}

// Returning 0 lets Xlib continue instead of exiting, e.g. when a copy-data sender's window has
// already gone.
int IgnoreErrors(Display*, XErrorEvent* e)
{
    std::fprintf(stderr, "X error %d (request %d) ignored\n", e->error_code, e->request_code);
    return 0;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: krokownik-host [--display NAME] [--abort-after N] [--keep-copydata]\n"
                 "                      [--timeout SECONDS] [--stay]\n");
}

} // namespace

int main(int argc, char** argv)
{
    const char* displayName = nullptr;
    // Zero for abortAfter or timeoutSeconds leaves that feature off; a non-numeric value parses as
    // 0 and does the same.
    long abortAfter = 0;
    bool keepCopyData = false;
    long timeoutSeconds = 0;
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument; a missing value prints the usage and exits with 64.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(64);
            }
            return argv[++i];
        };
        if (a == "--display")
            displayName = value();
        else if (a == "--abort-after")
            abortAfter = std::strtol(value(), nullptr, 10);
        else if (a == "--keep-copydata")
            keepCopyData = true;
        else if (a == "--timeout")
            timeoutSeconds = std::strtol(value(), nullptr, 10);
        else if (a == "--stay")
            stay = true;
        else {
            Usage();
            return 64;
        }
    }

    // A null name makes Xlib use the DISPLAY environment variable.
    Display* dpy = XOpenDisplay(displayName);
    if (!dpy) {
        std::fprintf(stderr, "krokownik-host: cannot open display %s\n", XDisplayName(displayName));
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    int screen = DefaultScreen(dpy);
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 320, 80, 1, BlackPixel(dpy, screen),
                                     WhitePixel(dpy, screen));
    XStoreName(dpy, win, "Krokownik host");
    XMapWindow(dpy, win);
    Atom messageAtom = XInternAtom(dpy, "KROKOWNIK_MESSAGE", False);
    // The window must exist and be mapped on the server before its id is printed, so a reader of
    // the WINDOW line can message it at once.
    XSync(dpy, False);

    std::printf("WINDOW %lu\n", static_cast<unsigned long>(win));
    std::fflush(stdout);

    // Target for the abort request; 0 means no copy-data message has arrived yet, and then no
    // abort is sent.
    Window lastSender = 0;
    long progressCount = 0;
    int fd = ConnectionNumber(dpy);
    for (;;) {
        // select only runs when Xlib's queue is empty, because events already buffered would not
        // make the socket readable again.
        if (XPending(dpy) == 0) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            // The timeout restarts on every wait, so it limits the silence between events, not the
            // whole run.
            timeval tv{timeoutSeconds, 0};
            int r = select(fd + 1, &fds, nullptr, nullptr, timeoutSeconds > 0 ? &tv : nullptr);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                std::printf("TIMEOUT\n");
                std::fflush(stdout);
                return 2;
            }
            // A readable socket may still hold no complete event, so the queue is checked again
            // before blocking in XNextEvent.
            if (XPending(dpy) == 0)
                continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != ClientMessage || ev.xclient.message_type != messageAtom || ev.xclient.format != 32)
            continue;
        const long* l = ev.xclient.data.l;
        // Only the low 32 bits of each long are used.
        auto msg = static_cast<std::int32_t>(l[0]);
        auto wParam = static_cast<std::int32_t>(l[1]);
        auto lParam = static_cast<std::int32_t>(l[2]);
        // For copy data, l[1] is the sender window, l[2] the property atom holding the bytes and
        // l[3] their count.
        if (msg == WM_COPYDATA) {
            Window sender = static_cast<Window>(static_cast<std::uint32_t>(l[1]));
            Atom property = static_cast<Atom>(static_cast<std::uint32_t>(l[2]));
            long count = static_cast<std::uint32_t>(l[3]);
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // The length is in 32-bit units: for 10 bytes, 10/4+1 = 3 units (12 bytes) covers
            // them. The property is deleted on read unless --keep-copydata is given.
            int rc = XGetWindowProperty(dpy, sender, property, 0, count / 4 + 1, keepCopyData ? False : True,
                                        AnyPropertyType, &type, &format, &items, &after, &data);
            lastSender = sender;
            // Only 8-bit data is printed, with the server's item count; otherwise the count the
            // sender announced is shown.
            if (rc == Success && data && format == 8)
                std::printf("WM_COPYDATA from=%lu bytes=%lu text=%s\n", static_cast<unsigned long>(sender), items,
                            PrintableUtf8(data, items).c_str());
            else
                std::printf("WM_COPYDATA from=%lu bytes=%ld unreadable\n", static_cast<unsigned long>(sender), count);
            if (data)
                XFree(data);
            // Flushes so the property deletion reaches the server without waiting for the next
            // request.
            XFlush(dpy);
        } else if (msg == WM_STEP_PROGRESS) {
            auto word = static_cast<std::uint32_t>(wParam);
            std::printf("WM_STEP_PROGRESS wParam=%u lParam=%d step=%u of=%u\n", word, lParam, word / 65535,
                        word % 65535);
            ++progressCount;
            // progressCount only grows, so the abort is sent at most once, when it reaches
            // abortAfter exactly.
            if (abortAfter > 0 && progressCount == abortAfter && lastSender != 0) {
                XEvent abort{};
                abort.xclient.type = ClientMessage;
                abort.xclient.window = lastSender;
                abort.xclient.message_type = messageAtom;
                abort.xclient.format = 32;
                abort.xclient.data.l[0] = WM_ABORT_REQUEST;
                // With no event mask and no propagation, the event goes to the client that created
                // lastSender.
                XSendEvent(dpy, lastSender, False, NoEventMask, &abort);
                XFlush(dpy);
                std::printf("ABORT_SENT to=%lu\n", static_cast<unsigned long>(lastSender));
            }
        } else if (msg == WM_RUN_FINISHED) {
            std::printf("WM_RUN_FINISHED wParam=%d lParam=%d\n", wParam, lParam);
            std::fflush(stdout);
            // Ends the loop with exit code 0 unless --stay keeps the host listening.
            if (!stay)
                break;
        } else {
            std::printf("MESSAGE %d wParam=%d lParam=%d\n", msg, wParam, lParam);
        }
        // Flushed after each message so a reader of a pipe sees every line immediately.
        std::fflush(stdout);
    }
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return 0;
}
