// The start-up and run layer: its steps, failures and what it does at exit.
#include "app/application/ServiceFactories.h"
#include "app/application/ApplicationTestDoubles.h"
#include "app/system/SystemTestDouble.h"
#include "support/LogCapture.h"
#include "support/ServiceFactoriesScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SystemRunTestLocal {

using namespace Ro3Test;

namespace {

// Gives each test a system that has adopted the application, with factories whose objects write to
// one shared journal. Tests compare that journal to check the order of the steps across services.
struct Run : public ::testing::Test {
    // First, so that it gives the table back after every other member is gone.
    ServiceFactoriesScope services;
    Run() : app(journal)
    {
        // The lambdas capture this, so they may be called only while the fixture exists. A test
        // can replace a factory before it calls Run.
        Ro3::GetServiceFactories().guiSystem = [this] { return new JournalGui(journal); };
        Ro3::GetServiceFactories().soundRenderer = [this](Ro3::SystemConfig*) {
            journal.push_back("soundrenderer");
            return new JournalSoundRenderer(journal);
        };
        EXPECT_TRUE(system.Adopt(&app));
    }
    // Runs before any member is destroyed, so the lambdas leave the table while the journal they
    // refer to is still there.
    ~Run() override { Ro3::GetServiceFactories().Clear(); }

    // Declared before the system and the application. Members are destroyed in reverse order, so
    // the journal outlives the application, which was built with it.
    Journal journal;
    TestSystem system;
    TestApplication app;
};

} // namespace

TEST_F(Run, StartsTheServicesRunsTheVariantAndShutsDown)
{
    LogCapture log;
    bool taskManagerRan = false;
    // Stands in for the platform's loop, and its result becomes that of Run. The task manager
    // exists only during this step, so its presence has to be noted here.
    system.runStep = [&] {
        taskManagerRan = system.GetTaskManager() != nullptr;
        journal.push_back("run");
        return 0;
    };
    EXPECT_EQ(system.Run(&app, nullptr), 0);
    EXPECT_TRUE(taskManagerRan);
    EXPECT_EQ(system.GetTaskManager(), nullptr);
    EXPECT_EQ(journal, (Journal{"startup", "soundrenderer", "run", "onshutdown"}));
    // Unlike the task manager, the sound renderer is still there after Run has returned.
    EXPECT_NE(system.GetSoundRenderer(), nullptr);
    const std::vector<std::string> steps = {"AppSystem::Startup() init gui", "AppSystem::Startup() init network",
                                            "AppSystem::Run: creating sound renderer",
                                            "AppSystem::Run: runplatformspecific", "Application finished, errorcode=0"};
    // Each search starts at the line where the previous step was found, so a step logged too early
    // counts as missing. Starting at that line and not after it lets two steps share one.
    size_t last = 0;
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        bool found = false;
        for (size_t i = last; i < log.Lines().size() && !found; ++i) {
            // Log lines are wide strings. Widening character by character is enough here because
            // the step texts are plain ASCII.
            if (log.Lines()[i].find(std::wstring(step.begin(), step.end())) != std::wstring::npos) {
                found = true;
                last = i;
            }
        }
        EXPECT_TRUE(found) << "missing or out of order";
    }
    // With no protocol of its own the application says so.
    EXPECT_TRUE(log.Contains("Application::CreateProtocol() protocol instantiation missing! (creating default: Qel)"));
    EXPECT_EQ(system.calls.back(), "WaitForThreads");
}

TEST_F(Run, AFailedApplicationStartupEndsWithMinusOne)
{
    LogCapture log;
    app.startupResult = false;
    EXPECT_EQ(system.Run(&app, nullptr), -1);
    EXPECT_TRUE(log.Contains("AppSystem::Startup() Startup failed"));
    EXPECT_TRUE(log.Contains("Error: Could not startup application"));
    EXPECT_TRUE(log.Contains("Application finished, errorcode=-1"));
    // The application is told of the shutdown even though its start-up failed, but no sound
    // renderer is made and the run step is never reached.
    EXPECT_EQ(journal, (Journal{"startup", "onshutdown"}));
    EXPECT_EQ(system.GetSoundRenderer(), nullptr);
    EXPECT_EQ(std::count(system.calls.begin(), system.calls.end(), "Run"), 0);
}

TEST_F(Run, AGuiThatCannotStartIsLogged)
{
    LogCapture log;
    // Replaces the fixture's factory with one whose GUI refuses to initialise.
    Ro3::GetServiceFactories().guiSystem = [this] {
        auto* gui = new JournalGui(journal);
        gui->initializes = false;
        return gui;
    };
    // Without a GUI document there is nothing to initialise either.
    EXPECT_EQ(system.Run(&app, nullptr), 0);
    // A missing GUI is logged but not fatal: the run above still returned 0.
    EXPECT_TRUE(log.Contains("could not load gui xml"));
    EXPECT_EQ(system.GetGuiSystem(), nullptr);
}

TEST_F(Run, ExitTextsAreActedOnAfterTheRun)
{
    // Set during the run but acted on only afterwards, in a fixed order: the URL, the error box,
    // then the new process. The step's own 2 wins over the 3 given to Shutdown.
    system.runStep = [&] {
        system.SetExitUrl("https://example.org/thanks");
        system.SetExitProcess("updater.exe -game ski");
        system.Shutdown(3, "disk full");
        return 2;
    };
    LogCapture log;
    EXPECT_EQ(system.Run(&app, nullptr), 2);
    EXPECT_TRUE(log.Contains("Application finished, errorcode=2"));
    const std::vector<std::string> tail(system.calls.end() - 3, system.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"OpenUrl:https://example.org/thanks", "MessageBox:Error:disk full",
                                              "StartProcess:updater.exe -game ski"}));
}

// The loop ends with 0 on any quit; a run step's own code wins (above).
TEST_F(Run, ARunEndedByAShutdownWithAnErrorEndsWithItsCode)
{
    // The step returns 0 as after a normal quit, so the -1 from Shutdown is what Run has to
    // return.
    system.runStep = [&] {
        system.Shutdown(-1, "the fetch failed");
        return 0;
    };
    LogCapture log;
    EXPECT_EQ(system.Run(&app, nullptr), -1);
    EXPECT_TRUE(log.Contains("Application finished, errorcode=-1"));
}

} // namespace SystemRunTestLocal
