// The input script's reading and timing, and when its screenshots are taken;
// keys and the shots' pictures are exercised by the program's end-to-end test.
#include "game/GameInputScript.h"

#include "app/application/Application.h"
#include "app/images/SaveScreenshot.h"
#include "app/system/SystemTestDouble.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/widgets/GuiInput.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "race/mode/RaceMode.h"
#include "render/Renderer.h"
#include "core/system/DateTime.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace GameInputScriptTestLocal {

using namespace Ro3;

TEST(GameInputScript, LinesThatCannotBeReadAreLoggedAndSkipped)
{
    LogCapture log;
    GameInputScript script;
    ASSERT_TRUE(script.Parse("# a comment\n\n1.5 key Return\n0 shot /tmp/a b.png\r\n"
                             "x key Return\n-1 quit\n2 jump\n1 key\n3 quit\n"));
    const auto& steps = script.GetSteps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0].delay, 1.5);
    EXPECT_EQ(steps[0].command, "key");
    EXPECT_EQ(steps[0].argument, "Return");
    EXPECT_EQ(steps[1].argument, "/tmp/a b.png");
    EXPECT_EQ(steps[2].command, "quit");
    for (int line : {5, 6, 7, 8})
        EXPECT_TRUE(log.Contains("line " + std::to_string(line) + " not understood")) << line;
    EXPECT_FALSE(GameInputScript().Parse("# nothing\n"));
}

TEST(GameInputScript, HeldKeysAndTheDriverNeedTheirArgument)
{
    LogCapture log;
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 press Up\n0 drive on\n1 release Up\n2 drive off\n0 press\n0 drive\n0 release\n"));
    const auto& steps = script.GetSteps();
    ASSERT_EQ(steps.size(), 4u);
    const char* const expected[4][2] = {{"press", "Up"}, {"drive", "on"}, {"release", "Up"}, {"drive", "off"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].command, expected[i][0]) << i;
        EXPECT_EQ(steps[i].argument, expected[i][1]) << i;
    }
    for (int line : {5, 6, 7})
        EXPECT_TRUE(log.Contains("line " + std::to_string(line) + " not understood")) << line;
}

TEST(GameInputScript, TypedTextIsTheRestOfTheLine)
{
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0.5 type Racer 7\n0 type\n"));
    ASSERT_EQ(script.GetSteps().size(), 1u);
    EXPECT_EQ(script.GetSteps()[0].command, "type");
    EXPECT_EQ(script.GetSteps()[0].argument, "Racer 7");
}

// A click names its dialog and button; without one to press it is logged and
// the script goes on.
TEST(GameInputScript, AClickNeedsItsButtonAndIsLoggedWhenNoneIsThere)
{
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    SetSystem(&system);
    LogCapture log;
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 click\n0 click profile/profile_add\n0 quit\n"));
    ASSERT_EQ(script.GetSteps().size(), 2u);
    EXPECT_EQ(script.GetSteps()[0].command, "click");
    EXPECT_EQ(script.GetSteps()[0].argument, "profile/profile_add");
    EXPECT_TRUE(log.Contains("line 1 not understood"));
    script.Update(1.0);
    EXPECT_TRUE(log.Contains("no button 'profile/profile_add' to click"));
    // The run goes on with the next step, in the next frame.
    script.Update(1.02);
    EXPECT_EQ(system.quitCount, 1);
    SetSystem(previous);
}

// A key, a click or typed text reaches the screens two frames after the
// frame that put it into the window's events: the step after it waits those
// frames out even when its delay has long passed (a loaded machine's slow
// frames), so that it sees what the input did.
TEST(GameInputScript, TheStepAfterInputWaitsUntilTheScreensHaveIt)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    SetSystem(&system);
    // (A click's wait is the pointer's test's.)
    for (const char* input : {"key Return", "press Up", "release Up", "type ann"}) {
        SCOPED_TRACE(input);
        GameInputScript script;
        ASSERT_TRUE(script.Parse(std::string("0 ") + input + "\n0.1 quit\n"));
        script.Update(1.0);
        // Each frame a second later: the delay has passed at every one.
    // (Typed text and keys go into the event queue of the test's SDL.)
        script.Update(2.0);
        script.Update(3.0);
        EXPECT_EQ(system.quitCount, 0);
        script.Update(4.0);
        EXPECT_EQ(system.quitCount, 1);
        system.quitCount = 0;
    }
    SetSystem(previous);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(GameInputScript, StepsRunWhenTheirDelayHasPassedSinceThePreviousOne)
{
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    SetSystem(&system);
    GameInputScript script;
    ASSERT_TRUE(script.Parse("1 quit\n0.5 quit\n0 quit\n"));
    script.Update(10.0); // the clock starts here
    EXPECT_EQ(system.quitCount, 0);
    script.Update(10.9);
    EXPECT_EQ(system.quitCount, 0);
    script.Update(11.0);
    EXPECT_EQ(system.quitCount, 1);
    script.Update(11.6);
    EXPECT_EQ(system.quitCount, 2);
    // One step a frame: the step without a delay runs in the next frame.
    EXPECT_FALSE(script.IsFinished());
    script.Update(11.61);
    EXPECT_EQ(system.quitCount, 3);
    EXPECT_TRUE(script.IsFinished());
    SetSystem(previous);
}

