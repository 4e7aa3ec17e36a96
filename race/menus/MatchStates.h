#pragma once
// The states of an online match that talk to the server: ready, refuse,
// surrender, leave and send the match, one command each; and the box that
// reports a lost connection. Their wait box's cancel button reads as a
// disconnect button, and cancelling ends in the bad-connection box.
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateNetwork.h"

namespace Ro3 {

class RaceModeBase;

// What the five match senders share: no wait-box message, the cancel button
// named "disconnect", one command made by CreateCommand.
#define RO3_MATCH_SENDER_COMMON                                                                            \
public:                                                                                                    \
    bool ShowWaitBox() override;                                                                           \
    void Send() override;                                                                                  \
    virtual RaceModeBase* GetMode() const;                                                                 \
    virtual ProtocolCommand* CreateCommand();

class StateReadyMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
    RO3_MATCH_SENDER_COMMON
    void Cancel() override;
    virtual String GetMatchSettings() const { return String(); }
};

class StateRefuseMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
    RO3_MATCH_SENDER_COMMON
    void Cancel() override;
};

class StateLeaveMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
    RO3_MATCH_SENDER_COMMON
    void Cancel() override;
};

// Waits with its box until the match-finished push event ends the match.
class StateSurrenderMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
    RO3_MATCH_SENDER_COMMON
    void OnServerAnswer() override {}
    void ResponseDone() override {}
    void Cancel() override;
    void Okay() override;
    virtual String GetGameEventData() const;
};

// Waits with its box until the match-finished push event ends the match.
class StateSendMatch : public ModeStateNetwork {
    RO3_DECLARE_RTTI
    RO3_MATCH_SENDER_COMMON
    void OnServerAnswer() override {}
    void ResponseDone() override {}
    void Cancel() override;
    void Okay() override;
    virtual String GetMatchData() const { return String(); }
    virtual String GetGameEventData() const { return String(); }
};

#undef RO3_MATCH_SENDER_COMMON

class StateBadConnection : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateBadConnection();

    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    // The state "okay" leads to; without one it leads to the main menu.
    virtual void SetNextState(StateMachineState* state) { mNextState = state; }
    // The string key of the box's message.
    virtual void SetMessage(const String& key) { mMessage = key; }

    StateMachineState* GetNextState() const { return mNextState; }
    const String& GetMessage() const { return mMessage; }

private:
    StateMachineState* mNextState;
    String mMessage;
};

} // namespace Ro3
