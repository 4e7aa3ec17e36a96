/*
 * Implements the fakes that stand between a mode and the GUI and input layers. FakeHost hands out
 * FakeGuiStack objects, which write their calls and received events to the lists in GuiRecord and
 * answer input from its Answers map. FakeInputEvents lets the mode recognise, read and rebuild the
 * test events. ModeDoubles installs host and input access globally, so only one should be alive at
 * a time, and it must outlive the modes that use it.
 */
#include "ModeTestDoubles.h"

#include <algorithm>

namespace Ro3Test {

// The last argument must name the class's real base, because the IsDerived checks below rely on
// it. The type names also become stack names, so tests compare against them.
RO3_IMPLEMENT_RTTI(TestMouseEvent, "Test.MouseEvent", Ro3::Event);
RO3_IMPLEMENT_RTTI(TestKeyEvent, "Test.KeyEvent", Ro3::Event);
RO3_IMPLEMENT_RTTI(TestScrollEvent, "Test.ScrollButtonEvent", Ro3::Event);
RO3_IMPLEMENT_RTTI(TestOtherEvent, "Test.OtherEvent", Ro3::Event);
RO3_IMPLEMENT_RTTI(TestMode, "Test.Mode", Ro3::Mode);
RO3_IMPLEMENT_RTTI(TestModeState, "Test.ModeState", Ro3::ModeState);
RO3_IMPLEMENT_RTTI(OtherModeState, "Test.OtherModeState", TestModeState);
RO3_IMPLEMENT_RTTI(ThirdModeState, "Test.ThirdModeState", TestModeState);

FakeHost* GuiRecord::host = nullptr;

// The list is a local static, built on first use and shared by all tests, which is why Clear has
// to run between them.
std::vector<Delivery>& GuiRecord::Deliveries()
{
    static std::vector<Delivery> deliveries;
    return deliveries;
}

std::vector<std::string>& GuiRecord::Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

std::map<std::string, bool>& GuiRecord::Answers()
{
    static std::map<std::string, bool> answers;
    return answers;
}

void GuiRecord::Clear()
{
    Deliveries().clear();
    Calls().clear();
    Answers().clear();
}

FakeGuiStack::~FakeGuiStack()
{
    GuiRecord::Calls().push_back(name + ".deleted");
    // The slot is set to null and not erased, so the indexes of the other stacks stay put. The
    // host may already be gone if a stack outlives the doubles.
    if (GuiRecord::host != nullptr)
        std::replace(GuiRecord::host->stacks.begin(), GuiRecord::host->stacks.end(), this,
                     static_cast<FakeGuiStack*>(nullptr));
}

void FakeGuiStack::Destroy()
{
    destroyed = true;
    GuiRecord::Calls().push_back(name + ".Destroy");
}

void FakeGuiStack::Draw() { GuiRecord::Calls().push_back(name + ".Draw"); }

bool FakeGuiStack::HandleInputEvent(Ro3::Event* event)
{
    Delivery delivery;
    delivery.stack = name;
    delivery.event = event;
    if (const TestMouseEvent* mouse = dynamic_cast<const TestMouseEvent*>(event)) {
        delivery.kind = "mouse";
        delivery.x = mouse->x;
        delivery.y = mouse->y;
    } else if (const TestKeyEvent* key = dynamic_cast<const TestKeyEvent*>(event)) {
        delivery.kind = "key";
        delivery.device = key->device;
        delivery.key = key->key;
        delivery.value = key->value;
        delivery.state = key->state;
        // A key event without a mouse event leaves x and y at 0.
        if (const TestMouseEvent* mouse = dynamic_cast<const TestMouseEvent*>(key->mouse.Get())) {
            delivery.x = mouse->x;
            delivery.y = mouse->y;
        }
    } else if (dynamic_cast<const TestScrollEvent*>(event) != nullptr) {
        delivery.kind = "scroll";
    } else {
        delivery.kind = "other";
    }
    // Recorded before the answer is looked up, so refused events show up too.
    GuiRecord::Deliveries().push_back(delivery);
    // Uses find, since operator[] would add an entry for each stack asked about. An unset stack
    // answers false.
    auto answer = GuiRecord::Answers().find(name);
    return answer != GuiRecord::Answers().end() && answer->second;
}

Ro3::ModeGuiStack* FakeHost::CreateGuiStack(const Ro3::String& name, Ro3::RttiObject* owner)
{
    // The owner's type name wins over the given name, so two states of one type share a stack
    // name.
    const std::string stackName = owner != nullptr ? owner->GetType().GetName() : name.GetText();
    FakeGuiStack* stack = new FakeGuiStack(stackName);
    // The host only remembers the pointer and does not delete it; the stack removes itself from
    // the list in its destructor.
    stacks.push_back(stack);
    names.push_back(stackName);
    return stack;
}

bool FakeInputEvents::IsMouseEvent(const Ro3::Event& event) { return event.IsDerived(TestMouseEvent::TYPE); }

bool FakeInputEvents::IsKeyEvent(const Ro3::Event& event) { return event.IsDerived(TestKeyEvent::TYPE); }

bool FakeInputEvents::IsScrollButtonEvent(const Ro3::Event& event) { return event.IsDerived(TestScrollEvent::TYPE); }

void FakeInputEvents::GetMousePosition(const Ro3::Event& mouseEvent, float& x, float& y)
{
    // An unchecked cast: the caller must have asked IsMouseEvent first. The key functions below
    // need IsKeyEvent in the same way.
    const TestMouseEvent& mouse = static_cast<const TestMouseEvent&>(mouseEvent);
    x = mouse.x;
    y = mouse.y;
}

int32_t FakeInputEvents::GetKeyDevice(const Ro3::Event& keyEvent)
{
    return static_cast<const TestKeyEvent&>(keyEvent).device;
}

Ro3::Event* FakeInputEvents::GetKeyMouseEvent(const Ro3::Event& keyEvent)
{
    return static_cast<const TestKeyEvent&>(keyEvent).mouse.Get();
}

Ro3::Ptr<Ro3::Event> FakeInputEvents::NewMouseEvent(float x, float y) { return new TestMouseEvent(x, y); }

Ro3::Ptr<Ro3::Event> FakeInputEvents::NewKeyEvent(const Ro3::Event& keyEvent, Ro3::Event* mouseEvent)
{
    // Copies the four key fields and swaps in the given mouse event, leaving the original event
    // unchanged.
    const TestKeyEvent& key = static_cast<const TestKeyEvent&>(keyEvent);
    return new TestKeyEvent(key.device, key.key, key.value, key.state, mouseEvent);
}

ModeDoubles::ModeDoubles()
{
    // Clears what an earlier test left behind before the new host becomes reachable.
    GuiRecord::Clear();
    GuiRecord::host = &host;
    Ro3::SetModeHost(&host);
    Ro3::SetInputEventAccess(&input);
}

ModeDoubles::~ModeDoubles()
{
    Ro3::SetModeHost(nullptr);
    Ro3::SetInputEventAccess(nullptr);
    GuiRecord::host = nullptr;
}

void TestMode::OnElementAction(Ro3::GuiElement* element) { actions.push_back(element); }

bool TestModeState::HandleEvent(Ro3::Event* event)
{
    // Counted before the decision, so events the state refuses are seen as well.
    ++eventsSeen;
    if (takesEvents)
        return true;
    return ModeState::HandleEvent(event);
}

} // namespace Ro3Test
