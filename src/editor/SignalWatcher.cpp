/*
 * Turns POSIX signals into the Qt signal Received through a pipe. The handler writes one byte
 * holding the signal number into the pipe. A QSocketNotifier on the read end then calls ReadPipe
 * from the event loop, which emits Received once for each byte. The pipe and the saved previous
 * actions are file-level statics shared by every instance. The destructor puts the saved actions
 * back.
 */
#include "editor/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace krk {

namespace {

// The pipe is created only once. A value of -1 means it has not been created yet.
int pipeEnds[2] = {-1, -1};
// Indexed directly by signal number, 1 to 64.
struct sigaction previous[65];

extern "C" void WriteSignalNumber(int signalNumber)
{
    // The handler saves and restores errno, so its write cannot change the errno seen by the code
    // it interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (pipeEnds[1] >= 0)
        (void)!::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

TSignalWatcher::TSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent)
{
    // If creating the pipe fails, no notifier or handler is installed, and Received is never
    // emitted.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalWatcher::ReadPipe);
    for (int number : signalNumbers) {
        // At most 8 signals are recorded, matching the size of watched_. Numbers outside 1 to 64
        // are skipped.
        if (count_ == 8 || number <= 0 || number > 64)
            continue;
        struct sigaction action {};
        action.sa_handler = WriteSignalNumber;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, &previous[number]) == 0)
            watched_[count_++] = number;
    }
}

TSignalWatcher::~TSignalWatcher()
{
    for (int i = 0; i < count_; ++i)
        ::sigaction(watched_[i], &previous[watched_[i]], nullptr);
}

void TSignalWatcher::ReadPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    // The read end is non-blocking, so the loop ends once the pipe is empty. One activation drains
    // every pending byte.
    while ((n = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit Received(bytes[i]);
}

} // namespace krk
