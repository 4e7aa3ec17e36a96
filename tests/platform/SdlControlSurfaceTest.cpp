/*
 * Drives the SDL control surface with made-up input and reads back control state, commands and
 * pixels. Events go either straight to HandleEvent or through SDL's own queue, from which
 * MessageLoop takes them. The fixture opens a window for each test, and Events closes that window
 * from its callbacks, which is what lets a loop finish.
 */
#include "platform/SdlControlSurface.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using Ro3::LauncherEvents;
using Ro3::SdlControlSurface;

namespace {
struct Events : LauncherEvents {
    explicit Events(SdlControlSurface& surface) : surface(surface) {}
    bool OnCommand(int32_t id) override
    {
        commands.push_back(id);
        if (id == 100)
            surface.CloseWindow();
        return true;
    }
    void OnTimer(int32_t timerId) override
    {
        timers.push_back(timerId);
        // Stopping the timer in its own callback also exercises a change to the timers while they
        // are being served.
        surface.StopTimer(timerId);
    }
    void OnClose() override
    {
        ++closes;
        surface.CloseWindow();
    }
    SdlControlSurface& surface;
    std::vector<int32_t> commands;
    std::vector<int32_t> timers;
    int closes = 0;
};

SDL_Event Click(int x, int y, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

uint32_t PixelAt(SDL_Surface* surface, int x, int y)
{
    uint32_t pixel = 0;
    SDL_LockSurface(surface);
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    // Rows are pitch bytes apart, which may exceed the width, and a pixel may be narrower than 32
    // bits. The result is the raw value, so compare it only with pixels of the same surface.
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    return pixel;
}

class SdlControlSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when video starts, so it must be set before OpenWindow.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!surface.OpenWindow(544, 380, L"Launcher"))
            GTEST_SKIP() << "no SDL video";
    }
    SdlControlSurface surface;
};
} // namespace

TEST_F(SdlControlSurfaceTest, MouseDrivesButtonsListsCheckBoxesAndTheSlider)
{
    Events events(surface);
    auto list = surface.AddComboBox(10, 10, 150, 200);
    surface.AddComboItem(list, L"800 x 600");
    surface.AddComboItem(list, L"1024 x 768");
    surface.SetComboSelection(list, 0);
    auto box = surface.AddCheckBox(200, 10, 5, false);
    auto slider = surface.AddSlider(290, 166, 200, 25, 111, 0, 2, 1);
    surface.AddButton(290, 300, 200, 38, L"Exit", 100, true);

    surface.HandleEvent(Click(20, 15, true), &events); // opens the list
    surface.Draw();
    // The first click only opened the list; with its top at 10, y = 57 has to fall on the second
    // entry, index 1.
    surface.HandleEvent(Click(20, 10 + 22 + 25, true), &events); // second entry
    EXPECT_EQ(surface.GetComboSelection(list), 1);
    surface.HandleEvent(Click(205, 15, true), &events);
    EXPECT_TRUE(surface.IsChecked(box));
    surface.HandleEvent(Click(290 + 10, 170, true), &events);
    EXPECT_EQ(surface.GetSliderPosition(slider), 0);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // y stays 0, well above the slider, so a drag follows x alone. With three positions over 200
    // pixels, 150 * 3 / 200 gives position 2.
    motion.motion.x = 290 + 150;
    surface.HandleEvent(motion, &events);
    EXPECT_EQ(surface.GetSliderPosition(slider), 2);
    // The button is released away from the slider, and that must still end the drag. Were it to go
    // on, the next motion, 80 * 3 / 200, would give 1.
    surface.HandleEvent(Click(0, 0, false), &events);
    motion.motion.x = 290 + 80;
    surface.HandleEvent(motion, &events); // released: no longer follows
    EXPECT_EQ(surface.GetSliderPosition(slider), 2);

    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    surface.HandleEvent(enter, &events);
    // Return presses the default button. Its id alone in the list also shows that none of the
    // earlier clicks sent a command.
    EXPECT_EQ(events.commands, std::vector<int32_t>({100}));
}

TEST_F(SdlControlSurfaceTest, DrawsControlsOverTheWindowColour)
{
    surface.AddButton(100, 100, 100, 30, L"Play", 102, true);
    surface.Draw();
    SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
    ASSERT_NE(pixels, nullptr);
    EXPECT_NE(PixelAt(pixels, 100, 100), PixelAt(pixels, 5, 5)); // the default button's dark frame
    // The label's text leaves pixels other than the button's fill inside it.
    const uint32_t fill = PixelAt(pixels, 102, 102);
    // The scan stays two pixels inside the 100 by 30 button, so its frame is not counted as text.
    int textPixels = 0;
    for (int y = 102; y < 128; ++y)
        for (int x = 102; x < 198; ++x)
            textPixels += PixelAt(pixels, x, y) != fill;
    EXPECT_GT(textPixels, 20);
}

TEST_F(SdlControlSurfaceTest, LoopRunsTimersAndEndsOnAButtonOrTheCloseBox)
{
    Events events(surface);
    surface.AddButton(290, 300, 200, 38, L"Exit", 100, false);
    surface.StartTimer(1);
    SDL_Event down = Click(300, 310, true);
    // The click is queued before the loop starts; it hits the Exit button, whose command closes
    // the window.
    SDL_PushEvent(&down);
    surface.MessageLoop(&events);
    EXPECT_EQ(events.commands, std::vector<int32_t>({100}));
    EXPECT_EQ(surface.GetWindow(), nullptr);

    // The same surface must open again after being closed.
    ASSERT_TRUE(surface.OpenWindow(544, 380, L"Launcher"));
    surface.StartTimer(1);
    SDL_Delay(5);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Events second(surface);
    surface.MessageLoop(&second);
    EXPECT_EQ(second.closes, 1);
}
