/*
 * Writes each call a test state or test machine receives as one line of text into a single journal
 * shared by the whole process. The state overrides build a line from their own name and, where
 * they get one, the name of the other state, and several then hand the call on to the base class.
 * Entries pile up until a test clears them, so a test has to clear the journal before the calls it
 * wants to compare.
 */
#include "StateJournal.h"

namespace Ro3Test {

RO3_IMPLEMENT_RTTI(JournalState, "Test.JournalState", Ro3::StateMachineState);
RO3_IMPLEMENT_RTTI(StateA, "Test.StateA", JournalState);
RO3_IMPLEMENT_RTTI(StateB, "Test.StateB", JournalState);
RO3_IMPLEMENT_RTTI(StateC, "Test.StateC", JournalState);
RO3_IMPLEMENT_RTTI(StateBDerived, "Test.StateBDerived", StateB);
RO3_IMPLEMENT_RTTI(JournalMachine, "Test.JournalMachine", Ro3::StateMachine);

std::vector<std::string>& StateJournal::Entries()
{
    // Built on the first call and shared by every caller, so entries from one machine are still
    // there when the next one starts.
    static std::vector<std::string> entries;
    return entries;
}

std::string NameOf(const Ro3::StateMachineState* state)
{
    return state != nullptr ? std::string(state->GetName().GetText()) : std::string("none");
}

std::string StackOf(const Ro3::StateMachine& machine)
{
    std::string names;
    for (int32_t i = 0; i < machine.GetStateCount(); ++i)
        names += NameOf(machine.GetStateAt(i));
    return names;
}

JournalState::JournalState(const char* name) { SetName(name); }

// The base part is still whole while this body runs, so the name can be read; a state named E
// leaves "E.deleted".
JournalState::~JournalState() { StateJournal::Add(NameOf(this) + ".deleted"); }

void JournalState::OnActivation(Ro3::StateMachineState* previous)
{
    StateJournal::Add(NameOf(this) + ".OnActivation(" + NameOf(previous) + ")");
    // The base call writes the activation to the statechange log, which one of the machine tests
    // looks for.
    StateMachineState::OnActivation(previous);
}

void JournalState::OnDeactivation(Ro3::StateMachineState* next)
{
    StateJournal::Add(NameOf(this) + ".OnDeactivation(" + NameOf(next) + ")");
    StateMachineState::OnDeactivation(next);
}

void JournalState::OnSuspend(Ro3::StateMachineState* pushed)
{
    StateJournal::Add(NameOf(this) + ".OnSuspend(" + NameOf(pushed) + ")");
}

void JournalState::OnResume(Ro3::StateMachineState* popped)
{
    StateJournal::Add(NameOf(this) + ".OnResume(" + NameOf(popped) + ")");
}

void JournalState::DrawGui() { StateJournal::Add(NameOf(this) + ".DrawGui"); }

bool JournalState::HandleEvent(Ro3::Event* /*event*/)
{
    StateJournal::Add(NameOf(this) + ".HandleEvent");
    return takesEvents;
}

void JournalState::Update(double frameTime)
{
    StateJournal::Add(NameOf(this) + ".Update");
    if (onUpdate != nullptr) {
        auto hook = onUpdate;
        // Cleared before the call, so a hook runs once and may set a new one for the next Update.
        onUpdate = nullptr;
        hook(*this);
    }
    // The base Update passes the call on to the next state up the stack, so skipping it ends the
    // chain here. The flag is read after the hook, so this object must outlive a hook that pops
    // it.
    if (!endsUpdateChain)
        StateMachineState::Update(frameTime);
}

void JournalState::ReplaceTokens(std::wstring& text)
{
    // Widens the name character by character from its pointer range.
    text += std::wstring(GetName().GetText(), GetName().GetText() + GetName().GetLength());
    StateMachineState::ReplaceTokens(text);
}

void JournalMachine::OnStateEntered(Ro3::StateMachineState* state)
{
    StateJournal::Add("machine.OnStateEntered(" + NameOf(state) + ")");
}

void JournalMachine::OnStateLeaving(Ro3::StateMachineState* state)
{
    StateJournal::Add("machine.OnStateLeaving(" + NameOf(state) + ")");
}

} // namespace Ro3Test
