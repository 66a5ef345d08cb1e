/*
 * Reports the end of one process, named by its id, through exited(). watch() drops the previous
 * target, then takes the first means that works: a pidfd on Linux or a process handle on Windows,
 * each with a notifier, else a timer. Whichever fires, report() releases everything through stop()
 * and then emits.
 */
#include "platform/process_watcher.h"

#include "platform/process.h"

#include <QTimer>

#if defined(Q_OS_LINUX)
#include <QSocketNotifier>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <QWinEventNotifier>
#include <windows.h>
#endif

namespace platform {

ProcessExitWatcher::ProcessExitWatcher(QObject* parent) : QObject(parent) {}

ProcessExitWatcher::~ProcessExitWatcher() { stop(); }

void ProcessExitWatcher::stop() {
    // stop() may run inside the notifier's or the timer's own signal: they go later.
    if (m_notifier) {
#if defined(Q_OS_LINUX)
        static_cast<QSocketNotifier*>(m_notifier)->setEnabled(false);
#elif defined(Q_OS_WIN)
        static_cast<QWinEventNotifier*>(m_notifier)->setEnabled(false);
#endif
        m_notifier->disconnect(this);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_poll) {
        m_poll->stop();
        m_poll->disconnect(this);
        m_poll->deleteLater();
        m_poll = nullptr;
    }
#if defined(Q_OS_LINUX)
    // The notifier is already disabled at this point, so the event loop no longer monitors the
    // descriptor when it is closed.
    if (m_handle >= 0)
        ::close(int(m_handle));
#elif defined(Q_OS_WIN)
    if (m_handle != -1)
        CloseHandle(HANDLE(m_handle));
#endif
    m_handle = -1;
    m_pid = 0;
}

void ProcessExitWatcher::report() {
    // stop() sets m_pid to 0, so the id is copied first. Emitting last lets a slot call watch()
    // again without its new state being torn down.
    const qint64 pid = m_pid;
    stop();
    emit exited(pid);
}

void ProcessExitWatcher::watch(qint64 pid) {
    stop();
    m_pid = pid;
    if (pid <= 0 || !processAlive(pid)) {
        // For a positive pid, a stop() or a watch() of another process before this runs changes
        // m_pid, and the late report is dropped.
        QTimer::singleShot(0, this, [this, pid] {
            if (m_pid == pid)
                report();
        });
        return;
    }
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // A pidfd turns readable when its process ends. If the call fails, control falls through to
    // the timer below.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    if (fd >= 0) {
        m_handle = fd;
        auto* n = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &ProcessExitWatcher::report);
        m_notifier = n;
        return;
    }
#elif defined(Q_OS_WIN)
    if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid))) {
        m_handle = qintptr(h);
        auto* n = new QWinEventNotifier(h, this);
        connect(n, &QWinEventNotifier::activated, this, &ProcessExitWatcher::report);
        m_notifier = n;
        return;
    }
#endif
    m_poll = new QTimer(this);
    m_poll->setInterval(200);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (!processAlive(m_pid))
            report();
    });
    m_poll->start();
}

} // namespace platform
