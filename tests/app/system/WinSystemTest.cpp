// The desktop platform system's run loop, driven by a scripted message queue
// and a hand-stepped frame clock, and its display-mode rule.
#include "app/system/WinSystem.h"

#include "app/application/Application.h"
#include "app/application/InputManagerAccess.h"
#include "app/application/KeyStateAccess.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/NullSystem.h"
#include "app/system/PlatformFactories.h"
#include "app/system/ScriptInterfaceHost.h"
#include "app/watchdog/Watchdog.h"
#include "platform/window/DisplayModeSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace WinSystemTestLocal {

using Ro3::String;

namespace {

using Journal = std::vector<std::string>;

// Fixed at three decimals, so that times can be compared as exact text: one second is always
// 1.000.
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", seconds);
    return text;
}

// The frame clock in milliseconds, stepped by the test's doubles. A reading
// of 0 would mark a slot as never read, so it starts later.
int64_t gClockMs = 1000;
// Handed to the frame timer by address, together with 1000 as the number of ticks in a second.
// Time stands still unless a test double moves gClockMs.
int64_t ReadClock() { return gClockMs; }

// The pass steps of the windowed loop, recorded in one journal.
class LoopSystem : public Ro3::WinSystem {
public:
    explicit LoopSystem(Journal& journal) : journal(journal) {}
    int32_t Run(Ro3::CommandLineOptions*) override
    {
        // Goes straight into the loop under test and ignores the options, which is why the tests
        // can pass null.
        RunLoop();
        return 0;
    }
    Ro3::Renderer* GetRenderer() override { return nullptr; }
    bool CheckConfiguration(String& report) override
    {
        report = "";
        return true;
    }
    void PauseStep() override
    {
        // Records the step first and then hands on to the base class, so the real pause step still
        // runs.
        journal.push_back("pause");
        WinSystem::PauseStep();
    }

    // All doubles of a test write to the same journal, so its entries show the order of calls
    // across objects.
    Journal& journal;
};

// Every host request answered takes time: the k-th poll k seconds.
class LoopServices : public Ro3::Watchdog {
public:
    explicit LoopServices(Journal& journal) : journal(journal) {}
    void SetTimeout(int32_t) override {}
    void SetParameter(const String&, const String&) override {}
    String GetParameter(const String&) override { return String(); }
    String GetParameters() override { return String(); }
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String&, bool&, int32_t&) override { return false; }
    void OpenHelpCMS(String) override {}
    void Poll() override
    {
        journal.push_back("poll");
        // The count goes up before it is used, so the first poll adds 1000 ms and the second 2000
        // ms. The unequal steps show which poll a frame time contains.
        gClockMs += 1000 * ++polls;
    }
    void LogToConsole(const std::wstring&) override {}
    int32_t SendRequest(const String&, const String&, const Ro3::Array<String>&) override { return -1; }
    bool GetResponse(int32_t, bool&, Ro3::Array<String>&) override { return false; }
    bool IsStandalone() override { return true; }

    Journal& journal;
    int polls = 0;
};

class LoopKeys : public Ro3::KeyStateAccess {
public:
    explicit LoopKeys(Journal& journal) : journal(journal) {}
    float GetKeyState(int32_t, int32_t, double) override { return 0.0f; }
    // The time is part of the entry, so a test can tell whether events were applied up to the
    // application's time before or after its update.
    void ApplyEventsUntil(double time) override { journal.push_back("keys:" + Seconds(time)); }
    void DispatchMouseEvents() override { journal.push_back("mouse"); }
    void GetMousePosition(float& x, float& y) override { x = y = 0.0f; }
    void TakeMouseMovement(float& dx, float& dy) override { dx = dy = 0.0f; }

    Journal& journal;
};

// Records the clock synchronisation apart from the updates, since the first belongs to the start
// of the loop and the second to each frame.
class LoopInput : public Ro3::InputManagerAccess {
public:
    explicit LoopInput(Journal& journal) : journal(journal) {}
    void Update() override { journal.push_back("input"); }
    void SyncClock() override { journal.push_back("sync"); }
    const char* GetName() const override { return "loop input"; }

    Journal& journal;
};

// Records each frame with its frame time; the test's script runs after it.
class LoopApplication : public Ro3::Application {
public:
    explicit LoopApplication(Journal& journal) : journal(journal) {}
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    bool PostStartup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    void Update(double frameTime) override
    {
        // Sums the frame times, and GetTime returns the sum. After frames of 1 and 2 seconds it is
        // 3, the time expected for the key events of the second frame.
        time += frameTime;
        journal.push_back("update:" + Seconds(frameTime));
        ++frames;
        // The script runs inside the update, so whatever it posts waits for a later pass, and the
        // remaining steps of the current frame still follow.
        if (afterFrame)
            afterFrame(frames);
    }
    double GetTime() const override { return time; }

