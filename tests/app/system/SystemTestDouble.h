#pragma once
// A platform system for tests: every operation a platform variant supplies is
// answered from fields the test sets, and the calls that matter are recorded.
// Its run step calls a function of the test's instead of a window's loop.
#include "app/application/KeyStateAccess.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/AppSystem.h"

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Ro3Test {

// Key states set by the test; the mouse movement is handed out once.
class TestKeyStateTable : public Ro3::KeyStateAccess {
public:
    float GetKeyState(int32_t device, int32_t key, double time) override
    {
        lastTime = time;
        if (device < 0)
            return 0.0f;
        auto found = keys.find({device, key});
        return found != keys.end() ? found->second : 0.0f;
    }
    void ApplyEventsUntil(double) override {}
    void DispatchMouseEvents() override {}
    void GetMousePosition(float& x, float& y) override
    {
        x = mouseX;
        y = mouseY;
    }
    void TakeMouseMovement(float& dx, float& dy) override
    {
        dx = moveX;
        dy = moveY;
        moveX = 0.0f;
        moveY = 0.0f;
    }

    std::map<std::pair<int32_t, int32_t>, float> keys;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float moveX = 0.0f;
    float moveY = 0.0f;
    double lastTime = -1.0;
};

class TestSystem : public Ro3::AppSystem {
public:
    TestSystem() = default;
    using Ro3::AppSystem::Run;
    // The owned services, set directly by tests.
    using Ro3::AppSystem::SetGuiSystem;
    using Ro3::AppSystem::SetNetwork;
    using Ro3::AppSystem::SetProtocol;
    using Ro3::AppSystem::SetSoundRenderer;
    using Ro3::System::SetTaskManager;

    // Initializes with a valid installation id and the application.
    bool Adopt(Ro3::Application* application, const char* commandLine = "game.exe -game Ski")
    {
        Ro3::CommandLineOptions adoptOptions(
            (std::string(commandLine) + " -installation 00112233445566778899aabbccddeeff").c_str());
        return Initialize(nullptr, &adoptOptions, nullptr, nullptr, application);
    }

    int32_t Run(Ro3::CommandLineOptions*) override
    {
        calls.push_back("Run");
        return runStep ? runStep() : runResult;
    }
    Ro3::Renderer* GetRenderer() override { return renderer; }
    void GetCommandLine(Ro3::String& out) override { out = ""; }
    Ro3::CommandLineOptions* GetOptions() override { return options; }
    void GatherEntropy(Ro3::Array<uint8_t>&) override {}
    bool CreateThread(ThreadFunction, void*) override { return false; }
    void LowerThreadPriorities(int32_t) override {}
    void Sleep(int32_t milliseconds) override
    {
        // A paused loop yields on every check; only real sleeps are recorded.
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            sleeps.push_back(milliseconds);
    }
    void WaitForThreads() override { calls.push_back("WaitForThreads"); }
    void Quit() override { ++quitCount; }
    bool StartProcess(const Ro3::String& commandLine, int32_t*) override
    {
        calls.push_back(std::string("StartProcess:") + commandLine.GetText());
        return true;
    }
    bool KillProcess(int32_t) override { return false; }
    bool WaitForProcess(int32_t, int32_t, int32_t&) override { return false; }
    void MessageBox(const Ro3::String& caption, const Ro3::String& text) override
    {
        calls.push_back(std::string("MessageBox:") + caption.GetText() + ":" + text.GetText());
    }
    void OpenUrl(const Ro3::String& url, bool) override { calls.push_back(std::string("OpenUrl:") + url.GetText()); }
    int32_t ScanCodeToKey(int32_t scanCode) override
    {
        auto found = scanKeys.find(scanCode);
        return found != scanKeys.end() ? found->second : -1;
    }
    wchar_t ScanCodeToChar(int32_t scanCode) override
    {
        auto found = scanChars.find(scanCode);
        return found != scanChars.end() ? found->second : 0;
    }
    int32_t CharToKey(wchar_t) override { return 58; }
    // Device keys are the engine codes plus 100, so a test sees the conversion.
    int32_t KeyToDeviceKey(int32_t, int32_t key) override { return key + 100; }
    int32_t CharToScanCode(wchar_t) override { return 0; }
    void CreateInputManager() override {}
    void CenterCursor() override {}
    void GetDesktopFolder(Ro3::String& out) override { out = ""; }
    void GetDateText(Ro3::String& out) override { out = ""; }
    int32_t GetWidth() override { return 800; }
    int32_t GetHeight() override { return 600; }
    float GetScreenRatio() override { return 1.0f; }
    float GetAspectCorrection() override { return 1.0f; }
    void SetMinimized(bool value) override { minimized = value; }
    bool IsMinimized() override { return minimized; }
    void SetContinuePicture(const char*) override {}
    bool IsHardwareCursor() override { return false; }

    Ro3::Renderer* renderer = nullptr;
    Ro3::CommandLineOptions* options = nullptr;
    std::function<int32_t()> runStep;
    int32_t runResult = 0;
    bool minimized = false;
    int quitCount = 0;
    std::vector<std::string> calls;
    std::vector<int32_t> sleeps;
    std::map<int32_t, int32_t> scanKeys;
    std::map<int32_t, wchar_t> scanChars;
};

} // namespace Ro3Test
