#pragma once
// Messages to the host window named by /HWND (an installer that started the
// program and shows the progress itself), and the abort request it may send
// back. The platform layer that carries the messages is a THostChannel; with
// no channel or no host handle every message goes nowhere, silently.

#include <cstdint>
#include <functional>
#include <string>

namespace krk {

inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_COPYDATA = 0x004A;
inline constexpr std::uint32_t WM_STEP_PROGRESS = WM_USER + 667; // 1691
inline constexpr std::uint32_t WM_RUN_FINISHED = WM_USER + 669;  // 1693
inline constexpr std::uint32_t WM_ABORT_REQUEST = WM_USER + 400; // 1424

// k × 65535 + n: k the 1-based position of the step in the range, n the
// number of steps in the range (65535, not 65536, as hosts decode it).
std::int32_t StepProgressWord(std::int32_t k, std::int32_t n);
// The copy-data text of a step: its name, or name + " (" + description + ")"
// when the description is not empty. Both are Windows-1250 bytes.
std::string StepCopyDataText(const std::string& name, const std::string& description);

// Carries messages between this program and a host window.
class THostChannel {
public:
    using TMessageHandler = std::function<void(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)>;

    virtual ~THostChannel() = default;
    // Synchronous: returns when the host has taken the bytes (or gave up).
    virtual void SendCopyData(std::uint32_t host, const std::string& bytes) = 0;
    // Posted: returns at once.
    virtual void PostMessage(std::uint32_t host, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) = 0;
    // Delivers the messages that arrived meanwhile to the handler.
    virtual void Poll() {}
    // Returns when the messages sent so far cannot be lost any more, even if
    // the program ends right after.
    virtual void Sync() {}
    // Messages sent to this program's window.
    void SetMessageHandler(TMessageHandler handler) { handler_ = std::move(handler); }

protected:
    void Deliver(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
    {
        if (handler_)
            handler_(msg, wParam, lParam);
    }

private:
    TMessageHandler handler_;
};

class THostWindow {
public:
    THostWindow() = default;
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;
    ~THostWindow();

    // The host window's handle; 0 means none.
    void SetHandle(std::uint32_t handle) { handle_ = handle; }
    std::uint32_t Handle() const { return handle_; }

    // The channel is not owned; nullptr detaches it.
    void SetChannel(THostChannel* channel);
    THostChannel* Channel() const { return channel_; }

    // WM_COPYDATA with the text (Windows-1250 bytes, no terminating zero).
    void SendCopyData(const std::string& text);
    // WM_STEP_PROGRESS: wParam the step progress word, lParam the percentage.
    void PostStepProgress(std::int32_t progressWord, std::int32_t percent);
    // WM_RUN_FINISHED: wParam -1, lParam the exit code. Returns once the
    // message is safe, as the program usually ends right after.
    void PostRunFinished(std::int32_t exitCode);
    // Lets the channel deliver what arrived (the abort request).
    void Poll();

    // WM_ABORT_REQUEST from any program: passed on to OnAbortRequest (the
    // runner's stop request); the host window keeps no state of its own.
    void RequestAbort();
    std::function<void()> OnAbortRequest;

private:
    void Receive(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam);

    std::uint32_t handle_ = 0;
    THostChannel* channel_ = nullptr;
};

} // namespace krk
