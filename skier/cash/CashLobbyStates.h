#pragma once
// The cash mode's states outside the race: the base every non-race cash
// state shares, logging in, the start menu (ski settings, lobby, help),
// asking for a game and confirming the opponent, fetching a finished match
// for its replay, logging out, and the box a broken connection leads to.
// Each sends its commands through the mode's cash protocol with itself as
// owner and reads the reply from the response event.
#include "modestates/ModeStateBase.h"
#include "net/protocol/NetworkStateLink.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CashCommand;
class CashMode;
class CashProtocol;
class GuiElement;
class ProtocolCommand;

// What the cash states share: the mode and its protocol, the boxes, the
// answers of the cash session handed to the protocol, pushes consumed.
// The keyboard's Return (engine key 17) pressed.
bool CashIsReturnKey(Event* event);

class CashModeState : public ModeStateBase, public NetworkStateLink {
    RO3_DECLARE_RTTI
public:
    bool HandleEvent(Event* event) override;
    // A request that was never answered (the transfer gave up, the answer was
    // malformed, the session refused) is a broken connection.
    void EndWait() override {}
    void ShowNetworkError(ProtocolCommand* command) override;
    void SetMessageText(const std::wstring&) override {}
    // Whether the mode polls the server while this state is on top.
    virtual bool PollsServer() const { return false; }

    CashMode* GetCashMode() const;
    CashProtocol* GetCashProtocol() const;

protected:
    // The reply of one of this state's commands.
    virtual void OnReply(CashCommand* command);
    // The connection broke: the default shows the retry box.
    virtual void OnConnectionLost();
    // Queues the command (taken) and flushes with this state as owner.
    void Send(CashCommand* command);
    // The box with its message token given a string key or a server text.
    void ShowBox(const char* box, const char* messageKey);
    void ShowBoxText(const char* box, const std::wstring& text);
    // The server's text, or the generic network error when it is empty.
    void ShowServerError(const std::wstring& message);
    // The link of the pressed button's dialog's "url" element becomes the
    // exit link and the program ends; a link that is not well-formed http or
    // https is logged and ignored.
    void OpenLinkAndQuit(GuiElement* element, const char* reason);
    static void OpenLinkTextAndQuit(const std::wstring& link, const char* reason);
};

class StateCashLogin : public CashModeState {
    RO3_DECLARE_RTTI
public:
    // The host the activation dialog names for the operator's account page.
    static constexpr const wchar_t* kAccountHost = L"account.ro3ski.example.net";
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    void SendLogin();

protected:
    void OnReply(CashCommand* command) override;
};

class StateCashStartMenu : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;
    // Return asks for a race, as the page's "race" button does.
    bool HandleEvent(Event* event) override;
    bool PollsServer() const override { return true; }

    void ShowPage(int32_t page);
    void RedrawLobby();
    void ShowMatch(int32_t row);
    int32_t GetPage() const { return mPage; }

protected:
    // The lobby's poll broke: the bad-connection state takes over with its
    // box, and brings the lobby back once the server answers again.
    void OnConnectionLost() override;

private:
    void ShowSkiValues();
    void SetElementText(const char* id, const std::wstring& text);
    void SetButtonDisabled(const char* id, bool disabled);
    void SelectButton(const String& id);

    GuiDialog* mPageDialog = nullptr;
    int32_t mPage = 1;
    int32_t mCarve = 0;
    int32_t mGrip = 0;
    int32_t mSpeed = 0;
};

class StateCashAcquireGame : public CashModeState {
    RO3_DECLARE_RTTI
public:
    enum Step : int32_t {
        STEP_ACQUIRE_SENT = 1,
        STEP_WAITING = 2,
        STEP_OFFER = 3,
        STEP_CONFIRM_SENT = 4,
        STEP_RETRY_OFFER = 6,
        STEP_MESSAGE = 7,
        STEP_NETWORK_ERROR = 8,
    };
    void OnActivation(StateMachineState* previous) override;
    // The game-available push of this acquire; Return takes a shown offer.
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    bool PollsServer() const override { return true; }
    int32_t GetStep() const { return mStep; }
    const std::wstring& GetAlternative() const { return mAlternative; }

protected:
    void OnReply(CashCommand* command) override;
    void OnConnectionLost() override;

private:
    void SendAcquire();

    int32_t mStep = 0;
    std::wstring mAlternative;
};

class StateCashGetReplay : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    const String& GetData0() const { return mData0; }
    const String& GetData1() const { return mData1; }

protected:
    void OnReply(CashCommand* command) override;

private:
    String mData0;
    String mData1;
};

class StateCashLogout : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

protected:
    void OnReply(CashCommand* command) override;
};

class StateCashBadConnection : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;
    bool PollsServer() const override { return true; }
    // A box already shown with the same message stays as it is: the polls
    // that keep failing do not open it anew under the player's keys.
    void ShowConnectionBox(bool closed, const char* messageKey);
    bool IsFromRace() const { return mFromRace; }

protected:
    void OnConnectionLost() override;
    void OnReply(CashCommand* command) override;

private:
    StateMachineState* mPrevious = nullptr;
    bool mFromRace = false;
    bool mWasPaused = false;
    bool mBackOnline = false;
    String mShownMessage;
};

} // namespace Ro3
