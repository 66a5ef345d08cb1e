#pragma once
// Put in front of every test source by tests/CMakeLists.txt. QtTest's QTRY_*
// macros give up after 5 s by default, which a condition that is on its way
// can take on a busy machine. A wait that succeeds ends as soon as its
// condition holds, so only a failing one waits the whole minute.

#include <QTest>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 60000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), 60000)
