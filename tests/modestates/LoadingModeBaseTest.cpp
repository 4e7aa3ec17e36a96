/*
 * Drives the loading states of LoadingModeBase update by update and checks the load level, the
 * scene set-up, the opening of the loaded mode, and what happens when a file or the set-up fails.
 * The Loading fixture joins an application scope, a resource manager and a mode with two extra
 * states. A test adds its resources, opens the mode and calls Update() a known number of times,
 * since progress is made in updates. Counters and logs in the test classes then show which steps
 * ran. The last tests cover the loading screens: selection, banner slot and start-up hint.
 */
#include "modestates/LoadingModeBase.h"

#include "app/application/Application.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "app/resources/Resource.h"
#include "app/resources/ResourceManager.h"
#include "app/tasks/TaskManager.h"
#include "gui/screens/LoadingScreen.h"
#include "modestates/LoadingStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LoadingModeBaseTestLocal {

using namespace Ro3;

const char* const kGui = "<gui><dialog id='x'/><hud id='loading_hint' width='0.8' height='0.1'/></gui>";
// The hints are numbered from zero without a gap and stop at hint1, so a counter of 2 has no text
// of its own and the hint test can see it start over.
const char* const kStrings = R"(<strings><group>
  <s id="hint0">Lean into the turn.</s>
  <s id="hint1">Gates you miss cost time.</s>
  <s id="benchmark_message">Measuring.</s>
</group></strings>)";

// A resource with nothing to load that counts its two steps.
class CountingResource : public Resource {
public:
    void Prepare() override { ++prepared; }
    void Initialize() override { ++initialized; }
    int prepared = 0;
    int initialized = 0;
};

// A resource whose one file does not load.
class FailingResource : public Resource {
public:
    void Prepare() override { LoadObjectFile("tracks/gone/scene"); }
    // This counter has to stay at 0 in the failure tests: it shows that the second step is not run
    // once a file has failed.
    void Initialize() override { ++initialized; }
    int initialized = 0;
};

// A loading state whose scene set-up succeeds or fails as the test says.
class TestLoading : public StateLoading {
public:
    inline static Rtti TYPE{"Test.LoadingState", &StateLoading::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    // The call is counted before the result is returned, so failed attempts count as well.
    bool InitScene() override
    {
        ++scenes;
        return sceneOk;
    }
    // The base method is not called, so here arriving at the last level has no effect beyond the
    // counter.
    void OnLoaded() override { ++loaded; }
    bool sceneOk = true;
    int scenes = 0;
    int loaded = 0;
};

// A state pushed over the loading state that counts the updates reaching it.
class Above : public ModeState {
public:
    inline static Rtti TYPE{"Test.AboveLoading", &ModeState::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    // Counts first and then lets the base class do its normal update, so the state still acts as
    // an ordinary ModeState.
    void Update(double frameTime) override
    {
        ++updates;
        ModeState::Update(frameTime);
    }
    int updates = 0;
};

// A mode opened by the race-loading state, recording its scene set-up and start.
class LoadedMode : public Mode {
public:
    // Both methods write to one log, which lets a test check their order as well as the fact that
    // they ran.
    void SetupScene() override { log.push_back("scene"); }
    void Start() override { log.push_back("start"); }
    std::vector<std::string> log;
};

class TestLoadingMode : public LoadingModeBase {
public:
    // Counts the report and passes it to the base class, so the mode's normal handling still takes
    // place.
    void OnLoadFinished() override
    {
        ++finished;
        LoadingModeBase::OnLoadFinished();
    }
    int finished = 0;
};

struct Loading {
    Loading() : scope(kGui, kStrings)
    {
        // The application and the tests use the same manager, so a resource added through the
        // fixture is one the loading states will find. Add it before the updates begin.
        scope.application.resources = &resources;
        mode.Initialize();
        mode.RegisterState(state.Get());
        mode.RegisterState(above.Get());
    }
    // Which modes are open at the end depends on the test: LoadMode() can leave the loaded mode
    // open next to the loading mode or, after a failure, not open it at all. Both are therefore
    // asked for before closing, while the members still exist.
    ~Loading()
    {
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        if (scope.application.IsModeOpen(&loaded))
            scope.application.CloseMode(&loaded);
        // Detaches the task manager that the busy-manager test installs.
        scope.system.SetTaskManager(nullptr);
    }
    // A null state names no first state; tests do this when they pick the loading state afterwards
    // with LoadMode() or GoToLoadingGlobals().
    void Open(StateMachineState* first) { scope.application.OpenMode(&mode, first); }

