/*
 * Drives a state machine through changes, pushes, pops, updates, drawing and events, and compares
 * what the states and the machine journalled with the expected order. A small fixture owns one
 * machine and four named states, and builds a starting stack from a string such as "ABC", bottom
 * state first. Building the stack also empties the shared journal, so the calls compared
 * afterwards belong to the action under test. Further tests cover the log messages, the registry
 * of one state per type, and the references and manager pointers that tie states to their machine.
 */
#include "app/modes/StateMachine.h"

#include "StateJournal.h"
#include "app/modes/StateManager.h"
#include "core/objects/Ptr.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace StateMachineTestLocal {

using Ro3::Ptr;
using Ro3::StateMachineState;
using Ro3Test::StateJournal;
using Ro3Test::JournalMachine;
using Ro3Test::StackOf;
using Ro3Test::StateA;
using Ro3Test::StateB;
using Ro3Test::StateBDerived;
using Ro3Test::StateC;

namespace {

// Three registered states A, B, C and an unregistered D of A's type.
struct Machine {
    Machine()
    {
        machine.RegisterState(a);
        machine.RegisterState(b);
        machine.RegisterState(c);
        // D shares its type with A, and the registry keeps the first state of a type, so D is
        // attached without being registered. It can be pushed, but a lookup by type yields A.
        machine.AttachState(d);
    }
    // Builds the stack from the bottom up without recording the calls.
    void Stack(const std::string& names)
    {
        for (char name : names)
            machine.PushState(State(name));
        // Also runs for an empty string, which pushes nothing but still drops what an earlier
        // machine wrote, such as the ".deleted" lines of its states.
        StateJournal::Clear();
    }
    StateMachineState* State(char name)
    {
        switch (name) {
        case 'A': return a;
        case 'B': return b;
        case 'C': return c;
        // Any other letter gives D, so a mistyped name in a stack string goes unnoticed.
        default: return d;
        }
    }

    // Declared before the states and so destroyed after them: when the test's pointers let go,
    // registered and stacked states live on until the machine releases them.
    JournalMachine machine;
    Ptr<StateA> a = new StateA("A");
    Ptr<StateB> b = new StateB("B");
    Ptr<StateC> c = new StateC("C");
    Ptr<StateA> d = new StateA("D");
};

} // namespace

