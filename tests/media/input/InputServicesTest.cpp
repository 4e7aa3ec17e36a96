// The input layer plugged into the application framework: the platform's
// key events and the application's reader of them, how modes tell input
// events apart and route them, the platform system's input manager and
// key-state table, and the whole way from SDL's events to the application.
#include "media/input/InputServices.h"

#include "InputTestDoubles.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/InputEventAccess.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeGuiStack.h"
#include "app/modes/ModeHost.h"
#include "app/system/PlatformFactories.h"
#include "core/objects/Ptr.h"
#include "media/input/KeyEvent.h"
#include "media/input/KeyStateTable.h"
#include "media/input/MouseEvent.h"
#include "media/input/WinInputManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/WinSystem.h"
#include "platform/window/SdlWindow.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace InputServicesTestLocal {

using Ro3::Ptr;
using namespace Ro3Test;

TEST(InputServices, ThePlatformsKeyEventIsReadBackWithAllFourFields)
{
    // Has to come before the calls through GetPlatformFactories and GetServiceFactories below,
    // which reach the input layer's functions.
    Ro3::InstallInputServices();
    Ro3::KeyEventFields fields;
    fields.device = 0;
    fields.key = 17;
    fields.value = L'Q';
    fields.state = 1;
    Ptr<Ro3::Event> event(Ro3::GetPlatformFactories().keyEvent(fields));
    ASSERT_TRUE(event);
    // A mouse event at (0, 0) rides along; the event names no target.
    EXPECT_EQ(DescribeEvent(event.Get()), "key 0 17 1 0 0");
    EXPECT_EQ(event->GetTargetObject(), nullptr);

    // The description above holds device, key, state and mouse position but not the character, so
    // the fields are read back one by one.
    Ro3::KeyEventFields read;
    ASSERT_TRUE(Ro3::GetServiceFactories().keyEventReader(*event, read));
    EXPECT_EQ(read.device, 0);
    EXPECT_EQ(read.key, 17);
    EXPECT_EQ(read.value, L'Q');
    EXPECT_EQ(read.state, 1);

    // The reader returns false for an event that is not a key event; the next test relies on that
    // to pick the key events out of what the application gets.
    Ptr<Ro3::MouseEvent> mouse(new Ro3::MouseEvent(0.5f, 0.5f));
    EXPECT_FALSE(Ro3::GetServiceFactories().keyEventReader(*mouse, read));
}

// The mouse's key events carry the keyboard's state byte: 0 for a press.
TEST(InputServices, MouseButtonsCarryTheKeyboardsStateBytes)
{
    Ro3::InstallInputServices();
    RunningApplication running;
    std::vector<Ro3::KeyEventFields> read;
    running.application.onEvent = [&read](Ro3::Event* event) {
        Ro3::KeyEventFields fields;
        if (Ro3::GetServiceFactories().keyEventReader(*event, fields))
            read.push_back(fields);
    };
    Ro3::KeyStateTable* table = dynamic_cast<Ro3::KeyStateTable*>(Ro3::GetPlatformFactories().keyStateTable(nullptr));
    ASSERT_NE(table, nullptr);
    Ro3::Array<Ro3::InputEvent> queue;
    queue.Append({1, 1000, 1.0f, 0.0});
    queue.Append({1, 1000, 0.0f, 0.0});
    // Both calls are needed, in this order: the first takes the queue in, the second sends the
    // mouse's events on to the application.
    table->OnInputEvents(&queue);
    table->PostMouseEvents();
    delete table;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].device, 1);
    // Button key 1000 arrives as key 19. The queued values 1 and 0 come out the other way round,
    // as state 0 for the press and 1 for the release.
    EXPECT_EQ(read[0].key, 19);
    EXPECT_EQ(read[0].value, 0);
    EXPECT_EQ(read[0].state, 0);
    EXPECT_EQ(read[1].state, 1);
}

// A stack that writes each event it is offered; it takes none.
class JournalStack : public Ro3::ModeGuiStack {
public:
    // Holds the host's vector by reference, so the test can read from the host what the stack
    // wrote; the host has to outlive the stack.
    explicit JournalStack(std::vector<std::string>& journal) : journal(journal) {}
    void SetListener(Ro3::GuiListener*) override {}
    void Register() override {}
    void Destroy() override {}
    void Draw() override {}
    bool HandleInputEvent(Ro3::Event* event) override
    {
        journal.push_back(DescribeEvent(event));
        return true;
    }
    std::vector<std::string>& journal;
};