    Journal& journal;
    double time = 0.0;
    int frames = 0;
    std::function<void(int)> afterFrame;
};

Ro3::WindowMessage Character(wchar_t character)
{
    Ro3::WindowMessage message;
    message.kind = Ro3::WindowMessage::Character;
    message.character = character;
    return message;
}

// A system as the start function leaves it, with its input doubles in place
// and the dispatched characters recorded as "message:<character>".
struct LoopFixture : public ::testing::Test {
    LoopFixture()
        : options("game.exe -game Ski -installation 00112233445566778899aabbccddeeff"), system(journal),
          services(journal), application(journal)
    {
        // The clock is a global that other tests move, so each test sets it back to its start.
        gClockMs = 1000;
        // The journal keeps the character as a single char, so the tests post plain ASCII letters
        // only.
        Ro3::GetPlatformFactories().keyEvent = [this](const Ro3::KeyEventFields& fields) -> Ro3::Event* {
            journal.push_back(std::string("message:") + static_cast<char>(fields.value));
            return nullptr;
        };
        // The timer reads the stepped clock in place of real time, which makes the frame times
        // exact.
        system.SetFrameTimer(new Ro3::Timer(&ReadClock, 1000));
        EXPECT_TRUE(system.Initialize(nullptr, &options, nullptr, &services, &application, nullptr));
        system.SetInputManager(new LoopInput(journal));
        system.SetKeyStateTable(new LoopKeys(journal));
    }
    // The key event function captures this fixture and must not stay installed after it.
    ~LoopFixture() override { Ro3::GetPlatformFactories().Clear(); }

    // Declared before the doubles that hold a reference to it, so it is built before them and
    // destroyed after them.
    Journal journal;
    Ro3::CommandLineOptions options;
    LoopSystem system;
    LoopServices services;
    LoopApplication application;
};

} // namespace

TEST_F(LoopFixture, OneMessagePerPassAndAFrameOnlyWhenNoneWaited)
{
    // Two messages wait before the loop starts. Each takes a pass of its own, so the first frame
    // comes only in the third pass.
    system.PostMessage(Character(L'a'));
    system.PostMessage(Character(L'b'));
    // The first frame posts c, which takes the fourth pass and delays the second frame to the
    // fifth. The second frame asks to quit, so the sixth pass ends after its pause step.
    application.afterFrame = [this](int frame) {
        if (frame == 1)
            system.PostMessage(Character(L'c'));
        else
            system.Quit();
    };
    EXPECT_EQ(system.Run(nullptr), 0);
    // The frame time is read after the host's request was answered (the first
    // poll takes one second, the second two), and the key events are applied
    // up to the application's time after its update.
    EXPECT_EQ(journal, (Journal{"sync",
                                "pause", "message:a",
                                "pause", "message:b",
                                "pause", "poll", "update:1.000", "mouse", "keys:1.000", "input",
                                "pause", "message:c",
                                "pause", "poll", "update:2.000", "mouse", "keys:3.000", "input",
                                "pause"}));
    // The loop has used up the quit request by the time it returns.
    EXPECT_FALSE(system.IsQuitPosted());
}

TEST_F(LoopFixture, AQuitWaitingBehindOtherMessagesEndsTheLoopInItsTurn)
{
    system.PostMessage(Character(L'a'));
    system.Quit();
    // Queued behind the quit, so it must never reach the journal.
    system.PostMessage(Character(L'b'));
    EXPECT_EQ(system.Run(nullptr), 0);
    EXPECT_EQ(journal, (Journal{"sync", "pause", "message:a", "pause"}));
    // The quit also counts as a waiting message: no frame is run on the way out.
    EXPECT_EQ(application.frames, 0);
}

namespace {

// Whether the script threads were let in, and when.
class ScriptJournal : public Ro3::ScriptInterfaceHost {
public:
    // Stands in for the host of the script threads; only letting them in and shutting them out
    // leave entries.
    explicit ScriptJournal(Journal& journal) : journal(journal) {}
    void InitializeScriptInterfaces() override {}
    void LockScriptInterfaces() override { journal.push_back("lock"); }
    void UnlockScriptInterfaces() override { journal.push_back("unlock"); }
    void DestroyScriptInterfaces() override {}