// A frame that stalled for seconds runs one step, and the next step's delay
// counts from then, so a key and the screenshot meant to show its effect
// never fall into one frame.
TEST(GameInputScript, AStalledFrameRunsOneStepAndTheNextWaitsItsDelayFromThere)
{
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    SetSystem(&system);
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0.5 quit\n0.5 quit\n0.5 quit\n"));
    script.Update(10.0);
    script.Update(14.0); // four seconds in one frame
    EXPECT_EQ(system.quitCount, 1);
    script.Update(14.4);
    EXPECT_EQ(system.quitCount, 1);
    script.Update(14.5);
    EXPECT_EQ(system.quitCount, 2);
    script.Update(15.0);
    EXPECT_EQ(system.quitCount, 3);
    SetSystem(previous);
}

// A screen that never shows ends the run after the limit instead of holding
// it (and the test that started it) forever; the steps after it never run.
TEST(GameInputScript, AnUntilThatIsNeverReachedEndsTheRunAfterItsLimit)
{
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    SetSystem(&system);
    LogCapture log;
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0.5 until NoSuchState\n0 key Return\n"));
    script.Update(1.0);
    script.Update(1.5 + GameInputScript::kUntilLimitSeconds - 0.1);
    EXPECT_EQ(system.quitCount, 0);
    EXPECT_FALSE(script.IsFinished());
    script.Update(1.5 + GameInputScript::kUntilLimitSeconds + 0.1);
    EXPECT_EQ(system.quitCount, 1);
    EXPECT_TRUE(script.IsFinished());
    EXPECT_TRUE(log.Contains("NoSuchState not shown after 60 s, ending the run"));
    EXPECT_FALSE(log.Contains("GameInputScript: key Return"));
    SetSystem(previous);
}

TEST(GameInputScript, AnUntilMayNameALongerLimitUpToTheMost)
{
    struct Case {
        const char* line;
        double limit;
        const char* logged;
    };
    const Case cases[] = {
        {"0 until NoSuchState 300\n", 300.0, "NoSuchState not shown after 300 s"},
        {"0 until NoSuchState 100000\n", GameInputScript::kUntilMostSeconds, "NoSuchState not shown after 600 s"},
        {"0 until NoSuchState x\n", GameInputScript::kUntilLimitSeconds, "NoSuchState not shown after 60 s"},
    };
    for (const Case& c : cases) {
        Ro3Test::TestSystem system;
        System* previous = GetSystem();
        SetSystem(&system);
        LogCapture log;
        GameInputScript script;
        ASSERT_TRUE(script.Parse(c.line));
        script.Update(1.0);
        script.Update(1.0 + c.limit - 0.1);
        EXPECT_EQ(system.quitCount, 0) << c.line;
        script.Update(1.0 + c.limit + 0.1);
        EXPECT_EQ(system.quitCount, 1) << c.line;
        EXPECT_TRUE(log.Contains(c.logged)) << c.line;
        SetSystem(previous);
    }
}

// The player's skier is waited for by its own state: with no race open it
// neither lies nor stands, and the steps after the wait do not run.
TEST(GameInputScript, TheSkierWaitsHoldWhileNoSkierRaces)
{
    for (const char* wait : {"skier:fallen", "skier:up"}) {
        Ro3Test::TestSystem system;
        System* previous = GetSystem();
        SetSystem(&system);
        LogCapture log;
        GameInputScript script;
        ASSERT_TRUE(script.Parse(std::string("0 until ") + wait + "\n0 key Return\n"));
        script.Update(1.0);
        script.Update(2.0);
        EXPECT_FALSE(script.IsFinished()) << wait;
        EXPECT_FALSE(log.Contains("reached")) << wait;
        EXPECT_FALSE(log.Contains("GameInputScript: key Return")) << wait;
        script.Update(3.0 + GameInputScript::kUntilLimitSeconds);
        EXPECT_TRUE(log.Contains(std::string(wait) + " not shown after 60 s")) << wait;
        SetSystem(previous);
    }
}