class StretchedHost : public Ro3::ModeHost {
public:
    Ro3::ModeGuiStack* CreateGuiStack(const Ro3::String&, Ro3::RttiObject*) override
    {
        return new JournalStack(journal);
    }
    // At 1.5 the centre stays where it is, 0.5 * 1.5 - 0.25 = 0.5, while 0.2 moves to 0.05. The
    // stretching therefore shows in the test's mouse event and not in its button event.
    float GetScreenRatio() override { return 1.5f; }
    std::vector<std::string> journal;
};

class InputMode : public Ro3::Mode {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(InputMode, "InputTest.Mode", Ro3::Mode);

TEST(InputServices, PlatformKeyAndMouseEventsReachTheModesGuiStack)
{
    Ro3::InstallInputServices();
    StretchedHost host;
    Ro3::SetModeHost(&host);
    {
        // The inner block ends the mode before the host is taken away and goes out of scope.
        InputMode mode;
        mode.OnActivation(nullptr);
        LogCapture log;
        Ro3::KeyEventFields fields;
        fields.device = 0;
        fields.key = 17;
        fields.value = L'Q';
        Ptr<Ro3::Event> key(Ro3::GetPlatformFactories().keyEvent(fields));
        EXPECT_TRUE(mode.HandleEvent(key.Get()));
        Ptr<Ro3::KeyEvent> button(new Ro3::KeyEvent());
        button->Set(1, 19, 0, true, new Ro3::MouseEvent(0.5f, 0.25f));
        EXPECT_TRUE(mode.HandleEvent(button.Get()));
        Ptr<Ro3::MouseEvent> mouse(new Ro3::MouseEvent(0.2f, 0.4f));
        EXPECT_TRUE(mode.HandleEvent(mouse.Get()));
        // Keyboard keys go as they are; pointer positions are stretched to the
        // screen ratio: x * 1.5 - 0.25.
        EXPECT_EQ(host.journal, (std::vector<std::string>{"key 0 17 0 0 0", "key 1 19 0 0.5 0.25", "mouse 0.05 0.4"}));
        EXPECT_FALSE(log.Contains("inactive state"));
        mode.OnDeactivation();
    }
    Ro3::SetModeHost(nullptr);
}

// Scroll buttons are the GUI's events, told by their type's name.
class ScrollEvent : public Ro3::Event {
public:
    // The type is kept by reference and returned from GetType, so the event can pose as a type
    // chosen at run time. The record has to live as long as the event.
    explicit ScrollEvent(const Ro3::Rtti& type) : type(type) {}
    const Ro3::Rtti& GetType() const override { return type; }
    const Ro3::Rtti& type;
};

TEST(InputServices, ModesTellInputEventsApart)
{
    Ro3::InstallInputServices();
    Ro3::InputEventAccess* access = Ro3::GetInputEventAccess();
    ASSERT_NE(access, nullptr);
    const char* scrollName = "Ro3.GuiEventScrollButtonPressed";
    // Declared ahead of the events so that it is destroyed after them: the scroll event may refer
    // to this record.
    std::unique_ptr<Ro3::Rtti> ownRecord;
    // Uses the registered record if the program has one, and otherwise makes one of the same name
    // under Event. Modes go by the name, so either will do.
    const Ro3::Rtti* scrollType = Ro3::Rtti::Find(scrollName);
    if (scrollType == nullptr) {
        ownRecord = std::make_unique<Ro3::Rtti>(scrollName, &Ro3::Event::TYPE);
        scrollType = ownRecord.get();
    }
    Ptr<Ro3::Event> scroll(new ScrollEvent(*scrollType));
    Ptr<Ro3::Event> other(new Ro3::Event());
    Ptr<Ro3::MouseEvent> mouse(new Ro3::MouseEvent(0.3f, 0.6f));
    Ptr<Ro3::KeyEvent> key(new Ro3::KeyEvent());
    key->Set(1, 21, 0, false, mouse.Get());

    EXPECT_TRUE(access->IsScrollButtonEvent(*scroll));
    EXPECT_FALSE(access->IsScrollButtonEvent(*mouse));
    EXPECT_TRUE(access->IsMouseEvent(*mouse));
    EXPECT_FALSE(access->IsMouseEvent(*key));
    EXPECT_TRUE(access->IsKeyEvent(*key));
    EXPECT_FALSE(access->IsKeyEvent(*other));
    EXPECT_EQ(access->GetKeyDevice(*key), 1);
    EXPECT_EQ(access->GetKeyMouseEvent(*key), mouse.Get());
    float x = 0.0f;
    float y = 0.0f;
    access->GetMousePosition(*mouse, x, y);
    EXPECT_EQ(x, 0.3f);
    EXPECT_EQ(y, 0.6f);
    Ptr<Ro3::Event> moved = access->NewMouseEvent(0.1f, 0.2f);
    // Device, key and state come from the given key event and the position from the new mouse
    // event: key 21 is kept, with 0.1, 0.2 in place of 0.3, 0.6. The state is 1 because the key
    // was set as not pressed.
    Ptr<Ro3::Event> rebuilt = access->NewKeyEvent(*key, moved.Get());
    EXPECT_EQ(DescribeEvent(rebuilt.Get()), "key 1 21 1 0.1 0.2");
    EXPECT_FALSE(access->NewKeyEvent(*other, moved.Get()));
}

// The desktop platform system with the run loop of its windowed variants.
class DesktopSystem : public Ro3::WinSystem {
public:
    // Ignores its options, runs frames until Quit is called and returns 0, which the SDL test
    // checks.
    int32_t Run(Ro3::CommandLineOptions*) override
    {
        RunLoop();
        return 0;
    }
    Ro3::Renderer* GetRenderer() override { return nullptr; }
    bool CheckConfiguration(Ro3::String& report) override
    {
        report = "";
        return true;
    }
};

// An application whose clock advances one second per frame and whose frames
// run the test's script.
class FrameApplication : public JournalApplication {
public:
    // The clock moves and the frame is counted before the script runs, so the script's first call
    // gets frame 1. The time passed in is not used.
    void Update(double) override
    {
        time += 1.0;
        ++frames;
        if (script)
            script(frames);
    }
    int frames = 0;
    std::function<void(int)> script;
};

struct Desktop {
    Desktop() : options("game.exe -game Ski -installation 00112233445566778899aabbccddeeff")
    {
        // SDL reads this when its video starts, so it is set before the system is initialized. The
        // offscreen driver makes windows without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Ro3::InstallInputServices();
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure here is
        // recorded and the test goes on.
        EXPECT_TRUE(system.Initialize(nullptr, &options, nullptr, nullptr, &application, nullptr));
    }
    // This and Table give null when the system has none or one of another type, so the tests
    // assert on the result before using it.
    Ro3::WinInputManager* Manager() { return dynamic_cast<Ro3::WinInputManager*>(system.GetInputManager()); }
    Ro3::KeyStateTable* Table() { return dynamic_cast<Ro3::KeyStateTable*>(system.GetKeyStateTable()); }

