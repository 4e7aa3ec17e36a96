/*
 * Checks how a mode and the states on its stack share GUI stacks, input, drawing, updates and
 * element actions. The tests run against fake stacks and a fake host, which note each call and
 * each event in GuiRecord, so a test acts on the mode and then compares the recorded order.
 * ModeDoubles installs these fakes and has to exist before a mode is activated, or the mode gets
 * no GUI stack. OpenMode supplies the usual setup of two stacked states and one that is merely
 * registered.
 */
#include "app/modes/Mode.h"

#include "ModeTestDoubles.h"
#include "StateJournal.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateManager.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ModeTestLocal {

using Ro3::Ptr;
using Ro3Test::Delivery;
using Ro3Test::GuiRecord;
using Ro3Test::ModeDoubles;
using Ro3Test::OtherModeState;
using Ro3Test::TestKeyEvent;
using Ro3Test::TestMode;
using Ro3Test::TestModeState;
using Ro3Test::TestMouseEvent;
using Ro3Test::TestOtherEvent;
using Ro3Test::TestScrollEvent;
using Ro3Test::ThirdModeState;

namespace {

// A mode with states S1 (bottom) and S2 (top) on its stack and a registered
// state S3 that is not on it.
struct OpenMode {
    // The members below are already built when this body runs. States are registered before they
    // are used, then S1 is activated as the bottom and S2 is pushed over it. The fakes must be
    // installed by now, because activation asks the host for the GUI stacks.
    OpenMode()
    {
        mode.RegisterState(s1);
        mode.RegisterState(s2);
        mode.RegisterState(s3);
        mode.OnActivation(s1);
        mode.PushState(s2);
    }
    // Runs before the members are destroyed, so the mode and its states still exist while they are
    // deactivated. Without it their destructors would log that OnDeactivation was forgotten.
    ~OpenMode() { mode.OnDeactivation(); }

    TestMode mode;
    Ptr<TestModeState> s1 = new TestModeState("S1");
    Ptr<OtherModeState> s2 = new OtherModeState("S2");
    Ptr<ThirdModeState> s3 = new ThirdModeState("S3");
};

// Reduces the recorded deliveries to stack names in the order they were reached, so a routing path
// can be compared as a plain list.
std::vector<std::string> StacksReached()
{
    std::vector<std::string> stacks;
    for (const Delivery& delivery : GuiRecord::Deliveries())
        stacks.push_back(delivery.stack);
    return stacks;
}

} // namespace

TEST(Mode, ActivationCreatesARegisteredStackNamedAfterTheMode)
{
    ModeDoubles doubles;
    TestMode mode;
    EXPECT_EQ(mode.GetGuiStack(), nullptr);
    mode.OnActivation(nullptr);
    ASSERT_EQ(doubles.host.stacks.size(), 1u);
    Ro3Test::FakeGuiStack* stack = doubles.host.stacks[0];
    EXPECT_EQ(stack->name, "Test.Mode");
    // The cast turns the mode's address into that of its GuiListener part, which is the pointer
    // the stack was given.
    EXPECT_EQ(stack->listener, static_cast<Ro3::GuiListener*>(&mode));
    EXPECT_EQ(stack->registrations, 1);
    EXPECT_EQ(mode.GetGuiStack(), stack);

    mode.OnDeactivation();
    EXPECT_EQ(mode.GetGuiStack(), nullptr);
    // The stack is told to shut down first and is deleted after that; the fake logs both steps.
    EXPECT_EQ(GuiRecord::Calls(), (std::vector<std::string>{"Test.Mode.Destroy", "Test.Mode.deleted"}));

    // Re-opening a closed mode makes a new stack named after the mode's type.
    mode.OnActivation(nullptr);
    // The host keeps the slot of the deleted stack as null, so the second stack is found at index
    // 1 and not at 0.
    ASSERT_EQ(doubles.host.stacks.size(), 2u);
    EXPECT_EQ(doubles.host.names[1], "Test.Mode");
    EXPECT_NE(doubles.host.stacks[1], nullptr);
    mode.OnDeactivation();
}