// An application that only holds open modes.
class ModesApplication : public Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
};

// "race:<seconds>" follows the race clock, not the script's: the steps after
// it run once the open race's clock has moved that far since the wait began,
// however much application time a slow frame took. Without a race it holds;
// seconds that are no number make the line unreadable.
TEST(GameInputScript, ARaceWaitHoldsUntilTheRaceClockHasRunItsSeconds)
{
    LogCapture log;
    ModesApplication application;
    Ro3Test::TestSystem system;
    System* previous = GetSystem();
    system.Adopt(&application);
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 until race:2\n0 key Return\n0 until race:x\n0 until race:-1\n0 until race:\n"));
    ASSERT_EQ(script.GetSteps().size(), 2u);
    EXPECT_EQ(script.GetSteps()[0].argument, "race:2");
    for (int line : {3, 4, 5})
        EXPECT_TRUE(log.Contains("line " + std::to_string(line) + " not understood")) << line;

    script.Update(1.0);
    script.Update(30.0); // long past two seconds of the application, no race
    EXPECT_FALSE(log.Contains("until race:2 reached"));

    RaceMode race;
    race.SetRaceClock(5.0);
    application.OpenMode(&race, nullptr);
    script.Update(31.0); // the wait begins at the race's 5 s
    race.SetRaceClock(6.9);
    script.Update(50.0);
    EXPECT_FALSE(log.Contains("until race:2 reached"));
    EXPECT_FALSE(log.Contains("GameInputScript: key Return"));
    race.SetRaceClock(7.0);
    script.Update(50.1);
    EXPECT_TRUE(log.Contains("until race:2 reached"));
    EXPECT_TRUE(script.IsFinished());
    EXPECT_EQ(system.quitCount, 0);
    application.CloseMode(&race);
    SetSystem(previous);
}

// A page whose dialog the test opens.
class PageState : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    GuiDialog* OpenPage() { return OpenMainDialog("page", -1, -1, false); }
};
RO3_IMPLEMENT_RTTI(PageState, "Test.ScriptPageState", ModeStateBase);

// A dialog stays hidden and takes no keys while its pictures load: a wait on
// the dialog, or on a button of it, holds until it has loaded, so that the
// key after it is not lost.
TEST(GameInputScript, ADialogWaitHoldsWhileTheDialogLoadsItsPictures)
{
    for (const char* wait : {"Test.ScriptPageState/page", "Test.ScriptPageState/page/go"}) {
        LogCapture log;
        Ro3ModeStatesTest::Scope scope("<gui><dialog id='background' width='1'/>"
                                       "<dialog id='page' width='0.5'><button id='go'/></dialog></gui>");
        Ro3ModeStatesTest::RecordingMode mode;
        auto* state = new PageState();
        mode.RegisterState(state);
        scope.application.OpenMode(&mode, state);
        scope.pending.Set(true);
        GuiDialog* page = state->OpenPage();
        ASSERT_NE(page, nullptr) << wait;
        page->AdvanceAnimator(1.0);
        ASSERT_TRUE(page->IsLoading()) << wait;
        GameInputScript script;
        ASSERT_TRUE(script.Parse(std::string("0 until ") + wait + "\n"));
        script.Update(1.0);
        script.Update(2.0);
        EXPECT_FALSE(log.Contains("reached")) << wait;
        EXPECT_FALSE(script.IsFinished()) << wait;
        scope.pending.Set(false);
        page->AdvanceAnimator(3.0);
        ASSERT_FALSE(page->IsLoading()) << wait;
        script.Update(3.0);
        EXPECT_TRUE(log.Contains(std::string("until ") + wait + " reached")) << wait;
        EXPECT_TRUE(script.IsFinished()) << wait;
        scope.application.CloseMode(&mode);
    }
}

