#pragma once

#include <QEventLoop>

namespace krk {

// The nested event loop of a window shown modally, between Begin and End.
class TModalLoop {
public:
    void Begin() { active_ = true; }
    void End() { active_ = false; }
    bool Active() const { return active_; }
    // Runs window events until Leave; false when the wait ended otherwise
    // (the application is ending).
    bool Wait();
    // Ends the current wait; nothing outside Begin and End.
    void Leave();

private:
    QEventLoop loop_;
    bool active_ = false;
    bool leaveRequested_ = false;
};

} // namespace krk
