#pragma once
// Put in front of every test source by tests/CMakeLists.txt. QtTest's QTRY_*
// macros give up after 5 s by default, which a condition that is on its way
// can take on a busy machine. A wait that succeeds ends as soon as its
// condition holds, so only a failing one waits the whole minute.
//
// Every wait ends with its own time and a message, and a failing program ends
// in its own time:
//  - QtTest's own QTRY_* go on waiting twice their time after a failure, only
//    to say whether more time would have helped (a failing minute took three);
//    these fail once their time is up;
//  - once a wait of this test program has failed, each later wait waits at
//    most kWaitAfterAFailureMs: the program has failed already, and a fault
//    that fails every row of a function would otherwise take minutes per row
//    and outrun the program's own time limit with no report at all.

#include <QByteArray>
#include <QTest>

namespace patientwait {

constexpr int kDefaultMs = 60000;
constexpr int kWaitAfterAFailureMs = 10000;

// Whether a wait of this program has failed.
inline bool& aWaitFailed() {
    static bool failed = false;
    return failed;
}

// How long a wait asked to wait `timeoutMs` waits now.
inline int patience(int timeoutMs) {
    return aWaitFailed() && timeoutMs > kWaitAfterAFailureMs ? kWaitAfterAFailureMs : timeoutMs;
}

// Waits until `condition` holds, at most `timeoutMs` (see patience()); false
// when its time ran out, and then said with the wait's place.
template <typename Condition>
bool until(Condition condition, int timeoutMs, const char* what, const char* file, int line) {
    const int ms = patience(timeoutMs);
    if (QTest::qWaitFor(condition, ms))
        return true;
    aWaitFailed() = true;
    qWarning("%s:%d: still not so after %d ms: %s", file, line, ms, what);
    return false;
}

} // namespace patientwait

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                     \
    do {                                                                                                            \
        if (!patientwait::until([&]() { return bool(expr); }, (timeout), #expr, __FILE__, __LINE__))               \
            QVERIFY(expr);                                                                                          \
    } while (false)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                                 \
    do {                                                                                                            \
        if (!patientwait::until([&]() { return bool(expr); }, (timeout), #expr, __FILE__, __LINE__))               \
            QVERIFY2(expr, messageExpression);                                                                      \
    } while (false)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                          \
    do {                                                                                                            \
        if (!patientwait::until([&]() { return (expr) == (expected); }, (timeout), #expr " == " #expected, __FILE__, \
                                __LINE__))                                                                          \
            QCOMPARE(expr, expected);                                                                               \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, patientwait::kDefaultMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, patientwait::kDefaultMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, patientwait::kDefaultMs)
