/*
 * Wait runs the nested loop until Leave, which only acts between Begin and End.
 */
#include "editor/ModalLoop.h"

namespace krk {

bool TModalLoop::Wait()
{
    leaveRequested_ = false;
    loop_.exec(QEventLoop::DialogExec);
    return leaveRequested_;
}

void TModalLoop::Leave()
{
    if (active_) {
        leaveRequested_ = true;
        loop_.exit();
    }
}

} // namespace krk