TEST(StateMachine, TransitionsCallInTheTableOrder)
{
    // One row per transition: the stack to start from, the call to make, the exact journal it must
    // leave and the stack afterwards. An empty list of calls means that nothing was notified at
    // all.
    struct Case {
        const char* name;
        const char* before;
        std::function<void(Machine&)> action;
        std::vector<std::string> calls;
        const char* after;
    };
    // A change tells the machine first, then the old state, then the new one, and the machine
    // last. A push suspends the old top without deactivating it, and a pop resumes it. Quiet pops,
    // machine deactivation and PopToState leave the machine's own callbacks out. PopToState(A) on
    // "ABC" deactivates C and B, each with the state below as next, then deactivates A with itself
    // and activates it again with B, the last one popped. A target that isn't on the stack empties
    // it.
    const Case cases[] = {
        {"change on an empty stack", "", [](Machine& m) { m.machine.ChangeState(m.a); },
         {"A.OnActivation(none)", "machine.OnStateEntered(A)"}, "A"},
        {"change the top", "AB", [](Machine& m) { m.machine.ChangeState(m.c); },
         {"machine.OnStateLeaving(B)", "B.OnDeactivation(C)", "C.OnActivation(B)", "machine.OnStateEntered(C)"}, "AC"},
        {"change to the top itself", "AB", [](Machine& m) { m.machine.ChangeState(m.b); },
         {"machine.OnStateLeaving(B)", "B.OnDeactivation(B)", "B.OnActivation(B)", "machine.OnStateEntered(B)"}, "AB"},
        {"change to a state lower on the stack is refused", "AB", [](Machine& m) { m.machine.ChangeState(m.a); }, {},
         "AB"},
        {"change by registered type", "A", [](Machine& m) { m.machine.ChangeStateByType(StateB::TYPE); },
         {"machine.OnStateLeaving(A)", "A.OnDeactivation(B)", "B.OnActivation(A)", "machine.OnStateEntered(B)"}, "B"},
        {"change by unregistered type", "A",
         [](Machine& m) { m.machine.ChangeStateByType(Ro3Test::JournalState::TYPE); }, {}, "A"},
        {"change to none", "A", [](Machine& m) { m.machine.ChangeState(nullptr); }, {}, "A"},
        {"push on an empty stack", "", [](Machine& m) { m.machine.PushState(m.a); },
         {"A.OnActivation(none)", "machine.OnStateEntered(A)"}, "A"},
        {"push over the top", "A", [](Machine& m) { m.machine.PushState(m.b); },
         {"A.OnSuspend(B)", "B.OnActivation(A)", "machine.OnStateEntered(B)"}, "AB"},
        {"push the top again", "AB", [](Machine& m) { m.machine.PushState(m.b); }, {}, "AB"},
        {"push a lower state again", "AB", [](Machine& m) { m.machine.PushState(m.a); }, {}, "AB"},
        {"push a second state of one type", "AB", [](Machine& m) { m.machine.PushState(m.d); },
         {"B.OnSuspend(D)", "D.OnActivation(B)", "machine.OnStateEntered(D)"}, "ABD"},
        {"pop over a state", "AB", [](Machine& m) { m.machine.PopState(); },
         {"machine.OnStateLeaving(B)", "B.OnDeactivation(A)", "A.OnResume(B)"}, "A"},
        {"pop the last state", "A", [](Machine& m) { m.machine.PopState(); },
         {"machine.OnStateLeaving(A)", "A.OnDeactivation(none)"}, ""},
        {"pop an empty stack", "", [](Machine& m) { m.machine.PopState(); }, {}, ""},
        {"quiet pop over a state", "AB", [](Machine& m) { m.machine.PopStateQuiet(); }, {"B.OnDeactivation(A)"}, "A"},
        {"quiet pop of the last state", "A", [](Machine& m) { m.machine.PopStateQuiet(); },
         {"A.OnDeactivation(none)"}, ""},
        {"machine activation", "", [](Machine& m) { m.machine.OnActivation(m.b); },
         {"B.OnActivation(none)", "machine.OnStateEntered(B)"}, "B"},
        {"machine activation without a state", "", [](Machine& m) { m.machine.OnActivation(nullptr); }, {}, ""},
        {"machine deactivation", "ABC", [](Machine& m) { m.machine.OnDeactivation(); },
         {"C.OnDeactivation(B)", "B.OnResume(C)", "B.OnDeactivation(A)", "A.OnResume(B)", "A.OnDeactivation(none)"},
         ""},
        {"pop to a lower state", "ABC", [](Machine& m) { m.machine.PopToState(m.a); },
         {"C.OnDeactivation(B)", "B.OnDeactivation(A)", "A.OnDeactivation(A)", "A.OnActivation(B)"}, "A"},
        {"pop to the top", "AB", [](Machine& m) { m.machine.PopToState(m.b); },
         {"B.OnDeactivation(B)", "B.OnActivation(none)"}, "AB"},
        {"pop to a state not on the stack", "AB", [](Machine& m) { m.machine.PopToState(m.c); },
         {"B.OnDeactivation(A)", "A.OnDeactivation(none)"}, ""},
    };
    for (const Case& c : cases) {
        // A fresh machine for each row, so no row depends on the stack left by the one before.
        Machine m;
        m.Stack(c.before);
        c.action(m);
        // The row's name goes into the message, since the line number is the same for all rows.
        EXPECT_EQ(StateJournal::Entries(), c.calls) << c.name;
        EXPECT_EQ(StackOf(m.machine), c.after) << c.name;
    }
}

