#pragma once
// The connection to the display breaking. From then on window events are no
// longer processed: the window system's own reaction would end the process
// on the spot.

#include <functional>

namespace krk {

class TDisplayLoss {
public:
    void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Checks the connection; the first time it is found broken the handler
    // runs.
    bool Lost();

private:
    std::function<void()> handler_;
    bool lost_ = false;
};

// The application's (nothing is lost without a TKrkApplication). The handler
// is called once, on the user-interface thread.
void SetDisplayLostHandler(std::function<void()> handler);
bool DisplayLost();

} // namespace krk