TEST(Mode, StatesGetAFreshStackOnEveryActivation)
{
    ModeDoubles doubles;
    TestMode mode;
    Ptr<TestModeState> state = new TestModeState("S");
    mode.RegisterState(state);
    mode.OnActivation(state);
    // The mode's own stack is created before that of its first state, which puts the state's stack
    // at index 1.
    ASSERT_EQ(doubles.host.names, (std::vector<std::string>{"Test.Mode", "Test.ModeState"}));
    Ro3Test::FakeGuiStack* first = doubles.host.stacks[1];
    EXPECT_EQ(first->listener, static_cast<Ro3::GuiListener*>(state.Get()));
    EXPECT_EQ(first->registrations, 1);
    EXPECT_EQ(state->GetGuiStack(), first);

    // Popping deletes the state's GUI stack but leaves the state registered, so it can be pushed
    // again below and then gets a third stack from the host.
    mode.PopState();
    EXPECT_EQ(state->GetGuiStack(), nullptr);
    EXPECT_EQ(doubles.host.stacks[1], nullptr); // deleted
    mode.PushState(state);
    ASSERT_EQ(doubles.host.names.size(), 3u);
    EXPECT_EQ(doubles.host.names[2], "Test.ModeState");
    EXPECT_EQ(state->GetGuiStack(), doubles.host.stacks[2]);

    // The pop above has already logged a Destroy and a deletion; they are dropped so that only the
    // shutdown is compared.
    GuiRecord::Calls().clear();
    mode.OnDeactivation();
    // The states go first, then the mode's own stack.
    EXPECT_EQ(GuiRecord::Calls(), (std::vector<std::string>{"Test.ModeState.Destroy", "Test.ModeState.deleted",
                                                            "Test.Mode.Destroy", "Test.Mode.deleted"}));
    EXPECT_EQ(mode.GetStateCount(), 0);
}

// Leaves the inner scope without OnDeactivation. The local pointer to the state goes first, but
// the mode still holds the state, so the mode's stack is torn down before the state's. That is the
// reverse of the order in a proper OnDeactivation.
TEST(Mode, DestroyingOpenModesAndStatesLogsAndCleansUp)
{
    ModeDoubles doubles;
    LogCapture log;
    {
        TestMode mode;
        Ptr<TestModeState> state = new TestModeState("S");
        mode.RegisterState(state);
        mode.OnActivation(state);
    }
    EXPECT_EQ(log.Count("Mode destructed without calling OnDeactivation before. (forgot Parent::OnDeactivation in "
                        "derived class?)"),
              1);
    // The logged name is that of the base type: once the ModeState destructor runs, the derived
    // part is gone and a virtual type query answers for ModeState.
    EXPECT_EQ(log.Count("ModeState Ro3.ModeState destructed without calling OnDeactivation before. (forgot "
                        "Parent::OnDeactivation in derived class?)"),
              1);
    EXPECT_EQ(GuiRecord::Calls(), (std::vector<std::string>{"Test.Mode.Destroy", "Test.Mode.deleted",
                                                            "Test.ModeState.Destroy", "Test.ModeState.deleted"}));
}

// Drawing runs from the mode's stack up to the top state, so later stacks paint over earlier ones.
// Input takes the opposite way, from the top state down to the mode.
TEST(Mode, DrawsItsStackBeneathTheStatesFromTheBottomUp)
{
    ModeDoubles doubles;
    OpenMode open;
    GuiRecord::Calls().clear();
    open.mode.Draw();
    EXPECT_EQ(GuiRecord::Calls(),
              (std::vector<std::string>{"Test.Mode.Draw", "Test.ModeState.Draw", "Test.OtherModeState.Draw"}));
}

