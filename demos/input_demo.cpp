// The input layer on its own: a window (SDL's offscreen driver where there is
// no display), the desktop's input manager with its keyboard, mouse and
// joysticks, and a listener that prints every engine input event the manager
// delivers, one line each. It runs until the window closes, Escape is
// pressed or the frames are done. --demo-events pushes a few key, pointer,
// button and wheel events into the window first, so something shows
// headless; with --expect, any other number of printed events fails the run
// (the test command runs it so).
//
//   input_demo [--frames N] [--demo-events] [--expect COUNT]
#include "app/system/KeyNames.h"
#include "core/objects/StartupPhases.h"
#include "media/input/InputDevice.h"
#include "media/input/InputListener.h"
#include "media/input/KeyStateTable.h"
#include "media/input/WinInputManager.h"
#include "platform/window/KeyMap.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns engine input events into readable lines and counts them, so the count can decide the exit
// status. Each pass of the loop in main may push demo events, then polls the window until its
// queue is empty and updates the manager. The manager hands event queues to the registered
// listener, which words each key through DescribeKey. The listener's fields link it to the loop:
// main writes the frame number there and reads back the escape flag and the count.
constexpr int32_t kEscapeScanCode = 0x01;

// The meaning of a key code depends on the device, so the device picks the branch. Any device that
// is neither keyboard nor mouse is read with the joystick numbering.
std::string DescribeKey(int32_t device, int32_t key)
{
    // Tested before the device, because -1 reads as a reset whichever device sent it.
    if (key == -1)
        return "reset";
    char text[64];
    if (device == Ro3::INPUT_KEYBOARD) {
        // Keyboard events carry scan codes, while names are looked up by engine key, hence the
        // translation first. A key without a name prints as "character".
        const int32_t engineKey =
            Ro3::TranslateKeyCode(key, Ro3::KEY_COLUMN_SCAN_CODE, Ro3::KEY_COLUMN_KEY, Ro3::kKeyCharacter);
        const char* name = Ro3::FindKeyName(engineKey);
        std::snprintf(text, sizeof(text), "key %d (%s)", key, name != nullptr ? name : "character");
        return text;
    }
    if (device == Ro3::INPUT_MOUSE) {
        switch (key) {
        case -1000:
            return "x";
        case -1001:
            return "y";
        case -1003:
            return "motion x";
        case -1004:
            return "motion y";
        case -1005:
            return "wheel";
        default:
            // Mouse buttons count up from 1000, so key 1002 prints as "button 2".
            std::snprintf(text, sizeof(text), "button %d", key - 1000);
            return text;
        }
    }
    // The sign separates axes from buttons: -2003 gives "axis 3" and 2003 gives "button 3".
    if (key < 0)
        std::snprintf(text, sizeof(text), "axis %d", -2000 - key);
    else
        std::snprintf(text, sizeof(text), "button %d", key - 2000);
    return text;
}

