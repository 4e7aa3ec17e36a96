#pragma once
// Stand-ins for what modes get from the layers above: a GUI stack that records
// what reaches it, a host that makes such stacks and answers the screen ratio,
// and small mouse, key and scroll-button events with an access for them.
#include "app/modes/Event.h"
#include "app/modes/InputEventAccess.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeGuiStack.h"
#include "app/modes/ModeHost.h"
#include "app/modes/ModeState.h"
#include "core/objects/Ptr.h"

#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

class TestMouseEvent : public Ro3::Event {
    RO3_DECLARE_RTTI
public:
    TestMouseEvent(float x, float y) : x(x), y(y) {}
    float x;
    float y;
};

class TestKeyEvent : public Ro3::Event {
    RO3_DECLARE_RTTI
public:
    TestKeyEvent(int32_t device, int32_t key, int16_t value, uint8_t state, Ro3::Event* mouse)
        : device(device), key(key), value(value), state(state), mouse(mouse)
    {
    }
    int32_t device;
    int32_t key;
    int16_t value;
    uint8_t state;
    Ro3::Ptr<Ro3::Event> mouse;
};

class TestScrollEvent : public Ro3::Event {
    RO3_DECLARE_RTTI
};

class TestOtherEvent : public Ro3::Event {
    RO3_DECLARE_RTTI
public:
    explicit TestOtherEvent(Ro3::RttiObject* targetObject = nullptr) : Event(nullptr, targetObject) {}
};

// What one GUI stack received.
struct Delivery {
    std::string stack;
    const Ro3::Event* event; // the very event object handed over
    std::string kind;        // "mouse", "key", "scroll" or "other"
    float x = 0.0f;          // of the mouse event, or of the key event's mouse event
    float y = 0.0f;
    int32_t device = -1;
    int32_t key = -1;
    int16_t value = -1;
    uint8_t state = 0;
};

class FakeGuiStack : public Ro3::ModeGuiStack {
public:
    explicit FakeGuiStack(const std::string& name) : name(name) {}
    ~FakeGuiStack() override;
    void SetListener(Ro3::GuiListener* newListener) override { listener = newListener; }
    void Register() override { ++registrations; }
    void Destroy() override;
    void Draw() override;
    bool HandleInputEvent(Ro3::Event* event) override;

    std::string name;
    Ro3::GuiListener* listener = nullptr;
    int registrations = 0;
    bool destroyed = false;
};

class FakeHost : public Ro3::ModeHost {
public:
    Ro3::ModeGuiStack* CreateGuiStack(const Ro3::String& name, Ro3::RttiObject* owner) override;
    float GetScreenRatio() override { return ratio; }

    float ratio = 1.0f;
    // Every stack made, by creation order; entries of deleted stacks become null.
    std::vector<FakeGuiStack*> stacks;
    std::vector<std::string> names;
};

class FakeInputEvents : public Ro3::InputEventAccess {
public:
    bool IsMouseEvent(const Ro3::Event& event) override;
    bool IsKeyEvent(const Ro3::Event& event) override;
    bool IsScrollButtonEvent(const Ro3::Event& event) override;
    void GetMousePosition(const Ro3::Event& mouseEvent, float& x, float& y) override;
    int32_t GetKeyDevice(const Ro3::Event& keyEvent) override;
    Ro3::Event* GetKeyMouseEvent(const Ro3::Event& keyEvent) override;
    Ro3::Ptr<Ro3::Event> NewMouseEvent(float x, float y) override;
    Ro3::Ptr<Ro3::Event> NewKeyEvent(const Ro3::Event& keyEvent, Ro3::Event* mouseEvent) override;
};

// What the fake stacks saw and drew, and how they answer input (by stack name;
// false when not set).
struct GuiRecord {
    static std::vector<Delivery>& Deliveries();
    static std::vector<std::string>& Calls();
    static std::map<std::string, bool>& Answers();
    static FakeHost* host;
    static void Clear();
};

// Installs the fake host and input access for the life of the object.
class ModeDoubles {
public:
    ModeDoubles();
    ~ModeDoubles();
    FakeHost host;
    FakeInputEvents input;
};

class TestMode : public Ro3::Mode {
    RO3_DECLARE_RTTI
public:
    void OnElementAction(Ro3::GuiElement* element) override;
    std::vector<Ro3::GuiElement*> actions;
};

// A mode state that records its events and may take them itself.
class TestModeState : public Ro3::ModeState {
    RO3_DECLARE_RTTI
public:
    explicit TestModeState(const char* name) { SetName(name); }
    bool HandleEvent(Ro3::Event* event) override;
    bool takesEvents = false;
    int eventsSeen = 0;
};

class OtherModeState : public TestModeState {
    RO3_DECLARE_RTTI
public:
    using TestModeState::TestModeState;
};
class ThirdModeState : public TestModeState {
    RO3_DECLARE_RTTI
public:
    using TestModeState::TestModeState;
};

} // namespace Ro3Test