    Ro3::CommandLineOptions options;
    FrameApplication application;
    // Declared last so that it is destroyed first, while the options and the application whose
    // addresses it was given still exist.
    DesktopSystem system;
};

TEST(InputServices, TheDesktopSystemMakesTheManagerAndItsTable)
{
    Desktop desktop;
    // The window brings the input manager with it: no CreateInputManager call is needed here,
    // unlike in the next test.
    ASSERT_TRUE(desktop.system.CreateWindow());
    Ro3::WinInputManager* manager = desktop.Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetWindow(), desktop.system.GetWindow());
    ASSERT_EQ(manager->GetKeyboards().GetQuantity(), 1);
    ASSERT_EQ(manager->GetMice().GetQuantity(), 1);
    EXPECT_TRUE(manager->IsDeviceEnabled(manager->GetKeyboards()[0]));
    EXPECT_TRUE(manager->IsDeviceEnabled(manager->GetMice()[0]));
    ASSERT_NE(desktop.system.GetInputName(), nullptr);
    EXPECT_EQ(std::string(desktop.system.GetInputName()), "WinInputManager");
    Ro3::KeyStateTable* table = desktop.Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetDeviceCount(), 1);

    // The platform system's clock sync sets the manager's offset.
    desktop.application.time = 5.0;
    // The ticks go on while SyncInputClock runs, so the offset is checked against a reading from
    // each side. Application time 5.0 is 5000 ms: at 5200 ticks the offset is 200. At 300 ticks it
    // is -4700, which is why the ticks are cast to signed before the subtraction.
    const uint32_t before = SDL_GetTicks();
    desktop.system.SyncInputClock();
    const uint32_t after = SDL_GetTicks();
    EXPECT_GE(manager->GetTimeOffset(), static_cast<int32_t>(before) - 5000);
    EXPECT_LE(manager->GetTimeOffset(), static_cast<int32_t>(after) - 5000);

    // The table answers the system's key-state and mouse questions.
    Ro3::Array<Ro3::InputEvent> queue;
    queue.Append({0, 30, 1.0f, 0.0});
    queue.Append({1, -1000, 0.5f, 0.0});
    table->OnInputEvents(&queue);
    table->PostMouseEvents();
    EXPECT_EQ(desktop.system.GetKeyState(0, 30), 1.0f);
    float x = 0.0f;
    float y = 0.0f;
    desktop.system.GetMousePosition(x, y);
    // Key -1000 is the pointer's horizontal position. No vertical one was queued, so y is not
    // checked.
    EXPECT_EQ(x, 0.5f);
}