class PrintingListener : public Ro3::InputListener {
public:
    void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override
    {
        static const char* const kinds[] = {"keyboard", "mouse", "joystick"};
        for (const Ro3::InputEvent& event : *queue) {
            // The range check keeps an unknown device number from indexing past the three names.
            const char* kind = event.device >= 0 && event.device <= 2 ? kinds[event.device] : "other";
            std::printf("frame %d: %s %s = %g\n", frame, kind, DescribeKey(event.device, event.key).c_str(),
                        static_cast<double>(event.value));
            ++printed;
            // Compares the raw scan code, not the translated key. The value must be above zero, so
            // releasing Escape does not end the run.
            if (event.device == Ro3::INPUT_KEYBOARD && event.key == kEscapeScanCode && event.value > 0.0f)
                escape = true;
        }
        // Flushed after every batch, so lines appear as they happen even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    int frame = 0;
    int printed = 0;
    bool escape = false;
};

// SDL copies the event into its queue, so the caller can clear and refill its own at once.
void Push(SDL_Event event)
{
    SDL_PushEvent(&event);
}

// Frame 1 presses the key and button, frame 2 releases them, and later frames push nothing.
void PushDemoEvents(SDL_Window* window, int frame)
{
    const Uint32 id = SDL_GetWindowID(window);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_Event event;
    SDL_zero(event);
    if (frame == 1) {
        event.type = SDL_KEYDOWN;
        event.key.windowID = id;
        event.key.keysym.scancode = SDL_SCANCODE_A;
        Push(event);
        // SDL_Event is a union, so it is cleared between uses; otherwise fields of the key event
        // would show through as motion data.
        SDL_zero(event);
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = id;
        event.motion.x = width / 2;
        event.motion.y = height / 4;
        event.motion.xrel = 3;
        event.motion.yrel = 4;
        Push(event);
        SDL_zero(event);
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = id;
        event.button.button = SDL_BUTTON_LEFT;
        Push(event);
        SDL_zero(event);
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = id;
        event.wheel.y = 1;
        Push(event);
    } else if (frame == 2) {
        event.type = SDL_KEYUP;
        event.key.windowID = id;
        event.key.keysym.scancode = SDL_SCANCODE_A;
        Push(event);
        SDL_zero(event);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.windowID = id;
        event.button.button = SDL_BUTTON_LEFT;
        Push(event);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Negative means no limit here and no check for the expected count; --expect 0 is therefore a
    // real check that nothing was printed.
    int frames = -1;
    int expected = -1;
    bool demoEvents = false;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends in the usage message
        // with status 2.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expected = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--demo-events") == 0) {
            demoEvents = true;
        } else {
            std::fprintf(stderr, "usage: input_demo [--frames N] [--demo-events] [--expect COUNT]\n");
            return 2;
        }
    }
    Ro3::RunPreMainInitializers();
    Ro3::SdlWindow window;
    if (!window.Create("input demo", 640, 480, false, false)) {
        std::fprintf(stderr, "input_demo: no window: %s\n", SDL_GetError());
        return 1;
    }
    window.Show();
    // Declared outside the block below, so it outlives the manager that calls it and its count can
    // still be read afterwards.
    PrintingListener printer;
    {
        Ro3::WinInputManager manager(&window, nullptr);
        Ro3::KeyStateTable table;
        manager.CreateDevices();
        manager.EnableDefaults();
        manager.SynchronizeTime();
        manager.AddListener(&table);
        manager.AddListener(&printer);
        for (const Ro3::InputDevice* device : manager.GetEnabledDevices())
            std::printf("device: %s (kind %d, %d keys, %d axes)\n", device->GetName().GetText(), device->GetKind(),
                        device->GetKeyCount(), device->GetAxisCount());
        bool open = true;
        // Counting starts at 1 to match PushDemoEvents. The conditions are tested only here, so a
        // frame in which Escape or a close arrives still runs to its end.
        for (int frame = 1; open && (frames < 0 || frame <= frames) && !printer.escape; ++frame) {
            // Set before anything is pushed, polled or updated, so printed lines carry the current
            // frame's number.
            printer.frame = frame;
            if (demoEvents)
                PushDemoEvents(window.GetHandle(), frame);
            Ro3::SdlWindowEvent event;
            // Keeps draining after a quit or close, so events queued behind it are still taken.
            while (window.PollEvent(event)) {
                if (event.kind == Ro3::SdlWindowEvent::Quit || event.kind == Ro3::SdlWindowEvent::Close)
                    open = false;
            }
            manager.Update();
            table.ApplyEventsUntil(0.0);
            SDL_Delay(10);
        }
    }
    std::printf("events: %d\n", printer.printed);
    // Checked however the loop ended, so an early close with too few events also returns 1.
    if (expected >= 0 && printer.printed != expected) {
        std::fprintf(stderr, "input_demo: %d events, expected %d\n", printer.printed, expected);
        return 1;
    }
    return 0;
}