TEST(StateMachine, RefusedChangeLogsTheErrorAndKeepsTheStack)
{
    LogCapture log;
    Machine m;
    m.Stack("ABC");
    m.machine.ChangeState(m.a);
    // Counted and not just searched for, so a message logged twice would fail too.
    EXPECT_EQ(log.Count("StateManager::ChangeState, type Test.StateA already on stack"), 1);
    EXPECT_EQ(StackOf(m.machine), "ABC");
    // The manager itself refuses as well and answers null, here for B in the middle of the stack.
    EXPECT_EQ(m.machine.GetStateManager()->ChangeState(m.b), nullptr);
    EXPECT_EQ(StackOf(m.machine), "ABC");
    // The update chain still ends at the top.
    StateJournal::Clear();
    // Each state must be updated once and the walk must stop after C, which shows that the refused
    // changes left no trace in the order of the stack.
    m.machine.Update(0.016);
    EXPECT_EQ(StateJournal::Entries(), (std::vector<std::string>{"A.Update", "B.Update", "C.Update"}));
}

TEST(StateMachine, UnknownTypesAndDuplicatePushesLogTheirErrors)
{
    LogCapture log;
    Machine m;
    m.Stack("AB");
    // StateB, the base of this type, is registered, yet the lookup fails: the registry goes by the
    // exact type. The manager and the machine refuse with different messages, so both ways in are
    // tried.
    EXPECT_EQ(m.machine.GetStateManager()->ChangeStateByType(StateBDerived::TYPE), nullptr);
    EXPECT_TRUE(log.Contains("StateManager::ChangeState, type Test.StateBDerived not registered"));
    EXPECT_EQ(m.machine.ChangeStateByType(StateBDerived::TYPE), nullptr);
    EXPECT_TRUE(log.Contains("StateManager::GetState() type Test.StateBDerived not found!"));
    // B is already the top here. The push is refused with a message that names the type and not
    // the object name.
    m.machine.PushState(m.b);
    EXPECT_TRUE(log.Contains("StateManager::PushState() state Test.StateB already on stack"));
    EXPECT_EQ(StackOf(m.machine), "AB");
}

TEST(StateMachine, UpdatesAndTokensGoUpDrawingUpEventsDown)
{
    Machine m;
    m.Stack("ABC");
    // Updates and drawing go from A up to C, so the state pushed last is drawn last, over the
    // others.
    m.machine.Update(0.016);
    m.machine.Draw();
    EXPECT_EQ(StateJournal::Entries(),
              (std::vector<std::string>{"A.Update", "B.Update", "C.Update", "A.DrawGui", "B.DrawGui", "C.DrawGui"}));

    StateJournal::Clear();
    // Events start at the top. C declines, B accepts, and A is never asked.
    m.b->takesEvents = true;
    EXPECT_TRUE(m.machine.HandleEvent(nullptr));
    EXPECT_EQ(StateJournal::Entries(), (std::vector<std::string>{"C.HandleEvent", "B.HandleEvent"}));

    StateJournal::Clear();
    // With nobody accepting, the walk reaches the bottom and the machine reports the event as not
    // handled.
    m.b->takesEvents = false;
    EXPECT_FALSE(m.machine.HandleEvent(nullptr));
    EXPECT_EQ(StateJournal::Entries(), (std::vector<std::string>{"C.HandleEvent", "B.HandleEvent", "A.HandleEvent"}));

    std::wstring text = L">";
    m.machine.ReplaceTokens(text);
    // Each state appends its name before it passes the text on, so ">" grows to ">A", ">AB" and
    // ">ABC".
    EXPECT_EQ(text, L">ABC");
}

TEST(StateMachine, StateThatDoesNotPassUpdateOnEndsTheChain)
{
    Machine m;
    m.Stack("ABC");
    // B still gets its own update but doesn't call the base, and so C gets none.
    m.b->endsUpdateChain = true;
    m.machine.Update(0.016);
    EXPECT_EQ(StateJournal::Entries(), (std::vector<std::string>{"A.Update", "B.Update"}));
}

TEST(StateMachine, EventWalkEndsWithTwoStatesOfOneType)
{
    // D has A's type: the walk below D finds A's type again at the top.
    Machine m;
    m.Stack("ABD");
    EXPECT_FALSE(m.machine.HandleEvent(nullptr));
    // Three entries for three states: the walk neither stops below D nor starts over.
    EXPECT_EQ(StateJournal::Entries().size(), 3u);
    EXPECT_EQ(StateJournal::Entries().front(), "D.HandleEvent");
}