// "text" logs what a text element of a shown dialog says at that moment (a
// clock on a HUD); one that no open mode shows is logged as missing and the
// script goes on.
TEST(GameInputScript, ATextStepLogsWhatTheElementShows)
{
    LogCapture log;
    Ro3ModeStatesTest::Scope scope("<gui><dialog id='background' width='1'/>"
                                   "<dialog id='page' width='0.5'><p id='clock'/></dialog></gui>");
    Ro3ModeStatesTest::RecordingMode mode;
    auto* state = new PageState();
    mode.RegisterState(state);
    scope.application.OpenMode(&mode, state);
    GuiDialog* page = state->OpenPage();
    ASSERT_NE(page, nullptr);
    page->SetElementText(String("clock"), L" 0:12.340");
    // Opened dialogs show from the stack's next frame on, once their pictures are in.
    auto* stack = dynamic_cast<GuiStack*>(state->GetGuiStack());
    ASSERT_NE(stack, nullptr);
    stack->StartOpenAnimations();
    page->AdvanceAnimator(1.0);
    ASSERT_FALSE(page->IsHidden());
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 text\n0 text page/clock\n0 text page/missing\n"));
    ASSERT_EQ(script.GetSteps().size(), 2u);
    EXPECT_TRUE(log.Contains("line 1 not understood"));
    script.Update(1.0);
    EXPECT_TRUE(log.Contains("GameInputScript: text page/clock: \" 0:12.340\""));
    script.Update(2.0);
    EXPECT_TRUE(log.Contains("GameInputScript: no text 'page/missing' shown"));
    scope.application.CloseMode(&mode);
}

// A click is the pointer's, as a player's tap on a touchpad: a move onto the
// middle of the element, then a press and a release of the left button, all
// queued together in the window's events (what the game makes of them is the
// pointer's own test); a disabled or hidden button is not clicked, and a
// button's text link or input field is clicked as a button is.
TEST(GameInputScript, AClickIsThePointersTapOnTheMiddleOfTheElement)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    LogCapture log;
    Ro3ModeStatesTest::Scope scope("<gui><dialog id='background' width='1'/>"
                                   "<dialog id='page' width='0.5'><input id='field' size='20' absWidth='0.1'/>"
                                   "<button id='off' absWidth='0.1'/><button id='gone' absWidth='0.1'/>"
                                   "<button id='go' absWidth='0.1'/></dialog></gui>");
    Ro3ModeStatesTest::RecordingMode mode;
    auto* state = new PageState();
    mode.RegisterState(state);
    scope.application.OpenMode(&mode, state);
    GuiDialog* page = state->OpenPage();
    ASSERT_NE(page, nullptr);
    // Opened dialogs show from the stack's next frame on, once their pictures are in.
    if (auto* stack = dynamic_cast<GuiStack*>(state->GetGuiStack()))
        stack->StartOpenAnimations();
    page->AdvanceAnimator(1.0);
    page->SetButtonDisabled("off", true);
    GuiElement* gone = page->FindElementById("gone", false);
    ASSERT_NE(gone, nullptr);
    gone->SetVisible(false);
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 click page/field\n0 click page/off\n0 click page/gone\n0 click page/go\n0 quit\n"));
    const int quitsBefore = scope.system.quitCount;
    int frames = 0;
    for (double time = 1.0; !script.IsFinished() && frames < 100; time += 0.02, ++frames)
        script.Update(time);
    // A step a frame, and after each click that put the pointer's events in
    // two frames for the game to read them: 1 + 2 + 1 + 1 + 1 + 2 + 1.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(scope.system.quitCount, quitsBefore + 1);
    EXPECT_TRUE(log.Contains("no button 'page/off' to click"));
    EXPECT_TRUE(log.Contains("no button 'page/gone' to click"));

    SDL_Event events[16];
    const int count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    EXPECT_FALSE(log.Contains("out of sight"));
    ASSERT_EQ(count, 6);
    const float ratio = GetSystem()->GetScreenRatio();
    const int32_t width = GetSystem()->GetWidth();
    const int32_t height = GetSystem()->GetHeight();
    const char* const clicked[2] = {"field", "go"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(clicked[i]);
        GuiElement* element = page->FindElementById(clicked[i], false);
        ASSERT_NE(element, nullptr);
        float left = 0.0f;
        float top = 0.0f;
        element->GetAbsolutePosition(left, top);
        const float middleX = (left + element->GetWidth() * 0.5f + (ratio - 1.0f) * 0.5f) / ratio;
        const float middleY = top + element->GetHeight() * 0.5f;
        const SDL_Event& motion = events[3 * i];
        const SDL_Event& press = events[3 * i + 1];
        const SDL_Event& release = events[3 * i + 2];
        ASSERT_EQ(motion.type, static_cast<Uint32>(SDL_MOUSEMOTION));
        EXPECT_NEAR(motion.motion.x, middleX * static_cast<float>(width), 1.0);
        EXPECT_NEAR(motion.motion.y, middleY * static_cast<float>(height), 1.0);
        ASSERT_EQ(press.type, static_cast<Uint32>(SDL_MOUSEBUTTONDOWN));
        ASSERT_EQ(release.type, static_cast<Uint32>(SDL_MOUSEBUTTONUP));
        for (const SDL_Event* button : {&press, &release}) {
            EXPECT_EQ(button->button.button, SDL_BUTTON_LEFT);
            EXPECT_EQ(button->button.x, motion.motion.x);
            EXPECT_EQ(button->button.y, motion.motion.y);
        }
        EXPECT_EQ(press.button.state, SDL_PRESSED);
        EXPECT_EQ(release.button.state, SDL_RELEASED);
    }
    scope.application.CloseMode(&mode);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A renderer whose frames the test shows, one DisplayBackBuffer each.
