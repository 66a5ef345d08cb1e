#include "util/async_mutex.h"

#include <QMetaObject>

AsyncMutex::AsyncMutex() : m_context(std::make_unique<QObject>()) {}

AsyncMutex::~AsyncMutex() = default;

bool AsyncMutex::tryLock() {
    if (m_locked)
        return false;
    m_locked = true;
    return true;
}

void AsyncMutex::unlock() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Hand the lock straight to the first waiter: it stays locked, so nobody
    // can slip in between this release and the waiter's resumption.
    std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(m_context.get(), [next] { next.resume(); }, Qt::QueuedConnection);
}
