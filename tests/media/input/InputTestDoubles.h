#pragma once
// Stand-ins the input tests share: an application that writes every event it
// is handed into a journal and whose clock the test sets, made the running
// one through the platform system's test double, and a device whose polls
// insert what the test queued.
#include "app/application/Application.h"
#include "app/system/SystemTestDouble.h"
#include "media/input/InputDevice.h"
#include "media/input/InputListener.h"
#include "media/input/WinInputManager.h"
#include "platform/window/FakeInputSource.h"

#include <functional>
#include <string>
#include <vector>

namespace Ro3Test {

// "mouse x y" for a mouse event, "key device key state x y" for a key event
// (x and y of its mouse event, "-" without one), "other" for the rest.
std::string DescribeEvent(Ro3::Event* event);

class JournalApplication : public Ro3::Application {
public:
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    bool PostStartup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    double GetTime() const override { return time; }
    bool HandleEvent(Ro3::Event* event) override
    {
        events.push_back(DescribeEvent(event));
        if (onEvent)
            onEvent(event);
        return Application::HandleEvent(event);
    }

    double time = 0.0;
    std::vector<std::string> events;
    std::function<void(Ro3::Event*)> onEvent;
};

// The application above, running under a test system for the life of the scope.
class RunningApplication {
public:
    RunningApplication() { system.Adopt(&application); }
    JournalApplication application;
    TestSystem system;
};

// A device of any kind whose next poll inserts the queued events.
class ScriptedDevice : public Ro3::InputDevice {
public:
    struct Insert {
        int32_t key;
        float value;
        double time;
    };
    explicit ScriptedDevice(int32_t kind, const char* name = "scripted") : kind(kind) { mName = name; }
    int32_t GetKind() const override { return kind; }
    void Poll(Ro3::InputManager* manager) override;
    bool Enable() override
    {
        journal.push_back("enable");
        return enables;
    }
    void Disable() override { journal.push_back("disable"); }

    int32_t kind;
    bool enables = true;
    int32_t polls = 0;
    std::vector<Insert> next;
    std::vector<std::string> journal;
};

// Writes each queue it receives as "name:device/key/value" entries.
class JournalListener : public Ro3::InputListener {
public:
    JournalListener(std::vector<std::string>& journal, std::string name) : journal(journal), name(std::move(name)) {}
    void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override;
    void SetDeviceCount(int32_t count) override { deviceCounts.push_back(count); }

    std::vector<std::string>& journal;
    std::string name;
    std::vector<int32_t> deviceCounts;
    std::function<void()> during;
    // Calls of OnInputEvents, with an empty queue too.
    int calls = 0;
};

// Keeps every event it receives.
class CollectingListener : public Ro3::InputListener {
public:
    void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override;
    // "device/key/value" of each event received since the last call.
    std::vector<std::string> Take();
    std::vector<Ro3::InputEvent> events;
};

// The desktop's input manager over a scripted source, with a listener.
struct FakeInput {
    FakeInput() : source(new Ro3::FakeInputSource()), manager(source) { manager.AddListener(&listener); }
    // Creates the devices and enables the defaults.
    void Start()
    {
        manager.CreateDevices();
        manager.EnableDefaults();
    }
    // One pass of the manager; what it delivered.
    std::vector<std::string> Pass()
    {
        manager.Update();
        return listener.Take();
    }
    Ro3::FakeInputSource::DeviceScript& Keyboard(int index = 0) { return *source->keyboards[index]; }
    Ro3::FakeInputSource::DeviceScript& Mouse() { return *source->mouse; }

    Ro3::FakeInputSource* source;
    Ro3::WinInputManager manager;
    CollectingListener listener;
};

} // namespace Ro3Test
