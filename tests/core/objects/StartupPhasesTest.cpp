#include "core/objects/StartupPhases.h"

#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace StartupPhasesTestLocal {

using Ro3::Object;
using Ro3::Ptr;
using Ro3::StartupPhases;

namespace {

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

StartupPhases* gRunning = nullptr;

void A() { Calls().push_back("A"); }
void B() { Calls().push_back("B"); }
void C() { Calls().push_back("C"); }
void D() { Calls().push_back("D"); }
void Late() { Calls().push_back("Late"); }
void Early() { Calls().push_back("Early"); }
// Registers more work into its own phase, a later one and an earlier one.
void Spawner()
{
    Calls().push_back("Spawner");
    gRunning->RegisterInitialize(&Late, 1);
    gRunning->RegisterInitialize(&D, 3);
    gRunning->RegisterInitialize(&Early, 0);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program-wide start-up and shut-down checks in a child process whose
// working folder is a fresh temporary folder, and returns what it wrote to
// "AppLog.txt" ("<none>" when it wrote nothing). The folder, with whatever the
// child left in it, is removed before this returns; folderUsed receives its
// path.
template <class Body> std::string RunInChild(Body body, std::string* folderUsed = nullptr)
{
    TempFolder temp;
    const std::string folder = temp.Path();
    if (folderUsed != nullptr)
        *folderUsed = folder;
    EXPECT_EXIT(
        {
            // The test program ran every linked library's initialisers before
            // the first test (default render states and the like). End them as
            // a program ends, in a folder of its own so that its report cannot
            // be taken for the body's, and start the body from a process
            // without a live set, as a fresh program does.
            const std::string previousRun = folder + "previous-run";
            if (mkdir(previousRun.c_str(), 0700) != 0 || chdir(previousRun.c_str()) != 0)
                std::_Exit(3);
            Ro3::RunPostMainTerminators();
            if (chdir(folder.c_str()) != 0)
                std::_Exit(3);
            if (Object::GetLiveObjectCount() != 0)
                std::_Exit(4);
            Object::DeleteLiveObjectSet();
            body();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string path = folder + "AppLog.txt";
    return access(path.c_str(), F_OK) == 0 ? ReadFile(path) : "<none>";
}

Object* gDefault = nullptr;
void BuildDefault()
{
    gDefault = new Object();
    gDefault->SetName("default");
    gDefault->IncrementReferences();
}
void ReleaseDefault()
{
    gDefault->DecrementReferences();
    gDefault = nullptr;
}
void KeepDefault() {}

} // namespace

TEST(StartupPhases, FirstRegistrationDecidesPhase)
{
    Calls().clear();
    StartupPhases phases;
    phases.RegisterInitialize(&A, 2);
    phases.RegisterInitialize(&B, 0);
    phases.RegisterInitialize(&A, 0);
    phases.RegisterInitialize(&C, 2);
    EXPECT_EQ(phases.GetInitializerQuantity(0), 1);
    EXPECT_EQ(phases.GetInitializerQuantity(2), 2);
    phases.RunInitializers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B", "A", "C"}));
}

TEST(StartupPhases, LaterPhaseCreatesEmptyPhasesBetween)
{
    Calls().clear();
    StartupPhases phases;
    phases.RegisterInitialize(&A, 2);
    phases.RegisterInitialize(&B, 1);
    phases.RegisterInitialize(&C, 0);
    phases.RegisterInitialize(&D, 5);
    EXPECT_EQ(phases.GetPhaseQuantity(), 6);
    EXPECT_EQ(phases.GetInitializerQuantity(3), 0);
    EXPECT_EQ(phases.GetInitializerQuantity(4), 0);
    phases.RunInitializers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"C", "B", "A", "D"}));
}

TEST(StartupPhases, CallbacksAddedWhileRunningRunInTheSamePass)
{
    Calls().clear();
    StartupPhases phases;
    gRunning = &phases;
    phases.RegisterInitialize(&A, 1);
    phases.RegisterInitialize(&Spawner, 1);
    phases.RunInitializers();
    gRunning = nullptr;
    // Early went into phase 0, which had already run: it never runs.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A", "Spawner", "Late", "D"}));
}

