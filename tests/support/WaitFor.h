#pragma once

// Waiting in a GoogleTest test until the event loop has brought something about. Qt Test's
// waiting and checking macros do not belong in these tests: on failure they record into Qt Test's
// own result, which nothing reads, and return from the test, which then passes.
//
//     ASSERT_TRUE(testsupport::waitFor([&] { return item.isDone(); }, 10s)) << "the item";
//     ASSERT_TRUE(testsupport::waitForEq([&] { return list.count(); }, 3, 20s));

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace testsupport {

// Spins the event loop until `done()` holds or `timeout` has passed; `done()` is asked once more
// at the end.
template <typename Predicate>
[[nodiscard]] ::testing::AssertionResult
waitFor(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    if (QTest::qWaitFor(done, static_cast<int>(timeout.count())))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not reached within " << timeout.count() << " ms";
}

// Spins the event loop until `value()` equals `expected`; a failure tells the last value seen.
template <typename Getter, typename T>
[[nodiscard]] ::testing::AssertionResult
waitForEq(Getter value, const T& expected,
          std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    if (QTest::qWaitFor([&] { return value() == expected; }, static_cast<int>(timeout.count())))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "still " << ::testing::PrintToString(value()) << " after " << timeout.count()
           << " ms, expected " << ::testing::PrintToString(expected);
}

} // namespace testsupport