TEST(StateMachine, StatePoppingItselfDuringUpdateStaysAliveUntilItReturns)
{
    Machine m;
    m.machine.ChangeState(m.a);
    // An unregistered state that only the stack holds.
    Ptr<StateC> pushed = new StateC("E");
    m.machine.AttachState(pushed);
    m.machine.PushState(pushed);
    StateC* raw = pushed.Get();
    // From here on the stack's reference is the one that keeps E alive. The raw pointer is good
    // only until the update below pops E.
    pushed = nullptr;
    StateJournal::Clear();
    // The hook is a plain function pointer, so the lambda can't capture and reaches the machine
    // through the state's manager.
    raw->onUpdate = [](Ro3Test::JournalState& state) {
        state.GetStateManager()->GetOwner()->PopState();
        StateJournal::Add("popped");
    };
    m.machine.Update(0.016);
    // "popped" comes before "E.deleted": E is off the stack once PopState returns but isn't
    // destroyed inside it. Update still reads a member of E after the hook, so the object must
    // last until then.
    EXPECT_EQ(StateJournal::Entries(), (std::vector<std::string>{"A.Update", "E.Update", "machine.OnStateLeaving(E)",
                                                            "E.OnDeactivation(A)", "A.OnResume(E)", "popped",
                                                            "E.deleted"}));
    EXPECT_EQ(StackOf(m.machine), "A");
}

TEST(StateMachine, QueriesOnTheStack)
{
    Machine m;
    EXPECT_EQ(m.machine.GetTopState(), nullptr);
    EXPECT_EQ(m.machine.GetBottomState(), nullptr);
    EXPECT_FALSE(m.machine.IsActiveState(m.a));
    m.Stack("ABC");
    EXPECT_EQ(m.machine.GetStateCount(), 3);
    EXPECT_EQ(m.machine.GetBottomState(), m.a.Get());
    EXPECT_EQ(m.machine.GetTopState(), m.c.Get());
    // An index below zero or equal to the count answers null and doesn't touch the stack.
    EXPECT_EQ(m.machine.GetStateAt(-1), nullptr);
    EXPECT_EQ(m.machine.GetStateAt(3), nullptr);
    EXPECT_EQ(m.machine.GetStateAt(1), m.b.Get());
    EXPECT_EQ(m.machine.GetStateAbove(m.a), m.b.Get());
    EXPECT_EQ(m.machine.GetStateAbove(m.c), nullptr);
    // This search goes by the state itself. D isn't on the stack, so the answer is null, although
    // A of the same type has B above it.
    EXPECT_EQ(m.machine.GetStateAbove(m.d), nullptr);
    EXPECT_EQ(m.machine.GetStateBelow(m.c), m.b.Get());
    EXPECT_EQ(m.machine.GetStateBelow(m.a), nullptr);
    // By type: D has A's type, and A lies at the bottom.
    EXPECT_EQ(m.machine.GetStateBelow(m.d), nullptr);
    EXPECT_TRUE(m.machine.IsActiveState(m.c));
    EXPECT_FALSE(m.machine.IsActiveState(m.b));
    EXPECT_FALSE(m.machine.IsActiveState(nullptr));
    EXPECT_TRUE(m.machine.IsActiveType(StateC::TYPE));
    // The exact type of the top counts here: C derives from JournalState, but asking for that base
    // type gives false.
    EXPECT_FALSE(m.machine.IsActiveType(Ro3Test::JournalState::TYPE));
    EXPECT_TRUE(m.machine.HasStateOfType(m.b));
    Ptr<StateBDerived> derived = new StateBDerived("X");
    // The test by type works in one direction: the plain B on the stack doesn't count as a
    // StateBDerived.
    EXPECT_FALSE(m.machine.HasStateOfType(derived));
    // The change replaces C, which leaves the stack A, B, X.
    m.machine.ChangeState(derived);
    // The derived state counts for its base type; no plain B is on top any more.
    EXPECT_TRUE(m.machine.HasStateOfType(m.b));
    EXPECT_TRUE(m.machine.HasStateOfType(derived));
    m.machine.OnDeactivation();
}

