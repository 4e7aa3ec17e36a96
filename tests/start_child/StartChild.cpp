// A program around the start function for its tests. It exports its own
// "createApplication" with a small application whose behaviour comes from the
// environment (the command line is what the run helper chooses):
//   RO3_START_LOG        the log file (default "start.log")
//   RO3_START_SCENARIO   what the application does:
//     unset / run          runs three frames, then asks the system to quit
//     noapplication        createApplication gives none
//     prestartup           PreStartup fails
//     sysconfig            LoadSystemConfig fails
//     poststartup          PostStartup fails
//     shutdown             runs one frame, then ends through System::Shutdown
//     profile              the application's own PreStartup with the game's
//                          profile store; Startup adds the first player
//                          ("Player1") when there is none and saves the store
//     errorbox             as profile (so "-developer 1" counts), but Startup
//                          logs an error, so that the end of the run shows
//                          the developer's "Errors were logged" box
//   RO3_START_RENDERER   the selected "renderer" of the system configuration (default 0)
//   RO3_START_LAUNCHER   a launcher that answers these results in turn ("2,1")
//   RO3_START_WINLAUNCHER the real launcher window, made by the application;
//                        once each window of it is open, the next action of
//                        the list ("103,100") is put into SDL's event queue: a
//                        click on the control of that id, or "close" for the
//                        close box (also when the list runs out); "+quit"
//                        after an id puts a quit event behind the click
//   RO3_START_HOLDEVENTS  "1": the application keeps SDL's event queue from its
//                        creation to its end, as an input system with
//                        joysticks does, so the queue outlives the launcher
#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/launcher/LauncherBase.h"
#include "app/launcher/WinLauncher.h"
#include "app/startup/RunMain.h"
#include "app/startup/StartSystem.h"
#include "app/system/System.h"
#include "app/system/WinSystem.h"
#include "app/config/AppConfig.h"
#include "core/system/Log.h"
#include "profile/store/ProfileConfig.h"
#include "platform/launcher/SdlControlSurface.h"

#include <tinyxml.h>

#include <SDL.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string Setting(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : fallback;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        items.push_back(item);
    return items;
}

// Drives the launcher window from inside its own message loop, so every event
// is put into the queue only after the window it is meant for exists.
class WindowDriver {
public:
    explicit WindowDriver(std::vector<std::string> actions)
        : mActions(std::move(actions))
    {
    }
    void operator()(Ro3::SdlControlSurface& surface)
    {
        const int32_t window = surface.GetOpenCount();
        if (window == mDrivenWindow) {
            // A click the page did not take would leave the window open for good.
            if (SDL_GetTicks() - mPushTime > 20000) {
                Ro3::LogInfo("start child: window %d still open, closing it", window);
                surface.PushClose();
                mPushTime = SDL_GetTicks();
            }
            return;
        }
        mDrivenWindow = window;
        mPushTime = SDL_GetTicks();
        Report(surface, window);
        const size_t index = static_cast<size_t>(window - 1);
        const std::string action = index < mActions.size() ? mActions[index] : "close";
        bool pushed = action == "close" ? surface.PushClose() : surface.PushClick(std::atoi(action.c_str()));
        if (pushed && action.size() > 5 && action.compare(action.size() - 5, 5, "+quit") == 0) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            pushed = SDL_PushEvent(&quit) == 1;
        }
        Ro3::LogInfo("start child: window %d gets %s (%s)", window, action.c_str(), pushed ? "pushed" : "refused");
    }

private:
    static void Report(Ro3::SdlControlSurface& surface, int32_t window)
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(surface.GetWindow(), &width, &height);
        const uint32_t flags = SDL_GetWindowFlags(surface.GetWindow());
        Ro3::LogInfo("start child: window %d is %dx%d%s, title '%s'", window, width, height,
                     (flags & SDL_WINDOW_RESIZABLE) != 0 ? " resizable" : "", SDL_GetWindowTitle(surface.GetWindow()));
        SDL_Surface* pixels = SDL_GetWindowSurface(surface.GetWindow());
        if (pixels != nullptr && SDL_LockSurface(pixels) == 0) {
            uint32_t value = 0;
            SDL_memcpy(&value, static_cast<const uint8_t*>(pixels->pixels) + 2 * pixels->pitch +
                                   2 * pixels->format->BytesPerPixel,
                       pixels->format->BytesPerPixel);
            SDL_UnlockSurface(pixels);
            uint8_t r = 0, g = 0, b = 0;
            SDL_GetRGB(value, pixels->format, &r, &g, &b);
            Ro3::LogInfo("start child: window %d corner %d,%d,%d", window, r, g, b);
        }
    }

    std::vector<std::string> mActions;
    int32_t mDrivenWindow = 0;
    uint32_t mPushTime = 0;
};

const char* const kDefinitions = R"(<systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="shaders" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="effects" selected="2"><option id="0"/><option id="1"/><option id="2"/></attribute>
</systemconfig>)";

// The game's profile store with the base profile class.
class StartChildProfileConfig : public Ro3::ProfileConfig {
protected:
    Ro3::Profile* CreateProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::Profile(this, element, id);
    }
    Ro3::Profile* CreateNewProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::Profile(this, element, id);
    }
};