    // Declared before the scope so that it is destroyed after it, because the scope's application
    // holds its address.
    ResourceManager resources;
    Ro3ModeStatesTest::Scope scope;
    TestLoadingMode mode;
    LoadedMode loaded;
    Ptr<TestLoading> state{new TestLoading()};
    Ptr<Above> above{new Above()};
};

TEST(LoadingModeBase, LoadersFinishedAtOnceReachLevelOneThenTwoAndPassTwoAndThreeInOneUpdate)
{
    Loading loading;
    CountingResource* resource = new CountingResource();
    loading.resources.Add(resource);
    loading.Open(loading.state.Get());
    EXPECT_EQ(loading.state->GetLoadLevel(), 0);

    // The first two updates take one step each, to 1 and 2. The third passes 2 and 3, sets up the
    // scene and ends at 4. The fourth finds no task pending and reaches 5, where the fifth stays.
    const std::vector<int> expected = {1, 2, 4, 5, 5};
    std::vector<int> levels;
    for (size_t i = 0; i < expected.size(); ++i) {
        loading.mode.Update(0.1);
        levels.push_back(loading.state->GetLoadLevel());
    }
    EXPECT_EQ(levels, expected);
    // Five updates ran, yet each step of the resource was taken once: staying at a level or
    // passing it does not repeat its work.
    EXPECT_EQ(resource->prepared, 1);
    EXPECT_EQ(resource->initialized, 1);
    // The scene is set up once, on the way to level 4. The loaded count below is 1 and not 2
    // because the fourth update, which reaches level 5, does not call OnLoaded() yet; the fifth
    // does.
    EXPECT_EQ(loading.state->scenes, 1);
    // OnLoaded runs in every update at level 5.
    EXPECT_EQ(loading.state->loaded, 1);
    EXPECT_TRUE(loading.state->IsLoaded());
}

TEST(LoadingModeBase, EveryActivationStartsAtLevelZero)
{
    Loading loading;
    loading.Open(loading.state.Get());
    for (int i = 0; i < 3; ++i)
        loading.mode.Update(0.1);
    // Three updates give 1, 2, 4. Checking this first makes sure that the zero below comes from
    // entering the state again and not from a level that never rose.
    ASSERT_EQ(loading.state->GetLoadLevel(), 4);
    loading.mode.ChangeState(loading.above.Get());
    loading.mode.ChangeState(loading.state.Get());
    EXPECT_EQ(loading.state->GetLoadLevel(), 0);
}

TEST(LoadingModeBase, LevelFourWaitsForABusyTaskManagerAndForwardsNothing)
{
    Loading loading;
    auto* tasks = new TaskManager(); // not started: its queued task keeps it busy
    loading.scope.system.SetTaskManager(tasks);
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer. The
    // task has to be queued before the third update, which is the one that brings the state to
    // level 4.
    tasks->AddTask(+[](Object*) { return true; }, nullptr, 0);
    loading.Open(loading.state.Get());
    // The pushed state lies on top, and its updates come to it through the loading state below, so
    // its counter shows whether that state passes them on.
    loading.mode.PushState(loading.above.Get());

    for (int i = 0; i < 3; ++i)
        loading.mode.Update(0.1);
    ASSERT_EQ(loading.state->GetLoadLevel(), 4);
    // The three updates that led to level 4 were all passed on. The count is kept so that the next
    // four can be shown to add nothing while the level waits.
    const int forwarded = loading.above->updates;
    EXPECT_EQ(forwarded, 3);
    for (int i = 0; i < 4; ++i)
        loading.mode.Update(0.1);
    EXPECT_EQ(loading.state->GetLoadLevel(), 4);
    EXPECT_EQ(loading.above->updates, forwarded);
    EXPECT_EQ(loading.state->loaded, 0);
}

TEST(LoadingModeBase, AFailedSceneSetUpShutsTheProgramDownAndTheLevelStays)
{
    Loading loading;
    // Set before opening, so the first attempt at the scene already fails.
    loading.state->sceneOk = false;
    loading.Open(loading.state.Get());
    LogCapture log;
    for (int i = 0; i < 4; ++i)
        loading.mode.Update(0.1);
    // The third update gets from level 2 to 3 and calls InitScene(); its failure keeps the level
    // from moving on to 4, and the fourth update does not change that.
    EXPECT_EQ(loading.state->GetLoadLevel(), 3);
    // A lower bound is enough here, because another update runs after the failing one with the
    // level still at 3.
    EXPECT_GE(loading.scope.system.quitCount, 1);
    EXPECT_EQ(std::string(loading.scope.system.GetErrorText().GetText()), "StateLoading::InitScene failed");
    EXPECT_TRUE(log.Contains("Error -1: StateLoading::InitScene failed"));
    EXPECT_EQ(loading.state->loaded, 0);
}

TEST(LoadingModeBase, LoadModeOpensTheLoadedModeStartsItAndReportsTheRace)
{
    Loading loading;
    loading.Open(nullptr);
    // Makes the race-loading state the top one and gives it the mode to open; nothing is built
    // until the updates run.
    loading.mode.LoadMode(&loading.loaded);
    StateLoadingRace* race = loading.mode.GetLoadingRace();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(loading.mode.GetTopState(), race);
    EXPECT_EQ(race->GetLoadedMode(), &loading.loaded);
    // Stops as soon as the loading state has left the stack. The limit of five updates keeps a
    // state that never leaves from hanging the test; the check below then fails instead.
    for (int i = 0; i < 5 && loading.mode.GetStateCount() > 0; ++i)
        loading.mode.Update(0.1);
    EXPECT_EQ(loading.mode.GetStateCount(), 0);
    EXPECT_TRUE(loading.scope.application.IsModeOpen(&loading.loaded));
    // The scene has to be set up before the mode is started, so the order of the entries matters.
    EXPECT_EQ(loading.loaded.log, (std::vector<std::string>{"scene", "start"}));
    EXPECT_EQ(loading.mode.finished, 1);
}

// A mode whose files did not all load is neither built nor opened: the
// loading state goes, and the application is told which file failed (it
// takes the player back to the menu, which names it).
TEST(LoadingModeBase, AModeWithAFailedFileIsNotOpenedAndTheApplicationLearnsTheFile)
{
    Loading loading;
    FailingResource* resource = new FailingResource();
    loading.resources.Add(resource);
    loading.Open(nullptr);
    loading.mode.LoadMode(&loading.loaded);
    for (int i = 0; i < 6; ++i)
        loading.mode.Update(0.1);
    // An empty stack alone would look like success, since a finished load also removes the state.
    // The checks that follow tell the two apart: the mode is not open, neither of its methods ran,
    // and no finish was reported.
    EXPECT_EQ(loading.mode.GetStateCount(), 0);
    EXPECT_FALSE(loading.scope.application.IsModeOpen(&loading.loaded));
    EXPECT_TRUE(loading.loaded.log.empty());
    EXPECT_EQ(resource->initialized, 0);
    EXPECT_EQ(loading.mode.finished, 0);
    // A failed race load does not end the program, unlike failed global resources in the next
    // test.
    EXPECT_EQ(loading.scope.system.quitCount, 0);
    // Reading the failure also clears it, so the second call below gets an empty text and one
    // failure cannot be reported twice.
    EXPECT_EQ(std::string(loading.scope.application.TakeLoadFailure().GetText()), "tracks/gone/scene");
    // Taken once.
    EXPECT_TRUE(loading.scope.application.TakeLoadFailure().IsEmpty());
}

// Without its global resources there is no menu to go back to: the program
// ends with a message naming the file, and nothing is built.
TEST(LoadingModeBase, FailedGlobalResourcesEndTheProgramWithAMessageNamingTheFile)
{
    Loading loading;
    FailingResource* resource = new FailingResource();
    loading.resources.Add(resource);
    loading.Open(nullptr);
    loading.mode.GoToLoadingGlobals();
    LogCapture log;
    for (int i = 0; i < 6; ++i)
        loading.mode.Update(0.1);
    // Six updates ran, but the program is told to quit once: the failure is not reported again in
    // later updates.
    EXPECT_EQ(loading.scope.system.quitCount, 1);
    EXPECT_EQ(std::string(loading.scope.system.GetErrorText().GetText()),
              "The game could not load 'tracks/gone/scene': the file is missing or damaged. Please install the game "
              "again.");
    EXPECT_EQ(resource->initialized, 0);
    // The level stays at 1, before the step that initializes resources, which is why the
    // resource's counter is still 0.
    EXPECT_EQ(loading.mode.GetLoadingGlobals()->GetLoadLevel(), 1);
    EXPECT_FALSE(log.Contains("global resources loaded"));
}

TEST(LoadingModeBase, SelectingAnUnknownScreenClearsTheCurrentOne)
{
    Loading loading;
    auto picture = Ptr<SlicedFileImageDefinition>(new SlicedFileImageDefinition("loading.png", ""));
    auto screen = std::make_unique<LoadingScreen>(picture.Get(), 1024, 768, 1.0f, 0.0f, "none", "s%d", 0, 1.0f, 0.1f);
    // The plain pointer is taken before the screen is moved into the mode, because the unique_ptr
    // is empty afterwards.
    LoadingScreen* kept = screen.get();
    loading.mode.AddScreen("loadingscreen_race", std::move(screen), -1);
    loading.mode.SelectLoadingScreen("loadingscreen_race");
    EXPECT_EQ(loading.mode.GetCurrentScreen(), kept);
    // An unknown name does not leave the earlier screen in place: the current screen becomes null,
    // so callers must be ready for that.
    loading.mode.SelectLoadingScreen("loadingscreen_nothere");
    EXPECT_EQ(loading.mode.GetCurrentScreen(), nullptr);
}

TEST(LoadingModeBase, TheBannerSlotIsCountedWhileAStateIsEntered)
{
    Loading loading;
    Ro3GuiTest::RecordingAdManager ads;
    loading.scope.application.adManager = &ads;
    auto picture = Ptr<SlicedFileImageDefinition>(new SlicedFileImageDefinition("loading.png", ""));
    loading.mode.AddScreen("loadingscreen_race",
                           std::make_unique<LoadingScreen>(picture.Get(), 1024, 768, 1.0f, 0.0f, "none", "s%d", 0,
                                                           1.0f, 0.1f),
                           7);
    loading.mode.SelectLoadingScreen("loadingscreen_race");
    loading.Open(loading.state.Get());
    loading.mode.ChangeState(loading.above.Get());
    // The slot number 7 given to AddScreen() is what reaches the ad manager. Selecting the screen
    // and opening the mode give one begin together; changing the state stops the slot for the
    // state being left and begins it again for the one being entered.
    EXPECT_EQ(ads.log, (std::vector<std::string>{"begin 7", "stop 7", "begin 7"}));
    // The ad manager is destroyed before the fixture, whose destructor still closes the mode, so
    // the application must let go of it here.
    loading.scope.application.adManager = nullptr;
}

// The start-up screen takes its hint from the player's counter and hands the
// counter back moved on; a benchmark run shows the benchmark text instead.
TEST(LoadingModeBase, TheStartupHintFollowsTheProfileCounterAndABenchmarkShowsItsText)
{
    struct Case {
        const char* options;
        int32_t counter;
        const wchar_t* hint;
        int32_t after;
    };
    // With two hints, counter 0 shows hint0 and becomes 1, and counter 1 shows hint1 and becomes
    // 2. Counter 2 is past the end, so hint0 is shown and the counter becomes 1, not 3. The
    // benchmark run leaves its counter at 1.
    const Case cases[] = {
        {"", 0, L"Lean into the turn.", 1},
        {"", 1, L"Gates you miss cost time.", 2},
        {"", 2, L"Lean into the turn.", 1},
        {"-initialmode benchmarkmode", 1, L"Measuring.", 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the options, the screen and the counter of one case
        // out of the next.
        Loading loading;
        ProfileTest::FakeHost host;
        ProfileTest::TestProfileConfig profiles(&host);
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        ASSERT_TRUE(profiles.SetActiveProfile("a"));
        Profile* profile = profiles.GetActiveProfile();
        // The counter is set before the hint is shown, because ShowLoadingHint() both reads it and
        // writes the new value back to the same profile.
        profile->SetHint(c.counter);
        loading.scope.application.profile = profile;
        CommandLineOptions options((std::string("game ") + c.options).c_str());
        // Hands the command line to the application; this must come before ShowLoadingHint(),
        // whose choice of text depends on it.
        loading.scope.application.PostStartup(&options);
        auto picture = Ptr<SlicedFileImageDefinition>(new SlicedFileImageDefinition("loading.png", ""));
        loading.mode.AddScreen("loadingscreen_startup",
                               std::make_unique<LoadingScreen>(picture.Get(), 1024, 768, 1.0f, 0.0f, "none", "s%d",
                                                               0, 1.0f, 0.1f),
                               -1);
        loading.mode.ShowLoadingHint();
        EXPECT_EQ(loading.mode.FindScreen("loadingscreen_startup")->GetHintText(), c.hint) << c.options;
        EXPECT_EQ(profile->GetHint(), c.after) << c.options << " " << c.counter;
        // The profile belongs to objects that are destroyed before the fixture at the end of this
        // pass, so the application's pointer to it is cleared first.
        loading.scope.application.profile = nullptr;
    }
}

} // namespace LoadingModeBaseTestLocal
