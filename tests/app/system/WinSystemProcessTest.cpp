/*
 * Runs real child processes through NullSystem to check waiting, timing out, killing and failing
 * to start.
 */
#include "app/system/NullSystem.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace WinSystemProcessTestLocal {

using namespace Ro3;

TEST(WinSystemProcess, WaitsForTheExitCodeOfAStartedProgram)
{
    NullSystem system;
    int32_t id = 0;
    ASSERT_TRUE(system.StartProcess("sh -c \"exit 7\"", &id));
    EXPECT_GT(id, 0);
    int32_t exitCode = -1;
    ASSERT_TRUE(system.WaitForProcess(id, -1, exitCode));
    // The child's own code replaces the initial -1.
    EXPECT_EQ(exitCode, 7);
}

TEST(WinSystemProcess, ATimeOutOfZeroSleepsOnceThenGivesUp)
{
    NullSystem system;
    int32_t id = 0;
    ASSERT_TRUE(system.StartProcess("sleep 30", &id));
    LogCapture log(DefaultLogCategory());
    int32_t exitCode = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(system.WaitForProcess(id, 0, exitCode));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves some slack under a sleep of one second, and the upper one stays far
    // below the 30 seconds of the child, so a wait for its end would fail.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains(std::wstring(L"WaitForProcess() failed, timeout occurred")));
    EXPECT_TRUE(system.KillProcess(id));
    // The process is already gone, so a second kill fails and is logged.
    EXPECT_FALSE(system.KillProcess(id));
    EXPECT_TRUE(log.Contains(std::wstring(L"Kill() failed, could not open process")));
}

TEST(WinSystemProcess, AProgramThatCannotStartIsLoggedWithItsCommandLine)
{
    NullSystem system;
    LogCapture log;
    int32_t id = 12345;
    EXPECT_FALSE(system.StartProcess("/nonexistent/program -x 1", &id));
    // A failed start leaves the caller's id untouched.
    EXPECT_EQ(id, 12345);
    EXPECT_TRUE(log.Contains(std::wstring(L"Execute() failed, could not create process")));
    EXPECT_TRUE(log.Contains(std::wstring(L"/nonexistent/program -x 1")));
    // An empty command line is refused as well.
    EXPECT_FALSE(system.StartProcess("", &id));
}

} // namespace WinSystemProcessTestLocal