TEST(StateMachine, DumpListsTheStackFromTheTop)
{
    // The dump is written at info level to the default category, so the capture has to be opened
    // for that.
    LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
    Machine m;
    m.Stack("ABC");
    m.machine.Dump();
    const std::vector<std::wstring>& lines = log.Lines();
    std::vector<std::wstring> dumped;
    // Keeps only the dump's own lines and cuts away what the log puts in front of "state [". The
    // line ending stays part of the text.
    for (const std::wstring& line : lines)
        if (line.find(L"state [") != std::wstring::npos)
            dumped.push_back(line.substr(line.find(L"state [")));
    EXPECT_EQ(dumped, (std::vector<std::wstring>{L"state [2]: Test.StateC\r\n", L"state [1]: Test.StateB\r\n",
                                                 L"state [0]: Test.StateA\r\n"}));
}

TEST(StateMachine, BaseStatesLogTheirActivationOnStatechange)
{
    // These messages come from the base class and reach the log only because JournalState calls it
    // after writing its own entry.
    LogCapture log(Ro3::gLogStatechange, Ro3::LOG_INFO);
    Machine m;
    m.machine.ChangeState(m.a);
    // Replaces A, so one call produces both A's deactivation and B's activation.
    m.machine.ChangeState(m.b);
    EXPECT_TRUE(log.Contains("OnActivation:   Test.StateA"));
    EXPECT_TRUE(log.Contains("OnDeactivation: Test.StateA"));
    EXPECT_TRUE(log.Contains("OnActivation:   Test.StateB"));
}

TEST(StateMachine, RegistryKeepsTheFirstStateOfAType)
{
    Machine m;
    Ptr<StateA> second = new StateA("second");
    m.machine.RegisterState(second);
    // The count of 1 is the test's own pointer, so the registry took no reference to the second
    // state.
    EXPECT_EQ(second->GetReferenceCount(), 1);
    // The type leads to the first state, which also puts it on the stack and adds the third
    // reference counted below.
    EXPECT_EQ(m.machine.ChangeStateByType(StateA::TYPE), m.a.Get());
    EXPECT_EQ(m.a->GetReferenceCount(), 3); // the test, the registry and the stack
    // The refused state still got the manager.
    EXPECT_EQ(second->GetStateManager(), m.machine.GetStateManager());
    m.machine.OnDeactivation();
}

TEST(StateMachine, StatesOutlivingTheirMachineForgetItsManager)
{
    Ptr<StateA> kept = new StateA("kept");
    {
        // The machine lives in an inner scope, so it's destroyed while the test still holds the
        // state, at that point both registered and on the stack.
        JournalMachine machine;
        machine.RegisterState(kept);
        machine.ChangeState(kept);
        EXPECT_NE(kept->GetStateManager(), nullptr);
    }
    // The machine must clear the pointer as it goes, or the state would keep one to a dead
    // manager. The count of 1 shows that the registry and the stack have let go too.
    EXPECT_EQ(kept->GetStateManager(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    kept->Update(0.1); // no manager: nothing to pass the update to
}

TEST(StateMachine, TypeRecordsNameTheTypeRootAsBase)
{
    EXPECT_STREQ(Ro3::StateMachine::TYPE.GetName(), "Ro3.StateMachine");
    EXPECT_EQ(Ro3::StateMachine::TYPE.GetBase(), &Ro3::RttiObject::TYPE);
    EXPECT_STREQ(StateMachineState::TYPE.GetName(), "Ro3.StateMachineState");
    EXPECT_EQ(StateMachineState::TYPE.GetBase(), &Ro3::RttiObject::TYPE);
    Ptr<StateA> state = new StateA("A");
    // States hang below RttiObject and not below Object, so a check for Object must fail even for
    // a type three levels down.
    EXPECT_FALSE(state->IsDerived(Ro3::Object::TYPE));
    EXPECT_TRUE(state->IsDerived(StateMachineState::TYPE));
}

} // namespace StateMachineTestLocal
