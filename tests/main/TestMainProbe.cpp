// Tests for the test main's own test (tests/cmake/TestMainGuard.cmake): one
// that passes, one that skips, one that fails. Built with the test main alone.
#include <gtest/gtest.h>

TEST(Probe, Passes)
{
    EXPECT_EQ(2 + 2, 4);
}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "as a test without its display does";
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "failing on purpose";
}