TEST(StartupPhases, ListsAreDiscardedAfterTheRun)
{
    Calls().clear();
    StartupPhases phases;
    phases.RegisterInitialize(&A, 0);
    phases.RunInitializers();
    EXPECT_EQ(phases.GetPhaseQuantity(), 0);
    phases.RunInitializers();
    // A registration after the run starts new lists, and a second run runs them.
    phases.RegisterInitialize(&A, 0);
    phases.RunInitializers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A", "A"}));
}

TEST(StartupPhases, TerminatorsRunOnceInRegistrationOrder)
{
    Calls().clear();
    StartupPhases phases;
    phases.RegisterTerminate(&B);
    phases.RegisterTerminate(&A);
    phases.RegisterTerminate(&B);
    EXPECT_EQ(phases.GetTerminatorQuantity(), 2);
    phases.RunTerminators();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(phases.GetTerminatorQuantity(), 0);
}

TEST(StartupPhases, NegativePhaseIsRefused)
{
    StartupPhases phases;
    phases.RegisterInitialize(&A, -1);
    EXPECT_EQ(phases.GetPhaseQuantity(), 0);
}

TEST(StartupReport, CleanRunWritesNoAppLog)
{
    const std::string text = RunInChild([] {
        Ro3::RegisterInitialize(&BuildDefault, 2);
        Ro3::RegisterTerminate(&ReleaseDefault);
        Ro3::RunPreMainInitializers();
        { Ptr<Object> work(new Object()); }
        Ro3::RunPostMainTerminators();
        Object::Destroy();
    });
    EXPECT_EQ(text, "<none>");
}

TEST(StartupReport, ObjectLeftByMainWorkIsReported)
{
    const std::string text = RunInChild([] {
        Ro3::RunPreMainInitializers();
        Object* leak = new Object();
        leak->SetName("leak");
        leak->IncrementReferences();
        Ro3::RunPostMainTerminators();
    });
    EXPECT_EQ(text, "Not all objects were deleted before post-main termination\n"
                    "type = Ro3.Object, name = leak\n\n\n");
}

TEST(StartupReport, TheChildsFolderIsRemovedWithWhatItLeft)
{
    // A report in the folder, and the shut-down of the test program's own
    // initialisers in a folder below it.
    std::string folder;
    const std::string text = RunInChild(
        [] {
            Ro3::RunPreMainInitializers();
            Object* leak = new Object();
            leak->IncrementReferences();
            Ro3::RunPostMainTerminators();
        },
        &folder);
    EXPECT_NE(text, "<none>");
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(StartupReport, ObjectBuiltBeforeStartupIsReported)
{
    const std::string text = RunInChild([] {
        Object* early = new Object();
        early->SetName("early");
        early->IncrementReferences();
        Ro3::RunPreMainInitializers();
        early->DecrementReferences();
    });
    EXPECT_EQ(text, "Objects were created before pre-main initialization\n"
                    "type = Ro3.Object, name = early\n\n\n");
}

TEST(StartupReport, DefaultKeptPastTerminationIsReported)
{
    const std::string text = RunInChild([] {
        Ro3::RegisterInitialize(&BuildDefault, 2);
        Ro3::RegisterTerminate(&KeepDefault);
        Ro3::RunPreMainInitializers();
        Ro3::RunPostMainTerminators();
    });
    EXPECT_EQ(text, "Objects were deleted after post-main termination\n"
                    "type = Ro3.Object, name = default\n\n\n");
}

TEST(StartupReport, ObjectsDestroyedAfterTheLiveSetIsGoneSkipIt)
{
    const std::string text = RunInChild([] {
        Ro3::RunPreMainInitializers();
        Object* survivor = new Object();
        survivor->IncrementReferences();
        Ro3::RunPostMainTerminators();
        if (Object::HasLiveObjectSet())
            std::_Exit(5);
        survivor->DecrementReferences();
        if (Object::HasLiveObjectSet() || Object::GetLiveObjectCount() != 0)
            std::_Exit(6);
    });
    EXPECT_NE(text.find("Not all objects were deleted"), std::string::npos);
}

} // namespace StartupPhasesTestLocal
