// The pause handshake: a loop thread runs the pause step at the start of every
// pass, as the run loop does, while the test thread pauses, steps and resumes it.
#include "app/system/ScriptInterfaceHost.h"
#include "app/system/SystemTestDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <thread>

namespace SystemPauseTestLocal {

using Ro3::System;
using Ro3Test::TestSystem;

namespace {

using Clock = std::chrono::steady_clock;

// True once the condition holds, false after five seconds.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A loop thread that counts its passes.
class PassLoop {
public:
    explicit PassLoop(System& system) : mSystem(system), mThread([this] { Run(); }) {}
    ~PassLoop()
    {
        mStop = true;
        mSystem.SetPaused(false);
        mThread.join();
    }
    int64_t Passes() const { return mPasses.load(); }
    // True from just before the loop's pause step until it returns.
    bool IsWaiting() const { return mWaiting.load(); }

    // The pass count once the loop has been waiting in a pause step for a while.
    int64_t PassesWhenStopped()
    {
        EXPECT_TRUE(WaitFor([this] { return IsWaiting() && mSystem.GetPauseState() == System::PAUSE_PAUSED; }));
        const int64_t passes = Passes();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(Passes(), passes) << "the loop ran on while paused";
        return passes;
    }

private:
    void Run()
    {
        while (!mStop) {
            mWaiting = true;
            mSystem.PauseStep();
            mWaiting = false;
            ++mPasses;
            // A pass of the real loop takes a while; this keeps the counter small.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    System& mSystem;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mWaiting{false};
    std::atomic<int64_t> mPasses{0};
    std::thread mThread;
};

} // namespace

TEST(SystemPause, ARequestedStepRunsExactlyOnePassEachTime)
{
    TestSystem system;
    system.SetPaused(true);
    PassLoop loop(system);
    const int64_t stopped = loop.PassesWhenStopped();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_PAUSED);

    system.RequestPause();
    EXPECT_TRUE(WaitFor([&] { return loop.Passes() == stopped + 1; }));
    EXPECT_EQ(loop.PassesWhenStopped(), stopped + 1);
    EXPECT_TRUE(WaitFor([&] { return system.GetPauseState() == System::PAUSE_PAUSED; }));

    system.RequestPause();
    EXPECT_TRUE(WaitFor([&] { return loop.Passes() == stopped + 2; }));
    EXPECT_EQ(loop.PassesWhenStopped(), stopped + 2);
}

TEST(SystemPause, RequestWhileRunningStopsTheLoopAfterOneMorePass)
{
    TestSystem system;
    PassLoop loop(system);
    EXPECT_TRUE(WaitFor([&] { return loop.Passes() > 3; }));
    system.RequestPause();
    const int64_t stopped = loop.PassesWhenStopped();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_PAUSED);

    system.SetPaused(false);
    EXPECT_TRUE(WaitFor([&] { return loop.Passes() > stopped + 3; }));
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_RUNNING);
}

TEST(SystemPause, StatesOfTheHandshakeStepByStep)
{
    TestSystem system;
    // Running: the step returns at once and nothing changes.
    system.PauseStep();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_RUNNING);
    // A request lets the step return and marks the requested pass as running.
    system.RequestPause();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_STEP_REQUESTED);
    system.PauseStep();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_STEP_RUNNING);
    // A second request during the requested pass changes nothing.
    system.RequestPause();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_STEP_RUNNING);
    // Pausing during the requested pass stops the loop at its next pass.
    system.SetPaused(true);
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_PAUSED);

    std::atomic<bool> returned{false};
    std::thread loop([&] {
        system.PauseStep();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    system.SetPaused(false);
    loop.join();
    EXPECT_TRUE(returned.load());
}

namespace {

class ScriptJournal : public Ro3::ScriptInterfaceHost {
public:
    void InitializeScriptInterfaces() override { calls.push_back("initialize"); }
    void LockScriptInterfaces() override { calls.push_back("lock"); }
    void UnlockScriptInterfaces() override { calls.push_back("unlock"); }
    void DestroyScriptInterfaces() override { calls.push_back("destroy"); }
    std::vector<std::string> calls;
};

} // namespace

TEST(SystemPause, ScriptInterfacesAreUnlockedOnlyInsideThePauseStep)
{
    ScriptJournal scripts;
    Ro3::SetScriptInterfaceHost(&scripts);
    {
        TestSystem refused; // never the process-wide system: destroys nothing
    }
    {
        TestSystem system;
        ASSERT_TRUE(system.Adopt(nullptr));
        system.PauseStep();
        system.RequestPause();
        system.PauseStep();
    }
    Ro3::SetScriptInterfaceHost(nullptr);
    EXPECT_EQ(scripts.calls,
              (std::vector<std::string>{"initialize", "unlock", "lock", "unlock", "lock", "destroy"}));
}

} // namespace SystemPauseTestLocal
