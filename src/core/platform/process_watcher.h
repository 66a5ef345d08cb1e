#pragma once
// Tells at once when a process that is not our child ends (the embedded rclone
// runs detached): a process descriptor on Linux, the process handle on
// Windows, and a look every 200 ms where neither is available.

#include <QObject>

class QTimer;

namespace platform {

class ProcessExitWatcher : public QObject {
    Q_OBJECT
public:
    explicit ProcessExitWatcher(QObject* parent = nullptr);
    ~ProcessExitWatcher() override;

    // Watches `pid` (and nothing else); exited() follows its end, once. A
    // process that is already gone is reported on the next turn of the event loop.
    void watch(qint64 pid);
    // Stops watching without a signal.
    void stop();
    qint64 pid() const { return m_pid; }

signals:
    void exited(qint64 pid);

private:
    void report();

    qint64 m_pid = 0;
    QObject* m_notifier = nullptr; // the descriptor or handle notifier
    QTimer* m_poll = nullptr;
    qintptr m_handle = -1;         // descriptor (Linux) or HANDLE (Windows)
};

} // namespace platform