class StartChildApplication : public Ro3::Application {
public:
    StartChildApplication()
        : mScenario(Setting("RO3_START_SCENARIO", "run"))
    {
        mDefinitions.Parse(kDefinitions);
        if (Setting("RO3_START_HOLDEVENTS") == "1")
            mHoldsEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    }
    ~StartChildApplication() override
    {
        if (mHoldsEvents)
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
        delete mConfig;
        Ro3::LogInfo("start child: application deleted");
    }

    bool PreStartup(Ro3::FileIO* fileAccess, Ro3::CommandLineOptions* options) override
    {
        if (RunsOwnPreStartup())
            return Application::PreStartup(fileAccess, options);
        return mScenario != "prestartup";
    }
    bool LoadSystemConfig() override
    {
        if (mScenario == "sysconfig")
            return false;
        auto* document = new TiXmlDocument("SystemConfig.xml");
        const std::string player = "<systemconfig><attribute id=\"renderer\" selected=\"" +
                                   Setting("RO3_START_RENDERER", "0") + "\"/></systemconfig>";
        document->Parse(player.c_str());
        mConfig = new Ro3::SystemConfig(document, mDefinitions.RootElement());
        return true;
    }
    Ro3::SystemConfig* GetSystemConfig() const override { return mConfig; }
    Ro3::StringTable* CreateStringTable(Ro3::FileIO*, Ro3::CommandLineOptions*) override { return nullptr; }
    bool Startup(Ro3::CommandLineOptions*) override
    {
        Ro3::LogInfo("start child: startup");
        if (mScenario == "errorbox")
            Ro3::LogError("start child: an error for the box");
        auto* profiles = dynamic_cast<Ro3::ProfileConfig*>(GetProfileConfig());
        if (mScenario == "profile" && profiles != nullptr) {
            if (profiles->GetProfileCount() == 0) {
                profiles->SetActiveProfileId("Player1");
                profiles->AddProfile("Player1");
            }
            Ro3::LogInfo("start child: profile saved %d", profiles->Save() ? 1 : 0);
        }
        return true;
    }
    bool PostStartup(Ro3::CommandLineOptions*) override
    {
        Ro3::LogInfo("start child: post-startup");
        return mScenario != "poststartup";
    }
    void Update(double) override
    {
        ++mFrames;
        Ro3::LogInfo("start child: frame %d", mFrames);
        Ro3::System* system = Ro3::GetSystem();
        Ro3::LogInfo("start child: size %dx%d", system->GetWidth(), system->GetHeight());
        if (mScenario == "shutdown") {
            system->Shutdown(0, "start child: shutting down");
        } else if (mFrames == 3) {
            Ro3::LogInfo("start child: renderer %s", system->GetRenderer() != nullptr ? "present" : "missing");
            system->Quit();
        }
    }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::LauncherBase* CreateLauncher(Ro3::CommandLineOptions* options) override
    {
        const std::string actions = Setting("RO3_START_WINLAUNCHER");
        if (actions.empty())
            return Application::CreateLauncher(options);
        auto* launcher = new Ro3::WinLauncher(options);
        launcher->GetSurface().SetLoopHook(WindowDriver(SplitList(actions)));
        return launcher;
    }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument* document) override
    {
        if (RunsOwnPreStartup())
            return new Ro3::AppConfig(document);
        delete document;
        return nullptr;
    }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override
    {
        return RunsOwnPreStartup() ? new StartChildProfileConfig() : nullptr;
    }

private:
    bool RunsOwnPreStartup() const { return mScenario == "profile" || mScenario == "errorbox"; }

    std::string mScenario;
    TiXmlDocument mDefinitions;
    Ro3::SystemConfig* mConfig = nullptr;
    int mFrames = 0;
    bool mHoldsEvents = false;
};

class ScriptedLauncher : public Ro3::LauncherBase {
public:
    explicit ScriptedLauncher(std::vector<int32_t> results)
        : mResults(std::move(results))
    {
    }
    int32_t Run(void*, Ro3::StringTable*, Ro3::Application*, Ro3::FileIO*, Ro3::BenchmarkRunner* runner,
                bool requirementsMet) override
    {
        const int32_t result = mNext < mResults.size() ? mResults[mNext++] : 1;
        Ro3::LogInfo("start child: launcher answers %d (runner %s, requirements %s)", result,
                     runner != nullptr ? "given" : "missing", requirementsMet ? "met" : "not met");
        return result;
    }
    bool SetFullscreenMode(const Ro3::DisplayMode&) override { return false; }

private:
    std::vector<int32_t> mResults;
    size_t mNext = 0;
};
} // namespace

extern "C" Ro3::Application* createApplication(Ro3::CommandLineOptions*)
{
    if (Setting("RO3_START_SCENARIO") == "noapplication")
        return nullptr;
    return new StartChildApplication();
}

int main()
{
    const std::string launcher = Setting("RO3_START_LAUNCHER");
    if (!launcher.empty()) {
        std::vector<int32_t> results;
        for (const std::string& item : SplitList(launcher))
            results.push_back(std::atoi(item.c_str()));
        Ro3::SetLauncherFactory([results](Ro3::Application*, Ro3::CommandLineOptions*) {
            return new ScriptedLauncher(results);
        });
    }
    const std::string log = Setting("RO3_START_LOG", "start.log");
    return Ro3::RunMain(Ro3::StartSystem, log.c_str(), nullptr, false);
}
