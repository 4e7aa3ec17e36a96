// The main of every test program: GoogleTest's own, but a process in which no
// test ran fails. A filter or a shard that selects nothing, or tests that all
// skipped (a test that needs a display, run without one), would otherwise
// pass while testing nothing; a skipped test is not a test that ran.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(list_tests))
        return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.successful_test_count() + unit.failed_test_count() == 0) {
        std::fprintf(stderr, "TestMain: no test ran in this process (%d skipped); a run that tests nothing fails\n",
                     unit.skipped_test_count());
        return 1;
    }
    return result;
}
