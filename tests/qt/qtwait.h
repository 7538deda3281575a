// How long the Qt tests wait for what they wait on. Every wait ends as soon as its
// event has come; the bound only stops a test that has gone wrong. Qt's own bound,
// five seconds, is short for a loaded machine (two cores, the sanitizer build, other
// suites beside it), where a test must take longer, not fail. Included by every Qt
// test through qttesthome.h.
#pragma once

#include <QTest>

namespace orvqt {

// A minute of wall-clock time.
inline constexpr int kEventWait = 60000;

// Spins the event loop until inCondition holds or kEventWait has passed; answers
// whether it holds.
template <typename TCondition>
[[nodiscard]] bool WaitFor(TCondition inCondition)
{
    return QTest::qWaitFor(inCondition, kEventWait);
}

}  // namespace orvqt

// Qt's QTRY_ checks with the long bound. Written on qWaitFor, so that a failing check
// waits kEventWait once (Qt's own wait three times as long to report a better bound).
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr)                                                     \
    do {                                                                      \
        (void)QTest::qWaitFor([&]() -> bool { return (expr); }, orvqt::kEventWait); \
        QVERIFY(expr);                                                        \
    } while (false)
#define QTRY_VERIFY2(expr, message)                                           \
    do {                                                                      \
        (void)QTest::qWaitFor([&]() -> bool { return (expr); }, orvqt::kEventWait); \
        QVERIFY2(expr, message);                                              \
    } while (false)
#define QTRY_COMPARE(expr, expected)                                                         \
    do {                                                                                     \
        (void)QTest::qWaitFor([&]() -> bool { return (expr) == (expected); }, orvqt::kEventWait); \
        QCOMPARE(expr, expected);                                                            \
    } while (false)
