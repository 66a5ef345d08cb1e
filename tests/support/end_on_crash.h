#pragma once
// Processes a test started outside of its own process tree (the program's
// own rclone, started detached as the program starts it) that must not
// outlive a crash of the test: on a fatal signal they are killed first, then
// the test framework's own handler reports the crash as usual.

#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <sys/types.h>

namespace rctest {

namespace endoncrash {
inline constexpr int kSlots = 8;
inline std::atomic<pid_t> pids[kSlots];
inline constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
inline struct sigaction previous[sizeof(kSignals) / sizeof(kSignals[0])];

inline void onFatalSignal(int sig, siginfo_t* info, void* context) {
    for (auto& pid : pids) {
        const pid_t p = pid.exchange(0);
        if (p > 0)
            ::kill(p, SIGKILL);
    }
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        if (kSignals[i] != sig)
            continue;
        const struct sigaction& before = previous[i];
        if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
            before.sa_sigaction(sig, info, context);
            return;
        }
        if (before.sa_handler != SIG_IGN && before.sa_handler != SIG_DFL && before.sa_handler) {
            before.sa_handler(sig);
            return;
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace endoncrash

// Kills `pid` should this process crash from now on (call it in or after
// initTestCase, once the framework's own handlers are in place). Up to eight
// processes; a process given again is listed once.
inline void endOnCrash(qint64 pid) {
    using namespace endoncrash;
    static bool installed = false;
    if (!installed) {
        installed = true;
        for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
            struct sigaction act {};
            act.sa_sigaction = onFatalSignal;
            act.sa_flags = SA_SIGINFO | SA_RESETHAND;
            sigemptyset(&act.sa_mask);
            ::sigaction(kSignals[i], &act, &previous[i]);
        }
    }
    for (auto& slot : pids)
        if (slot.load() == pid_t(pid))
            return;
    for (auto& slot : pids) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid_t(pid)))
            return;
    }
}

} // namespace rctest
