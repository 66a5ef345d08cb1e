#pragma once
// An asynchronous lock for coroutines on the one UI thread: the holder may
// wait on input/output while later callers queue in call order (FIFO). It
// orders asynchronous steps; it does not guard against threads and is not
// re-entrant (locking it again from inside the held section waits for ever).
//
//     auto guard = co_await m_lock.lock();   // released when `guard` goes
//
// A waiter is resumed from the event loop, never from inside unlock(), so a
// release deep inside one coroutine does not run another one on its stack.

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <memory>

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        // Releases early; further calls do nothing.
        void release() {
            if (m_mutex)
                std::exchange(m_mutex, nullptr)->unlock();
        }

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    class Awaiter {
    public:
        explicit Awaiter(AsyncMutex* mutex) : m_mutex(mutex) {}
        bool await_ready() const noexcept {
            if (m_mutex->m_locked)
                return false;
            m_mutex->m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { m_mutex->m_waiters.push_back(h); }
        Guard await_resume() noexcept { return Guard(m_mutex); }

    private:
        AsyncMutex* m_mutex;
    };

    AsyncMutex();
    ~AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Awaitable that completes with a Guard once the lock is held.
    Awaiter lock() { return Awaiter(this); }
    // Takes the lock only when it is free at once.
    bool tryLock();
    bool isLocked() const { return m_locked; }
    int waiting() const { return int(m_waiters.size()); }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    // Receiver of the queued resumptions; dies with the mutex, which drops them.
    std::unique_ptr<QObject> m_context;
};