class ShotRenderer : public Renderer {
public:
    ShotRenderer() : Renderer(FrameBufferDescription(), 4, 2) {}
};

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsPng(const std::string& path) { return ReadBytes(path).rfind("\x89PNG", 0) == 0; }

// A frame slower than the script's delays (a loaded machine) still comes
// before whatever follows the shot: the next key or the end of the run waits
// until the shot's frame has been drawn and saved, or its failure logged.
TEST(GameInputScript, TheStepsAfterAShotWaitUntilItsFrameIsSaved)
{
    struct Case {
        const char* next;
        // The shot's path in the test's folder; under "blocked", a plain
        // file, it cannot be written.
        const char* shot;
        bool saved;
    };
    const Case cases[] = {
        {"quit", "paused.png", true},
        {"key Escape", "racing.png", true},
        {"quit", "blocked/paused.png", false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::ofstream(folder.Path() + "blocked") << "a file, not a folder";
        const std::string shot = folder.Path() + c.shot;
        ShotRenderer renderer;
        Ro3Test::TestSystem system;
        system.renderer = &renderer;
        System* previous = GetSystem();
        SetSystem(&system);
        LogCapture log;
        {
            GameInputScript script;
            ASSERT_TRUE(script.Parse("1 shot " + shot + "\n0.3 " + c.next + "\n"));
            script.Update(10.0);
            script.Update(11.0); // the shot asks for the next frame
            script.Update(15.0); // seconds pass without one
            EXPECT_EQ(system.quitCount, 0) << c.shot;
            EXPECT_FALSE(log.Contains(std::string("GameInputScript: ") + c.next)) << c.shot;
            renderer.DisplayBackBuffer();
            EXPECT_EQ(IsPng(shot), c.saved) << c.shot;
            EXPECT_EQ(log.Contains("no screenshot for '" + shot + "'"), !c.saved) << c.shot;
            script.Update(15.02);
            EXPECT_TRUE(log.Contains(std::string("GameInputScript: ") + c.next)) << c.shot;
            EXPECT_TRUE(script.IsFinished()) << c.shot;
        }
        EXPECT_FALSE(log.Contains("was saved")) << c.shot;
        SetSystem(previous);
    }
}

// A shot whose frame never comes is said: after the wait's limit the run
// ends, and a run that ends first (the player quits) logs the shot it lost.
TEST(GameInputScript, AShotWhoseFrameNeverComesIsLogged)
{
    TempFolder folder;
    const std::string shot = folder.Path() + "menu.png";
    ShotRenderer renderer;
    Ro3Test::TestSystem system;
    system.renderer = &renderer;
    System* previous = GetSystem();
    SetSystem(&system);
    LogCapture log;
    {
        GameInputScript script;
        ASSERT_TRUE(script.Parse("0 shot " + shot + "\n0 key Return\n"));
        script.Update(1.0);
        script.Update(1.0 + GameInputScript::kUntilLimitSeconds - 0.1);
        EXPECT_EQ(system.quitCount, 0);
        script.Update(1.0 + GameInputScript::kUntilLimitSeconds + 0.1);
        EXPECT_EQ(system.quitCount, 1);
        EXPECT_TRUE(log.Contains("screenshot '" + shot + "' not saved after 60 s, ending the run"));
        EXPECT_TRUE(script.IsFinished());
        EXPECT_FALSE(log.Contains("GameInputScript: key Return"));
    }
    {
        GameInputScript script;
        ASSERT_TRUE(script.Parse("0 shot " + shot + "\n"));
        script.Update(1.0);
    }
    EXPECT_TRUE(log.Contains("the run ended before the screenshot '" + shot + "' was saved"));
    // The renderer's frame after the script is gone still saves the shot.
    renderer.DisplayBackBuffer();
    EXPECT_TRUE(IsPng(shot));
    SetSystem(previous);
}

int64_t FixedNow() { return 1700000000; }

// Programs running side by side (tests) shoot into one folder: a shot is
// written under its own name only, and a screenshot of the same second that
// another program (or the player's key) left there stays as it was.
TEST(GameInputScript, AShotLeavesTheOtherFilesOfItsFolderAlone)
{
    TempFolder folder;
    const std::string other = folder.Path() + ScreenshotName(FixedNow()).GetText();
    std::ofstream(other, std::ios::binary) << "another program's shot";
    const std::string shot = folder.Path() + "racing.png";
    ShotRenderer renderer;
    Ro3Test::TestSystem system;
    system.renderer = &renderer;
    System* previous = GetSystem();
    SetSystem(&system);
    LogCapture log;
    DateTime::SetClock(&FixedNow);
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 shot " + shot + "\n"));
    script.Update(1.0);
    renderer.DisplayBackBuffer();
    DateTime::SetClock(nullptr);
    EXPECT_EQ(ReadBytes(other), "another program's shot");
    EXPECT_TRUE(IsPng(shot));
    EXPECT_FALSE(log.Contains("no screenshot"));
    SetSystem(previous);
}

} // namespace GameInputScriptTestLocal

