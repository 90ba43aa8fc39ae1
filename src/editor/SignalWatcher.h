#pragma once
// Termination signals (SIGTERM, SIGHUP: a logout, a shutdown) reach the
// editor as a Qt signal on its own thread: the handler only writes the
// signal's number into a pipe that the event loop watches.

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace krk {

class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    // One watcher per program; its handlers stay until it is destroyed.
    explicit TSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~TSignalWatcher() override;

signals:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
    int watched_[8] = {};
    int count_ = 0;
};

} // namespace krk