    Journal& journal;
};

} // namespace

TEST(NullSystem, EveryPassLetsTheScriptThreadsInBeforeItsFrame)
{
    Journal journal;
    ScriptJournal scripts(journal);
    // The host is registered globally by address, so it is taken out again below before the local
    // object goes away.
    Ro3::SetScriptInterfaceHost(&scripts);
    {
        // The inner scope destroys the system and the application while the script host is still
        // registered.
        Ro3::CommandLineOptions options("game.exe -game Ski -null 1 -installation 00112233445566778899aabbccddeeff");
        LoopApplication application(journal);
        Ro3::NullSystem system;
        application.afterFrame = [&system](int frame) {
            if (frame == 3)
                system.Quit();
        };
        // With no watchdog passed to Initialize, nothing moves the clock here, so each frame time
        // is 0.000.
        system.SetFrameTimer(new Ro3::Timer(&ReadClock, 1000));
        ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, nullptr, &application, nullptr));
        // Drops anything recorded during initialisation, so the expected journal covers what
        // follows it.
        journal.clear();
        EXPECT_EQ(system.Run(&options), 0);
    }
    Ro3::SetScriptInterfaceHost(nullptr);
    // Three frames, each after one unlock and lock. The last pair has no frame behind it, because
    // the third frame asked to quit.
    EXPECT_EQ(journal, (Journal{"unlock", "lock", "update:0.000", "unlock", "lock", "update:0.000", "unlock", "lock",
                                "update:0.000", "unlock", "lock"}));
}

namespace {

class Desktop : public Ro3::DisplayModeSource {
public:
    // Fills in the mode even when it reports failure, so the case with an unknown desktop also
    // proves that the return value is obeyed and the size ignored.
    bool GetDesktopMode(Ro3::ScreenMode& mode) override
    {
        ++asked;
        mode = desktop;
        return known;
    }
    bool GetMode(int32_t, Ro3::ScreenMode&) override { return false; }
    bool SetFullscreenMode(const Ro3::ScreenMode&) override { return false; }

    Ro3::ScreenMode desktop;
    bool known = true;
    int asked = 0;
};

} // namespace

TEST(WinSystem, FullScreenWithoutRatioTakesTheDesktopsShape)
{
    struct Case {
        const char* name;
        bool fullScreen;
        float ratio;
        bool desktopKnown;
        float expectedRatio;
    };
    // A ratio of 0 means that none was given. The desktop's shape, 1920/1080 or about 1.78, is
    // used only if the mode is full screen, no ratio is given and the desktop is known. Otherwise
    // a given ratio wins, as 1.25 does, or the mode's own 1024/768, about 1.33, is taken.
    const Case cases[] = {
        {"full screen on a wide desktop", true, 0.0f, true, 1920.0f / 1080.0f},
        {"window", false, 0.0f, true, 1024.0f / 768.0f},
        {"ratio given", true, 1.25f, true, 1.25f},
        {"desktop unknown", true, 0.0f, false, 1024.0f / 768.0f},
    };
    for (const Case& c : cases) {
        // Declared before the system, which is given its address, so that it outlives the system.
        Desktop desktop;
        desktop.desktop.width = 1920;
        desktop.desktop.height = 1080;
        desktop.known = c.desktopKnown;
        Ro3::NullSystem system;
        system.SetDisplayModeSource(&desktop);
        Ro3::DisplaySettings settings;
        settings.width = 1024;
        settings.height = 768;
        settings.bitsPerPixel = 32;
        settings.fullScreen = c.fullScreen;
        settings.screenRatio = c.ratio;
        system.SetDisplayMode(settings, Ro3::FrameBufferDescription());
        EXPECT_FLOAT_EQ(system.GetScreenRatio(), c.expectedRatio) << c.name;
    }
    // A 4:3 mode stretched over a 16:9 monitor is drawn three quarters as wide.
    Desktop desktop;
    desktop.desktop.width = 1920;
    desktop.desktop.height = 1080;
    Ro3::NullSystem system;
    system.SetDisplayModeSource(&desktop);
    Ro3::DisplaySettings settings;
    settings.width = 1024;
    settings.height = 768;
    settings.fullScreen = true;
    system.SetDisplayMode(settings, Ro3::FrameBufferDescription());
    // The mode's shape divided by the monitor's: 4/3 over 16/9 is 0.75.
    EXPECT_FLOAT_EQ(system.GetAspectCorrection(), 0.75f);
}

} // namespace WinSystemTestLocal
