#include "app/launcher/WinLauncher.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/startup/CommandLineOptions.h"
#include "platform/window/DisplayModeSource.h"
#include "platform/launcher/SdlControlSurface.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace WinLauncherTestLocal {

class OneMode : public Ro3::DisplayModeSource {
public:
    bool GetDesktopMode(Ro3::ScreenMode& mode) override
    {
        mode = {1024, 768, 32, 60};
        return true;
    }
    bool GetMode(int32_t index, Ro3::ScreenMode& mode) override
    {
        // The mode is filled in even for a refused index, but only index 0 returns true, so a
        // caller counting up from 0 finds one mode.
        mode = {1024, 768, 32, 60};
        return index == 0;
    }
    bool SetFullscreenMode(const Ro3::ScreenMode&) override { return true; }
};

class SmallApplication : public Ro3::Application {
public:
    SmallApplication()
    {
        definitions.Parse(R"(<systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="resolution" selected="1024 x 768"><option id="1024 x 768"/></attribute>
</systemconfig>)");
        auto* player = new TiXmlDocument("SystemConfig.xml");
        player->Parse("<systemconfig/>");
        config = std::make_unique<Ro3::SystemConfig>(player, definitions.RootElement());
    }
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    Ro3::SystemConfig* GetSystemConfig() const override { return config.get(); }

    // The config is built on this document's root element. Members are destroyed in reverse order,
    // so declaring the document first keeps the tree alive until the config is gone.
    TiXmlDocument definitions;
    std::unique_ptr<Ro3::SystemConfig> config;
};

} // namespace WinLauncherTestLocal

using namespace WinLauncherTestLocal;

TEST(WinLauncher, RunsItsPagesInAWindowOpenedAnewForEveryRun)
{
    // SDL picks its driver when video starts, so this has to come before the first run. The last
    // argument replaces a value that is already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Ro3::CommandLineOptions options("game.exe -game ski -edition alpine");
    OneMode modes;
    SmallApplication application;
    Ro3::WinLauncher launcher(&options, &modes);
    // One click for each window, pushed once the window exists: help on the
    // first, the configuration menu and back and exit on the second.
    std::vector<std::vector<int32_t>> script = {{103}, {101, 104, 100}};
    std::vector<std::string> titles;
    int32_t driven = 0;
    size_t step = 0;
    uint32_t started = 0;
    launcher.GetSurface().SetLoopHook([&](Ro3::SdlControlSurface& surface) {
        // A changed open count means a new window: its clicks start from the first one and it gets
        // its own ten seconds.
        if (surface.GetOpenCount() != driven) {
            driven = surface.GetOpenCount();
            step = 0;
            started = SDL_GetTicks();
            titles.emplace_back(SDL_GetWindowTitle(surface.GetWindow()));
        }
        // Open count 1 picks {103} and 2 picks {101, 104, 100}; a further window would need its
        // own list.
        const std::vector<int32_t>& clicks = script[static_cast<size_t>(driven - 1)];
        // The step advances only when the click was accepted, so a refused click is tried again on
        // the next pass.
        if (step < clicks.size() && surface.PushClick(clicks[step]))
            ++step;
        if (SDL_GetTicks() - started > 10000)
            surface.PushClose(); // never hang the suite on a click that was not taken
    });
    LogCapture log(Ro3::DefaultLogCategory());
    const int32_t first = launcher.Run(nullptr, nullptr, &application, nullptr, nullptr, true);
    if (first == Ro3::LauncherBase::RESULT_NOT_SHOWN)
        GTEST_SKIP() << "no SDL video";
    EXPECT_EQ(first, Ro3::LauncherBase::RESULT_HELP);
    EXPECT_EQ(launcher.Run(nullptr, nullptr, &application, nullptr, nullptr, true), Ro3::LauncherBase::RESULT_QUIT);
    EXPECT_EQ(launcher.GetPage(), Ro3::Launcher::PAGE_MAIN);
    EXPECT_EQ(launcher.GetSurface().GetOpenCount(), 2);
    EXPECT_EQ(launcher.GetSurface().GetWindow(), nullptr);
    EXPECT_EQ(titles, std::vector<std::string>({"windowtitle startup_title", "windowtitle startup_title"}));
    // The window system starts once per launcher.
    EXPECT_EQ(log.Count(std::string("Registering Class")), 1);
    EXPECT_EQ(log.Count(std::string("config dialog: Creating window")), 2);
    EXPECT_EQ(log.Count(std::string("Could not register Settings Window")), 0);
    EXPECT_EQ(launcher.GetFailureReason(), 0);
    // The name ends in the -game and -edition values of the command line above.
    EXPECT_EQ(launcher.GetWindowClassName(), L"MorvelundLauncher-ski-alpine");
}
