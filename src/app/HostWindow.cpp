/*
 * Builds the numbers and texts sent to the host window and forwards them through the attached
 * channel, but only when both a host handle and a channel are set. Messages coming back from the
 * channel are routed to Receive, which turns the abort request into a call of OnAbortRequest.
 */
#include "app/HostWindow.h"

namespace krk {

std::int32_t StepProgressWord(std::int32_t k, std::int32_t n)
{
    // Multiplying as unsigned lets a large k wrap instead of overflowing a signed value; for
    // example k 2 and n 5 give 131075.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * 65535u + static_cast<std::uint32_t>(n));
}

std::string StepCopyDataText(const std::string& name, const std::string& description)
{
    if (description.empty())
        return name;
    return name + " (" + description + ")";
}

THostWindow::~THostWindow()
{
    // Detaching clears the handler that captures this window, so the channel cannot call into it
    // after it is destroyed.
    SetChannel(nullptr);
}

void THostWindow::SetChannel(THostChannel* channel)
{
    // The old channel's handler is cleared first, so only the channel attached now ever delivers
    // to this window.
    if (channel_)
        channel_->SetMessageHandler(nullptr);
    channel_ = channel;
    if (channel_)
        channel_->SetMessageHandler(
            [this](std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) { Receive(msg, wParam, lParam); });
}

void THostWindow::SendCopyData(const std::string& text)
{
    if (handle_ != 0 && channel_)
        channel_->SendCopyData(handle_, text);
}

void THostWindow::PostStepProgress(std::int32_t progressWord, std::int32_t percent)
{
    if (handle_ != 0 && channel_)
        channel_->PostMessage(handle_, WM_STEP_PROGRESS, progressWord, percent);
}

void THostWindow::PostRunFinished(std::int32_t exitCode)
{
    if (handle_ != 0 && channel_) {
        channel_->PostMessage(handle_, WM_RUN_FINISHED, -1, exitCode);
        channel_->Sync();
    }
}

void THostWindow::Poll()
{
    if (channel_)
        channel_->Poll();
}

void THostWindow::RequestAbort()
{
    if (OnAbortRequest)
        OnAbortRequest();
}

void THostWindow::Receive(std::uint32_t msg, std::int32_t, std::int32_t)
{
    // Only the abort request is acted on, and its parameters are ignored.
    if (msg == WM_ABORT_REQUEST)
        RequestAbort();
}

} // namespace krk
