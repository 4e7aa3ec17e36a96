#pragma once
// Test states and a test machine that write every call they get into one
// journal, so tests can compare the order of calls with the expected one.
#include "app/modes/Event.h"
#include "app/modes/StateMachine.h"
#include "app/modes/StateMachineState.h"

#include <string>
#include <vector>

namespace Ro3Test {

class StateJournal {
public:
    static std::vector<std::string>& Entries();
    static void Add(const std::string& entry) { Entries().push_back(entry); }
    static void Clear() { Entries().clear(); }
};

// A state named by its object name ("A", "B" ...); it takes events when asked to
// and may end the update chain.
class JournalState : public Ro3::StateMachineState {
    RO3_DECLARE_RTTI
public:
    explicit JournalState(const char* name);
    ~JournalState() override;

    void OnActivation(Ro3::StateMachineState* previous) override;
    void OnDeactivation(Ro3::StateMachineState* next) override;
    void OnSuspend(Ro3::StateMachineState* pushed) override;
    void OnResume(Ro3::StateMachineState* popped) override;
    void DrawGui() override;
    bool HandleEvent(Ro3::Event* event) override;
    void Update(double frameTime) override;
    void ReplaceTokens(std::wstring& text) override;

    bool takesEvents = false;
    bool endsUpdateChain = false;
    // Called once at the start of the next Update.
    void (*onUpdate)(JournalState& state) = nullptr;
};

// Distinct state types for the registry, which keeps one state per type.
class StateA : public JournalState {
    RO3_DECLARE_RTTI
public:
    using JournalState::JournalState;
};
class StateB : public JournalState {
    RO3_DECLARE_RTTI
public:
    using JournalState::JournalState;
};
class StateC : public JournalState {
    RO3_DECLARE_RTTI
public:
    using JournalState::JournalState;
};
// Its record derives from StateB's.
class StateBDerived : public StateB {
    RO3_DECLARE_RTTI
public:
    using StateB::StateB;
};

class JournalMachine : public Ro3::StateMachine {
    RO3_DECLARE_RTTI
public:
    void OnStateEntered(Ro3::StateMachineState* state) override;
    void OnStateLeaving(Ro3::StateMachineState* state) override;
};

// "A" for a state named A, "none" for null.
std::string NameOf(const Ro3::StateMachineState* state);
// The names of the machine's stack from the bottom up, joined without separator.
std::string StackOf(const Ro3::StateMachine& machine);

} // namespace Ro3Test