// Sends one event per case through a mode with S2 over S1 and compares the return value, the
// states that saw it and the GUI stacks it reached. A targeted event goes to its target alone.
// Others start at the top state and stop at the first taker.
TEST(Mode, RoutesEvents)
{
    struct Case {
        const char* name;
        // A factory and not a finished event, because targeted events need the states of the
        // OpenMode that is created anew for each case.
        std::function<Ptr<Ro3::Event>(OpenMode&)> event;
        bool s1Takes;
        std::vector<std::string> stacksAnswering;
        bool handled;
        std::vector<int> seenByStates; // S1, S2, S3
        std::vector<std::string> stacksReached;
        // Null means the log is not checked for this case.
        const char* logged;
    };
    // The targeted cases count as handled once the state is found, even if it does not take the
    // event. Mouse and key events try each state, then its stack, and the mode's stack last. In
    // the case where S1 takes the key, S1's own stack is therefore not reached. Scroll buttons
    // skip the mode's stack, and other events reach no stack.
    const Case cases[] = {
        {"targeted at a registered state off the stack",
         [](OpenMode& m) -> Ptr<Ro3::Event> { return new TestOtherEvent(m.s3); }, false, {}, true, {0, 0, 1}, {},
         nullptr},
        {"targeted at the bottom state, which does not take it",
         [](OpenMode& m) -> Ptr<Ro3::Event> { return new TestOtherEvent(m.s1); }, false, {}, true, {1, 0, 0}, {},
         nullptr},
        {"targeted at an unregistered type",
         [](OpenMode&) -> Ptr<Ro3::Event> {
             // Static, so the pointer kept in the event stays valid after the lambda returns. Its
             // type is not registered with the mode, which makes the lookup fail and the message
             // name that type.
             static TestScrollEvent target;
             return new TestOtherEvent(&target);
         },
         false, {}, false, {0, 0, 0}, {}, "received networkevent for inactive state, now active 'Test.ScrollButtonEvent'"},
        {"mouse taken by the top state's stack", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestMouseEvent(0.5f, 0.25f); },
         false, {"Test.OtherModeState"}, true, {0, 1, 0}, {"Test.OtherModeState"}, nullptr},
        {"mouse nobody takes", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestMouseEvent(0.5f, 0.25f); }, false, {},
         false, {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState", "Test.Mode"}, nullptr},
        {"mouse the mode's stack takes", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestMouseEvent(0.5f, 0.25f); },
         false, {"Test.Mode"}, true, {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState", "Test.Mode"}, nullptr},
        {"key taken by the bottom state",
         [](OpenMode&) -> Ptr<Ro3::Event> { return new TestKeyEvent(0, 17, 'Q', 0, nullptr); }, true, {}, true,
         {1, 1, 0}, {"Test.OtherModeState"}, nullptr},
        {"keyboard key nobody takes",
         [](OpenMode&) -> Ptr<Ro3::Event> { return new TestKeyEvent(0, 17, 'Q', 0, nullptr); }, false, {}, false,
         {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState", "Test.Mode"}, nullptr},
        {"mouse button the mode's stack takes",
         [](OpenMode&) -> Ptr<Ro3::Event> { return new TestKeyEvent(1, 3, -1, 1, new TestMouseEvent(1.0f, 0.5f)); },
         false, {"Test.Mode"}, true, {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState", "Test.Mode"}, nullptr},
        {"scroll button goes to state stacks only", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestScrollEvent; },
         false, {}, false, {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState"}, nullptr},
        {"scroll button taken by a state's stack", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestScrollEvent; },
         false, {"Test.ModeState"}, true, {1, 1, 0}, {"Test.OtherModeState", "Test.ModeState"}, nullptr},
        {"other event", [](OpenMode&) -> Ptr<Ro3::Event> { return new TestOtherEvent; }, false, {}, false, {1, 1, 0}, {},
         nullptr},
    };
    for (const Case& c : cases) {
        // Its constructor clears GuiRecord, so nothing leaks from one case into the next. The
        // answers have to be set after it for the same reason.
        ModeDoubles doubles;
        LogCapture log;
        OpenMode open;
        open.s1->takesEvents = c.s1Takes;
        for (const std::string& stack : c.stacksAnswering)
            GuiRecord::Answers()[stack] = true;
        // Held in a Ptr so the event lives until the case is done.
        Ptr<Ro3::Event> event = c.event(open);
        EXPECT_EQ(open.mode.HandleEvent(event), c.handled) << c.name;
        EXPECT_EQ((std::vector<int>{open.s1->eventsSeen, open.s2->eventsSeen, open.s3->eventsSeen}), c.seenByStates)
            << c.name;
        EXPECT_EQ(StacksReached(), c.stacksReached) << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        }
    }
}

TEST(Mode, MouseInputReachesStacksRescaledToTheScreenRatio)
{
    struct Case {
        float ratio;
        float x;
        float expectedX;
    };
    // The position is stretched about the middle of the screen: (x - 0.5) * ratio + 0.5. For ratio
    // 1.6, x = 0 gives -0.5 * 1.6 + 0.5 = -0.3 and x = 1 gives 1.3, so results may leave the range
    // 0 to 1. For ratio 1.25, x = 0.2 gives -0.375 + 0.5 = 0.125. A ratio of 1 changes nothing,
    // and y is not touched.
    const Case cases[] = {
        {1.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f},  {1.0f, 0.9f, 0.9f},    {1.6f, 0.5f, 0.5f},
        {1.6f, 0.0f, -0.3f}, {1.6f, 1.0f, 1.3f}, {1.25f, 0.2f, 0.125f}, {0.8f, 0.0f, 0.1f},
    };
    for (const Case& c : cases) {
        ModeDoubles doubles;
        doubles.host.ratio = c.ratio;
        OpenMode open;
        Ptr<TestMouseEvent> mouse = new TestMouseEvent(c.x, 0.75f);
        // A button carries its position in a nested mouse event. The value 7 differs from the
        // default of -1 in Delivery, so a field that was not copied would show.
        Ptr<TestKeyEvent> button = new TestKeyEvent(1, 3, 7, 1, mouse);
        open.mode.HandleEvent(mouse);
        open.mode.HandleEvent(button);
        // Three stacks for each event: the two states' and the mode's.
        ASSERT_EQ(GuiRecord::Deliveries().size(), 6u) << c.ratio << " " << c.x;
        for (size_t i = 0; i < GuiRecord::Deliveries().size(); ++i) {
            const Delivery& delivery = GuiRecord::Deliveries()[i];
            EXPECT_FLOAT_EQ(delivery.x, c.expectedX) << c.ratio << " " << c.x << " " << delivery.stack;
            EXPECT_FLOAT_EQ(delivery.y, 0.75f);
            // Always new events: the caller's event keeps its position.
            EXPECT_NE(delivery.event, mouse.Get());
            EXPECT_NE(delivery.event, button.Get());
            // Entries 0 to 2 come from the mouse event and 3 to 5 from the button, since the first
            // event passes through all three stacks before the second is sent. The rebuilt button
            // must keep every field except its position.
            if (i >= 3) {
                EXPECT_EQ(delivery.kind, "key");
                EXPECT_EQ(delivery.device, 1);
                EXPECT_EQ(delivery.key, 3);
                EXPECT_EQ(delivery.value, 7);
                EXPECT_EQ(delivery.state, 1);
            } else {
                EXPECT_EQ(delivery.kind, "mouse");
            }
        }
        EXPECT_FLOAT_EQ(mouse->x, c.x);
    }
}

// The opposite of the rescaling test: here the stacks get the very object that was sent, so
// pointers are compared. The keyboard event has device 0 and stays as it is although it carries a
// position that ratio 1.6 would move. The button has device 1 but no position to rescale.
TEST(Mode, KeyboardEventsAndMouseButtonsWithoutPositionPassAsTheyAre)
{
    ModeDoubles doubles;
    doubles.host.ratio = 1.6f;
    OpenMode open;
    Ptr<TestKeyEvent> keyboard = new TestKeyEvent(0, 17, 'Q', 0, new TestMouseEvent(0.0f, 0.0f));
    Ptr<TestKeyEvent> bareButton = new TestKeyEvent(1, 3, -1, 1, nullptr);
    open.mode.HandleEvent(keyboard);
    open.mode.HandleEvent(bareButton);
    // Fatal on purpose, because the loops below index up to entry 5.
    ASSERT_EQ(GuiRecord::Deliveries().size(), 6u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(GuiRecord::Deliveries()[i].event, keyboard.Get());
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(GuiRecord::Deliveries()[i].event, bareButton.Get());
}

TEST(Mode, WithoutStackOrInputAccessNothingReachesTheGui)
{
    {
        // The fakes are installed here, but the mode was not activated and so has no stack. A null
        // event is refused as well and does not crash.
        ModeDoubles doubles;
        TestMode mode;
        Ptr<TestMouseEvent> mouse = new TestMouseEvent(0.5f, 0.5f);
        EXPECT_FALSE(mode.HandleEvent(mouse));
        EXPECT_FALSE(mode.HandleEvent(nullptr));
        EXPECT_TRUE(GuiRecord::Deliveries().empty());
    }
    {
        // No ModeDoubles in this block, so there is no host and no input access. Activation logs
        // the missing stack and carries on, and deactivation must cope without one too.
        LogCapture log;
        TestMode mode;
        mode.OnActivation(nullptr);
        EXPECT_EQ(mode.GetGuiStack(), nullptr);
        EXPECT_TRUE(log.Contains("Mode::OnActivation: no GUI stack for Test.Mode"));
        Ptr<TestMouseEvent> mouse = new TestMouseEvent(0.5f, 0.5f);
        EXPECT_FALSE(mode.HandleEvent(mouse));
        mode.OnDeactivation();
    }
}

TEST(Mode, ElementActionsOfAStateReachItsMode)
{
    ModeDoubles doubles;
    OpenMode open;
    int element = 0;
    // Only an address to recognise: the actions are stored and compared, and nothing reads through
    // the pointer.
    Ro3::GuiElement* pressed = reinterpret_cast<Ro3::GuiElement*>(&element);
    open.s2->OnElementAction(pressed);
    open.s3->OnElementAction(pressed); // registered, so it knows its mode
    EXPECT_EQ(open.mode.actions, (std::vector<Ro3::GuiElement*>{pressed, pressed}));

    // A state of a plain machine, or of none, has no mode to tell.
    Ro3Test::JournalMachine machine;
    Ptr<TestModeState> loose = new TestModeState("loose");
    // Tried first without any machine and then attached to one that is not a mode. Both calls must
    // do nothing, so the open mode still has its two actions.
    loose->OnElementAction(pressed);
    machine.AttachState(loose);
    loose->OnElementAction(pressed);
    EXPECT_EQ(open.mode.actions.size(), 2u);
}

TEST(Mode, GetModeStateAnswersOnlyRegisteredModeStates)
{
    ModeDoubles doubles;
    LogCapture log;
    OpenMode open;
    Ptr<Ro3Test::StateA> plain = new Ro3Test::StateA("plain");
    // A plain state may be registered with a mode, but GetModeState must not return it as a
    // ModeState. StateB is not registered at all, and its lookup also logs a message.
    open.mode.RegisterState(plain);
    EXPECT_EQ(open.mode.GetModeState(ThirdModeState::TYPE), open.s3.Get());
    EXPECT_EQ(open.mode.GetModeState(Ro3Test::StateA::TYPE), nullptr);
    EXPECT_EQ(open.mode.GetModeState(Ro3Test::StateB::TYPE), nullptr);
    EXPECT_TRUE(log.Contains("StateManager::GetState() type Test.StateB not found!"));
}

TEST(Mode, UpdatePassesUpTheStates)
{
    ModeDoubles doubles;
    TestMode mode;
    Ptr<Ro3Test::StateA> a = new Ro3Test::StateA("A");
    Ptr<Ro3Test::StateB> b = new Ro3Test::StateB("B");
    mode.RegisterState(a);
    mode.RegisterState(b);
    mode.OnActivation(a);
    mode.PushState(b);
    // Drops what registering and activating wrote, so only the update entries remain. They show
    // the bottom state being updated before the one over it.
    Ro3Test::StateJournal::Clear();
    mode.Update(0.02);
    EXPECT_EQ(Ro3Test::StateJournal::Entries(), (std::vector<std::string>{"A.Update", "B.Update"}));
    // This mode is not wrapped in OpenMode, so it has to be closed by hand before it is destroyed.
    mode.OnDeactivation();
}

TEST(Mode, ModeStatesLogTheirActivationOnStatechange)
{
    ModeDoubles doubles;
    // Listens to the state change category from the info level up, since these lines are not
    // warnings.
    LogCapture log(Ro3::gLogStatechange, Ro3::LOG_INFO);
    {
        // The scope ends at once, so the destructor deactivates both states and their closing
        // lines are in the log before the counts.
        OpenMode open;
    }
    EXPECT_EQ(log.Count("OnActivation:   Test.ModeState"), 1);
    EXPECT_EQ(log.Count("OnActivation:   Test.OtherModeState"), 1);
    EXPECT_EQ(log.Count("OnDeactivation: Test.OtherModeState"), 1);
    EXPECT_EQ(log.Count("OnDeactivation: Test.ModeState"), 1);
}

TEST(Mode, TypeRecords)
{
    EXPECT_STREQ(Ro3::Mode::TYPE.GetName(), "Ro3.Mode");
    EXPECT_EQ(Ro3::Mode::TYPE.GetBase(), &Ro3::StateMachine::TYPE);
    EXPECT_STREQ(Ro3::ModeState::TYPE.GetName(), "Ro3.ModeState");
    EXPECT_EQ(Ro3::ModeState::TYPE.GetBase(), &Ro3::StateMachineState::TYPE);
    EXPECT_STREQ(Ro3::Event::TYPE.GetName(), "Ro3.Event");
    EXPECT_EQ(Ro3::Event::TYPE.GetBase(), &Ro3::RttiObject::TYPE);
    // Event descends straight from RttiObject, so an event must not pass as an Object.
    Ptr<TestOtherEvent> event = new TestOtherEvent;
    EXPECT_FALSE(event->IsDerived(Ro3::Object::TYPE));
}

TEST(Event, CopyTakesBothTargets)
{
    // Serves only as a target address, so it needs neither fakes nor activation.
    TestMode mode;
    Ptr<TestModeState> state = new TestModeState("S");
    Ro3::Event original(&mode, state);
    Ro3::Event copy;
    copy.CopyFrom(original);
    EXPECT_EQ(copy.GetTargetMode(), &mode);
    EXPECT_EQ(copy.GetTargetObject(), state.Get());
}

} // namespace ModeTestLocal
