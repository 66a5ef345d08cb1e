#pragma once
// Waiting in a coroutine for one signal of an object, for at most a given time:
//
//     const std::chrono::milliseconds limit(1000);
//     const auto tested = co_await waitForSignal(controller, &Controller::tested, limit);
//     if (!tested)
//         ...   // the time ran out, or the object was destroyed first
//
// The result is a std::optional of the signal's argument (one argument), of a
// std::tuple of its arguments (several), or of an empty std::tuple (none). It is
// empty when the time ran out first or the object was destroyed while waiting;
// an object that is already gone gives an empty result at once.
//
// The waiting coroutine is resumed from the event loop, never inside the
// emitter's emit, and exactly once, whichever comes first, and also when several
// come in the same pass of the event loop: the signal's (queued) call, the end of
// the time, the object's destruction. A signal's call is queued when it is
// emitted; when the time runs out before that call is delivered, the wait ends
// empty and the call finds it ended.
//
// How it stays safe: the connections and the timer belong to a guard object that
// the wait owns, and the lambdas share the wait's state through a
// std::shared_ptr (never a pointer into the coroutine's frame). The first of the
// three marks the state ended and resumes the coroutine; any later one sees it
// ended and does nothing. When the wait goes (the coroutine resumed, or its
// frame destroyed while suspended) its guard goes with it, and with the guard
// its connections and the calls queued for it.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace signal_wait_detail {

template <class Signal>
struct SignalTraits;

template <class R, class C, class... Args>
struct SignalTraits<R (C::*)(Args...)> {
    using Result = std::tuple<std::remove_cvref_t<Args>...>;
    static Result make(const std::remove_cvref_t<Args>&... args) { return Result(args...); }
};

template <class R, class C, class Arg>
struct SignalTraits<R (C::*)(Arg)> {
    using Result = std::remove_cvref_t<Arg>;
    static Result make(const Result& arg) { return arg; }
};

// What the wait's parts share: outlives the wait as long as a call holds it.
template <class Result>
struct SignalWaitState {
    std::optional<Result> result;
    std::coroutine_handle<> waiter;
    bool ended = false;

    // Ends the wait (once) and resumes the coroutine. Nothing of the state is
    // touched after the resume: the wait may be gone by then.
    void finish() {
        if (ended)
            return;
        ended = true;
        const std::coroutine_handle<> h = std::exchange(waiter, {});
        if (h)
            h.resume();
    }
};

} // namespace signal_wait_detail

template <class T, class Signal>
class SignalWait {
    using Traits = signal_wait_detail::SignalTraits<Signal>;
    using State = signal_wait_detail::SignalWaitState<typename Traits::Result>;

public:
    using Result = std::optional<typename Traits::Result>;

    // A limit below zero is taken as zero (ends in the next pass of the event loop).
    SignalWait(T* object, Signal signal, std::chrono::milliseconds limit)
        : m_object(object), m_signal(signal), m_limit(std::max(limit, std::chrono::milliseconds(0))),
          m_state(std::make_shared<State>()) {}
    SignalWait(SignalWait&&) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;
    ~SignalWait() {
        if (m_state)
            m_state->ended = true;
        // Takes the connections, the timer and the calls queued for the guard along.
        m_guard.reset();
    }

    bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> h) {
        m_state->waiter = h;
        m_guard = std::make_unique<QObject>();
        const std::shared_ptr<State> state = m_state;
        auto* timer = new QTimer(m_guard.get());
        timer->setSingleShot(true);
        timer->setInterval(m_limit);
        QObject::connect(timer, &QTimer::timeout, m_guard.get(), [state] {
            const std::shared_ptr<State> keep = state;
            keep->finish();
        });
        connectSignal(state, static_cast<Signal>(nullptr));
        // Queued: the coroutine does not run inside the object's destructor.
        QObject::connect(
            m_object.data(), &QObject::destroyed, m_guard.get(),
            [state] {
                const std::shared_ptr<State> keep = state;
                keep->finish();
            },
            Qt::QueuedConnection);
        timer->start();
    }

    Result await_resume() { return std::move(m_state->result); }

private:
    template <class R, class C, class... Args>
    void connectSignal(const std::shared_ptr<State>& state, R (C::*)(Args...)) {
        QObject::connect(
            m_object.data(), m_signal, m_guard.get(),
            [state](const std::remove_cvref_t<Args>&... args) {
                const std::shared_ptr<State> keep = state;
                if (keep->ended)
                    return;
                keep->result.emplace(Traits::make(args...));
                keep->finish();
            },
            Qt::QueuedConnection);
    }

    QPointer<T> m_object;
    Signal m_signal;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QObject> m_guard;
};

// Waits for `signal` of `object` for at most `limit`; see the top of this file.
template <class T, class Signal>
SignalWait<T, Signal> waitForSignal(T* object, Signal signal, std::chrono::milliseconds limit) {
    return SignalWait<T, Signal>(object, signal, limit);
}
