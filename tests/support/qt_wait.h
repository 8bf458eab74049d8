#pragma once

// Waiting in GoogleTest tests of Qt code. Qt's QTRY_ and QVERIFY macros report to QtTest's own
// result log and merely return, so a test would pass although its condition never came true;
// these wait the same way (events keep running) and fail the test.

#include <QTest>

#include <gtest/gtest.h>

// Waits up to 5 seconds for condition to hold.
#define EXPECT_SOON(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
#define ASSERT_SOON(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
// Waits up to 5 seconds for actual to equal expected, then compares them (showing both).
#define EXPECT_SOON_EQ(actual, expected)                                                                     \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); });                                       \
        EXPECT_EQ(actual, expected);                                                                         \
    } while (false)
