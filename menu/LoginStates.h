#pragma once
// The player's account on the server: the login form, the account-data form,
// the network states that log in (with the check of the server-side
// properties every start state makes) and log out, and the page shown after a
// lost connection. The password typed into a form is encrypted at once; only
// the encrypted text is stored in the profile and sent.
#include "modestates/ModeStateHelp.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/PropertyArray.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class Profile;
class ProfileConfig;

namespace Menu {

// The application's profile store, or null.
ProfileConfig* RunningProfileConfig();
// The active profile of the application, or null.
Profile* RunningActiveProfile();

// The base of the start states: asks for the player's server-side properties
// ("getproperty" with an empty name) after the derived state's own commands,
// and hands the answer to the active profile. Server controls of the same
// version that differ from the profile's are applied unless the player
// answered "no" to loading them.
class StatePropertyCheck : public ModeStateNetworkMix {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    // Whether the answer held controls that were applied to the profile.
    bool AppliedControls() const { return mAppliedControls; }
    void OnActivation(StateMachineState* previous) override;

private:
    bool mAppliedControls = false;
};

// The login form ("login" with the inputs "nickname" and "password").
class StateLogin : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    // Nicknames shorter than this never reach the server.
    static constexpr int32_t kMinNicknameLength = 3;

    StateLogin();
    void OnActivation(StateMachineState* previous) override;
    // Returning from a failed login keeps the state the form was entered from.
    void SetPreviousState(RttiObject* state) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual void SetNextStates(StateMachineState* next, StateMachineState* back);
    virtual StateMachineState* GetNextState() const { return mNextState; }
    StateMachineState* GetBackState() const { return mBackState; }

protected:
    virtual void AttemptLogin();

private:
    StateMachineState* mBackState;
    StateMachineState* mNextState;
    // The nickname of the last attempt, shown again when that login is cancelled.
    std::wstring mTriedNickname;
};

// The account-data form: the same "login" dialog, for a player who changes
// the account's login data before the registration form.
class StateEditLogin : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateEditLogin();
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    void SetBackState(StateMachineState* state) { mBackState = state; }
    StateMachineState* GetBackState() const { return mBackState; }

private:
    StateMachineState* mBackState;
};

// Logs in ("login" over a protocol with named values; the game's HTTP
// protocol authorises every batch through its session, so only the property
// check is sent) and applies the result to the profile store.
class StateLoginSend : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    StateLoginSend();
    void OnActivation(StateMachineState* previous) override;
    bool HandleEvent(Event* event) override;
    void Send() override;
    String GetTransferKey() const override { return "transfer_start"; }
    // A failed login offers no retry.
    String GetRetryBoxName() const override { return GetNetworkBoxName(); }
    void Cancel() override;
    void Okay() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;

    virtual void SetRemoveProfileOnCancel(bool flag) { mRemoveProfileOnCancel = flag; }
    // Marks the profile registered and loginOk, drops a default profile 0 and
    // renames the active profile to the id of its nickname.
    virtual void ApplyLogin();
    virtual void Proceed();
    // The terms page when the player still has to accept them, else null.
    virtual StateMachineState* GetTermsState();
    // The physics version the login reports; the game's application knows it.
    virtual int32_t GetPhysicsVersion() const { return -1; }

    bool GetRemoveProfileOnCancel() const { return mRemoveProfileOnCancel; }
    const std::wstring& GetMessage() const { return mMessage; }
    // Whether the server's answer to this request was read as a success.
    bool IsAnswered() const { return mAnswered; }

private:
    std::wstring mMessage;
    bool mRemoveProfileOnCancel;
    bool mAnswered;
};

// Logs out ("logout" over a protocol with named values), then goes to the
// next state; without one the program ends after the ad statistics are sent.
class StateLogoutSend : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    void OnDeactivation(StateMachineState* next) override;
    void OnStatePopped(StateMachineState* popped) override;
    bool ShowWaitBox() override;
    void Send() override;
    String GetTransferKey() const override { return "transfer_logout"; }
    void Retry() override;
    void Cancel() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    void ConnectionClosed() override;
    virtual void LogoutNow();
};

// The message page after the server closed the connection or it broke.
class StateBadConnection : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateBadConnection();
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual void SetNextState(StateMachineState* state) { mNextState = state; }
    virtual void SetDisconnected(bool flag) { mDisconnected = flag; }
    virtual String GetMessageKey() const;
    StateMachineState* GetNextState() const { return mNextState; }

private:
    bool mDisconnected;
    StateMachineState* mNextState;
};

} // namespace Menu
} // namespace Ro3
