/*
 * Checks when SDL's video subsystem starts and stops, as seen through the launcher window, the
 * display mode list, the game window and direct Start and Stop calls. Starts are counted, so video
 * runs until the matching last Stop. The driver is chosen through environment variables, which
 * have to be set before video starts.
 */
#include "platform/window/SdlVideo.h"

#include "platform/launcher/SdlControlSurface.h"
#include "platform/window/SdlDisplayModes.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace SdlVideoTestLocal {

// Sets or clears one environment variable for the life of a test and puts the
// old value back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : mName(name)
    {
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty.
    ~ScopedVariable()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// Each case runs in a fresh process, so no video started by another test
// decides it.
TEST(SdlVideoDeathTest, TheLauncherWindowOpensWithoutADisplayOrADriverAskedFor)
{
    // The threadsafe style runs the test binary anew for the child, so it inherits no running SDL.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedVariable display("DISPLAY", nullptr);
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    ScopedVariable driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_EXIT(
        {
            Ro3::SdlControlSurface surface;
            std::exit(surface.OpenWindow(544, 380, L"Launcher") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdlVideoDeathTest, ADisplayModeListGoingAwayLeavesVideoRunningUnderTheGameWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedVariable driver("SDL_VIDEODRIVER", "offscreen");
    // Exit code 2 means the window failed, 1 that video stopped with the list.
    EXPECT_EXIT(
        {
            auto modes = std::make_unique<Ro3::SdlDisplayModes>();
            Ro3::SdlWindow window;
            if (!window.Create("game", 64, 48, false, false))
                std::exit(2);
            modes.reset();
            std::exit(SDL_WasInit(SDL_INIT_VIDEO) != 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdlVideo, TheLastHolderStopsVideo)
{
    ScopedVariable driver("SDL_VIDEODRIVER", "offscreen");
    // An earlier test in this process may still hold video, so the end state is compared with this
    // one.
    const bool runningBefore = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    ASSERT_TRUE(Ro3::SdlVideo::Start());
    ASSERT_TRUE(Ro3::SdlVideo::Start());
    Ro3::SdlVideo::Stop();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    Ro3::SdlVideo::Stop();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, runningBefore);
}

} // namespace SdlVideoTestLocal