namespace GameInputScriptTestLocal {

// An "if" finds its own "end" across nested blocks; an "end" without its
// "if" is not understood and an "if" without its "end" reaches to the end.
TEST(GameInputScript, AnIfFindsItsEndAndAStrayEndIsNotUnderstood)
{
    LogCapture log;
    GameInputScript script;
    ASSERT_TRUE(script.Parse("0 if file:/a\n0 if file:/b\n0 quit\n0 end\n0 quit\n0 end\n0 end\n0 if\n0 end x\n"
                             "0 if file:/c\n0 quit\n"));
    const auto& steps = script.GetSteps();
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0].end, 5u);
    EXPECT_EQ(steps[1].end, 3u);
    EXPECT_EQ(steps[6].command, "if");
    EXPECT_EQ(steps[6].end, 8u);
    for (int line : {7, 8, 9})
        EXPECT_TRUE(log.Contains("line " + std::to_string(line) + " not understood")) << line;
    EXPECT_TRUE(log.Contains("an 'if file:/c' has no end"));
}

// A step that only some runs need: the block runs when its wait is reached
// at that moment, else the script goes on after its "end" (nested blocks
// skipped with it); an "until" with alternatives goes on at the first of
// them that is reached and names it.
TEST(GameInputScript, AnIfRunsItsBlockOnlyWhenItsWaitIsReached)
{
    TempFolder folder;
    const std::string here = "file:" + folder.Path() + "here";
    const std::string gone = "file:" + folder.Path() + "gone";
    std::ofstream(folder.Path() + "here") << "1\n";
    struct Case {
        std::string script;
        int quits;
        std::string logged;
    };
    const Case cases[] = {
        {"0 if " + here + "\n0 quit\n0 end\n0 quit\n", 2, "if " + here + ": yes"},
        {"0 if " + gone + "\n0 quit\n0 if " + here + "\n0 quit\n0 end\n0 end\n0 quit\n", 1,
         "if " + gone + ": no, skipped to its end"},
        {"0 until " + gone + "|" + here + "\n0 quit\n", 1, "until " + gone + "|" + here + " reached (" + here + ")"},
        {"0 until " + gone + "|" + gone + "\n0 quit\n", 0, "GameInputScript: line"},
    };
    for (const Case& c : cases) {
        Ro3Test::TestSystem system;
        System* previous = GetSystem();
        SetSystem(&system);
        LogCapture log;
        GameInputScript script;
        ASSERT_TRUE(script.Parse(c.script)) << c.script;
        for (int frame = 0; frame < 10; ++frame)
            script.Update(1.0 + 0.1 * frame);
        EXPECT_EQ(system.quitCount, c.quits) << c.script;
        EXPECT_EQ(log.Contains(c.logged), c.quits > 0) << c.script;
        SetSystem(previous);
    }
}

} // namespace GameInputScriptTestLocal