TEST(InputServices, TheWindowLessSystemsDevicesReadNothing)
{
    Desktop desktop;
    desktop.system.CreateInputManager();
    Ro3::WinInputManager* manager = desktop.Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetWindow(), nullptr);
    EXPECT_EQ(manager->GetKeyboards().GetQuantity(), 1);
    EXPECT_EQ(manager->GetMice().GetQuantity(), 1);
    EXPECT_EQ(manager->GetJoysticks().GetQuantity(), 0);
    CollectingListener listener;
    manager->AddListener(&listener);
    manager->Update();
    manager->Update();
    EXPECT_TRUE(listener.events.empty());
    // The listener goes out of scope before the desktop and its manager do, so it is taken off the
    // list first.
    manager->RemoveListener(&listener);
}

// SDL_zero clears the fields not set here, the key symbol among them, so the game's codes have to
// come from the scancode: A gives 30, S 31 and B 48. The window's id tells whose event it is.
SDL_Event SdlKey(SDL_Window* window, Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat;
    return event;
}

SDL_Event SdlWindowEvent(SDL_Window* window, SDL_WindowEventID id)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = static_cast<Uint8>(id);
    return event;
}

// SDL's events of the game window, and only those, reach the input manager's
// listeners as the game's codes; game code sees the keys through the
// platform system at once, and the application gets the mouse and key event
// pairs in the pass after the one that polled them.
TEST(InputServices, SdlEventsReachListenersKeyStatesAndTheApplication)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.system.CreateWindow());
    SDL_Window* game = desktop.system.GetWindow()->GetHandle();
    // Its events share SDL's one queue with the game window's and differ in the window id.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(game, &width, &height);
    ASSERT_GT(width, 0);
    Ro3::WinInputManager* manager = desktop.Manager();
    ASSERT_NE(manager, nullptr);
    CollectingListener listener;
    manager->AddListener(&listener);

    // SDL_PushEvent copies the event, so a by-value argument is enough and one motion struct can
    // be changed and pushed again.
    auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
    // Each of the three gets one entry per frame: index n holds what frame n + 1 saw.
    std::vector<std::vector<std::string>> polled;
    std::vector<std::vector<std::string>> handed;
    std::vector<float> keyA;
    // The application's mouse and key events of the mouse device, per frame.
    auto mouseEvents = [&desktop]() {
        std::vector<std::string> events;
        for (const std::string& event : desktop.application.events) {
            if (event.rfind("mouse", 0) == 0 || event.rfind("key 1 ", 0) == 0)
                events.push_back(event);
        }
        desktop.application.events.clear();
        return events;
    };
    desktop.application.script = [&](int frame) {
        // The records are taken before the frame pushes anything, so what frame 1 pushes shows up
        // in frame 2, at polled[1].
        polled.push_back(listener.Take());
        handed.push_back(mouseEvents());
        keyA.push_back(desktop.system.GetKeyState(0, 30));
        switch (frame) {
        case 1: {
            push(SdlKey(game, SDL_KEYDOWN, SDL_SCANCODE_A));
            push(SdlKey(game, SDL_KEYDOWN, SDL_SCANCODE_A, 1));
            push(SdlKey(game, SDL_KEYDOWN, SDL_SCANCODE_S));
            push(SdlKey(game, SDL_KEYUP, SDL_SCANCODE_S));
            push(SdlKey(other, SDL_KEYDOWN, SDL_SCANCODE_B));
            SDL_Event motion;
            SDL_zero(motion);
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = SDL_GetWindowID(game);
            motion.motion.x = width / 2;
            motion.motion.y = height / 4;
            motion.motion.xrel = 5;
            motion.motion.yrel = -2;
            push(motion);
            // The same motion for the other window, with 9 in place of 5 to make it recognizable
            // if it got through.
            motion.motion.windowID = SDL_GetWindowID(other);
            motion.motion.xrel = 9;
            push(motion);
            SDL_Event button;
            SDL_zero(button);
            button.type = SDL_MOUSEBUTTONDOWN;
            button.button.windowID = SDL_GetWindowID(game);
            button.button.button = SDL_BUTTON_LEFT;
            push(button);
            SDL_Event wheel;
            SDL_zero(wheel);
            wheel.type = SDL_MOUSEWHEEL;
            wheel.wheel.windowID = SDL_GetWindowID(game);
            wheel.wheel.y = -1;
            push(wheel);
            break;
        }
        case 3:
            // A's release, pushed behind the loss of focus, reaches no listener. A still reads 0
            // in frame 4, through the keyboard's reset.
            push(SdlWindowEvent(game, SDL_WINDOWEVENT_FOCUS_LOST));
            push(SdlKey(game, SDL_KEYUP, SDL_SCANCODE_A));
            break;
        case 4:
            // Gaining focus sends no event of its own; the B of the next frame shows that keys are
            // read again.
            push(SdlWindowEvent(game, SDL_WINDOWEVENT_FOCUS_GAINED));
            break;
        case 5:
            push(SdlKey(game, SDL_KEYDOWN, SDL_SCANCODE_B));
            break;
        case 6:
            desktop.system.Quit();
            break;
        default:
            break;
        }
    };
    EXPECT_EQ(desktop.system.Run(nullptr), 0);
    manager->RemoveListener(&listener);
    SDL_DestroyWindow(other);

    // Quit in frame 6 ends the loop after that frame. The indexes below need all six entries,
    // hence the ASSERT.
    ASSERT_EQ(polled.size(), 6u);
    // The repeated A is left out, while S, pressed and released between two polls, still gives
    // both events. The keyboard comes first, then the mouse's motion, wheel, position and button,
    // although the button was pushed ahead of the wheel. Half the width and a quarter of the
    // height become 0.5 and 0.25.
    EXPECT_EQ(polled[1], (std::vector<std::string>{"0/30/1", "0/31/1", "0/31/0", "1/-1003/5", "1/-1004/-2", "1/-1005/-1", "1/-1000/0.5",
                                                   "1/-1001/0.25", "1/1000/1"}));
    EXPECT_EQ(polled[2], std::vector<std::string>{});
    // Focus lost: each device resets once; the key released meanwhile is gone with it.
    EXPECT_EQ(polled[3], (std::vector<std::string>{"0/-1/0", "1/-1/0"}));
    EXPECT_EQ(polled[4], std::vector<std::string>{});
    EXPECT_EQ(polled[5], (std::vector<std::string>{"0/48/1"}));

    // Seen by game code in the frame after the poll, through the look-ahead.
    EXPECT_EQ(keyA, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
    // Handed to the application a pass after the poll: in the frame after next.
    EXPECT_EQ(handed[1], std::vector<std::string>{});
    // The wheel stands ahead of the position in the queue, so its pair, key 23, still has 0 0; the
    // button stands behind it and has 0.5 0.25.
    EXPECT_EQ(handed[2], (std::vector<std::string>{"mouse 0 0", "key 1 23 1 0 0", "mouse 0.5 0.25",
                                                   "key 1 19 0 0.5 0.25"}));
    // No event was polled for frame 3, so a pass later there is nothing to hand over.
    EXPECT_EQ(handed[3], std::vector<std::string>{});
}

} // namespace InputServicesTestLocal
