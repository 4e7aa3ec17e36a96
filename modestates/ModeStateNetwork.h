#pragma once
// The base of every state that sends one batch of server commands and waits
// for the answer. Activation opens the wait box and sends: the derived state
// queues its commands with AddCommand in Send and runs this Send, which
// flushes them as one batch on the application's protocol. Answers come back
// as events; a failed command or transfer opens the error box (retry, cancel,
// okay), and a batch answered without error moves on to the next state. A
// request not answered within its time limit is given up: the retry box
// offers to send it again or to cancel.
// ModeStateNetworkStack pops itself when done; ModeStateNetworkMix goes to its
// next (or cancel) state when one is set and pops itself otherwise.
#include "modestates/ModeStateBase.h"
#include "net/protocol/NetworkStateLink.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class Protocol;
class ProtocolCommand;
class StateMachine;

class ModeStateNetwork : public ModeStateBase, public NetworkStateLink {
    RO3_DECLARE_RTTI
public:
    // How long a request may wait for its answer before the player is asked;
    // the transfer's own retries against a silent server take minutes.
    static constexpr double kAnswerTimeLimitSeconds = 30.0;
    // The most one frame adds to the wait: a long stall of the program (a
    // load) is not the server's silence, and its answer may be waiting.
    static constexpr double kMostCountedFrameSeconds = 0.5;

    ModeStateNetwork();

    // Clears the move count and the error flag, activates the base, then shows
    // the wait box and sends when it says so. Derived states set their next
    // and cancel states and their parameters before calling this.
    void OnActivation(StateMachineState* previous) override;
    // Next and cancel states last one activation: both are cleared here.
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    // Counts the wait for a request's answer against its time limit.
    void Update(double frameTime) override;
    // "cancel", "retry" and "okay" of the network boxes.
    void OnGuiEvent(GuiElement* element) override;

    // A null argument keeps the current value.
    virtual void SetNextStates(StateMachineState* next, StateMachineState* cancel);
    // The protocol calls it before it hands out a batch's answers: the wait box closes.
    virtual void OnServerAnswer();
    // Opens the error box for the failed command, or for the whole request when null.
    void ShowNetworkError(ProtocolCommand* command) override;
    // The message of the box in use; the text comes from the server, so it is
    // shown as it stands, except an error code word the string table explains.
    void SetMessageText(const std::wstring& text) override;
    void EndWait() override { OnServerAnswer(); }
    // A derived state that shows errors itself answers true.
    virtual bool IsErrorShown() const { return mErrorShown; }
    virtual StateMachineState* GetNextState() const { return mNextState; }
    virtual StateMachineState* GetCancelState() const { return mCancelState; }
    // Opens the wait box; whether to send now (always here).
    virtual bool ShowWaitBox();
    // Closes the box in use when this state opened it; false when it did not.
    virtual bool CloseNetworkBox();
    virtual void Send();
    // The command's owner becomes this state and the protocol queues it.
    virtual void AddCommand(ProtocolCommand* command);
    // The string key of the wait box's message; empty sets no message.
    virtual String GetTransferKey() const { return String(); }
    virtual String GetNetworkBoxName() const { return "networkbox"; }
    virtual String GetRetryBoxName() const { return "networkbox_retry"; }
    virtual void Retry();
    virtual void Cancel();
    virtual void Okay();
    virtual void OnCommandResponse(ProtocolCommand* command);
    // The derived state reads the command's results here.
    virtual void ResponseOkay(ProtocolCommand* command);
    virtual void ResponseDone();
    virtual void OnConnectionOpened();
    virtual void ConnectionClosed();
    virtual bool BadConnection();
    virtual void ResetConnection();
    virtual void SetFinishOnDone(bool flag) { mFinishOnDone = flag; }
    // Seconds a sent request may wait for its answer; 0 or less waits as long
    // as the transfer does.
    virtual double GetAnswerTimeLimit() const { return kAnswerTimeLimitSeconds; }
    // The time limit passed: the transfer is dropped and the retry box asks
    // whether to send again.
    virtual void OnAnswerTimeLimit();

    int32_t GetMovesDone() const { return mMovesDone; }
    // Whether a sent request still waits for its answer, and for how long.
    bool IsAnswerPending() const { return mAnswerPending; }
    double GetAnswerWait() const { return mAnswerWait; }
    // Whether the box shown is the one of a request given up at its time limit.
    bool IsTimedOut() const { return mTimedOut; }
    const String& GetBoxName() const { return mBoxName; }
    bool GetFinishOnDone() const { return mFinishOnDone; }

protected:
    // The application's protocol, or null.
    static Protocol* GetProtocol();
    StateMachine* GetOwnerMachine() const;
    // Ends the program and has the updater started with the program's own
    // arguments, for a client whose version the server refused; when no
    // updater can start, the network box says so and the program goes on.
    void StartUpdater();
    void OpenNetworkBox();
    void SetErrorShown(bool flag) { mErrorShown = flag; }

private:
    StateMachineState* mCancelState;
    StateMachineState* mNextState;
    int32_t mMovesDone;
    String mBoxName;
    bool mErrorShown;
    bool mFinishOnDone;
    bool mAnswerPending;
    bool mTimedOut;
    double mAnswerWait;
};

class ModeStateNetworkStack : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    void Cancel() override;
    void Okay() override;
    void ResponseDone() override;
};

class ModeStateNetworkMix : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    void Cancel() override;
    void Okay() override;
    void ResponseDone() override;
};

// The command line that starts the updater with the arguments of the program's
// command line (its first token, the program's path, replaced by the updater's).
String BuildUpdaterCommandLine(const std::string& updaterPath, const String& programCommandLine);

} // namespace Ro3
