#pragma once
// The states of the common mode: popups that close by themselves, the help
// box, sending a chat message and showing a received one, sending the
// achievements, and a friend-match invitation with its accept and refuse
// requests.
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateNetwork.h"
#include "net/protocol/CreatedMatch.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Ro3 {

class CommonModeBase;
class GuiText;
class ProtocolCommand;


class StatePopup : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    static constexpr double kPopupSeconds = 5.0;
    struct ShownPopup {
        GuiDialog* dialog;
        double age;
    };

    StatePopup();
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    // "refuse" on an invitation popup refuses that inviter's queued invitation.
    void OnGuiEvent(GuiElement* element) override;

    virtual void SetPending(const std::wstring& header, const std::wstring& line1, const std::wstring& line2);
    virtual void SetPendingImage(const String& image) { mPendingImage = image; }
    virtual void SetDialogName(const String& name) { mDialogName = name; }
    virtual bool HasPending() const;
    // Opens the popup dialog with the pending texts (shown as they stand), then clears them.
    virtual void ShowPending();
    virtual void CloseAllPopups();

    const std::list<ShownPopup>& GetShownPopups() const { return mShown; }
    const String& GetDialogName() const { return mDialogName; }

private:
    std::wstring mHeader;
    std::wstring mLine1;
    std::wstring mLine2;
    String mPendingImage;
    String mDialogName;
    std::list<ShownPopup> mShown;
};

class StateHelpBox : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // Marks the help box of the name as seen in the active profile.
    virtual void SetStateName(const String& name);
    const String& GetStateName() const { return mStateName; }
    bool GetEnable() const { return mEnable; }
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

private:
    String mStateName;
    bool mEnable = true;
};

class StateSendMessage : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    virtual void SetReceiver(const std::wstring& receiver) { mReceiver = receiver; }
    virtual void SetMessage(const std::wstring& message) { mMessage = message; }
    void Send() override;
    // The receiver's echo of the message (type 0 or 2) ends the wait.
    bool HandleEvent(Event* event) override;
    // The race's disconnect button reads "cancel" here.
    bool ShowWaitBox() override;
    // Pops without cancelling the transfer.
    void Cancel() override;

    const std::wstring& GetReceiver() const { return mReceiver; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    std::wstring mReceiver;
    std::wstring mMessage;
};

class StateMessageReceived : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    virtual void SetSender(const std::wstring& sender) { mSender = sender; }
    virtual void SetMessage(const std::wstring& message) { mMessage = message; }
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    const std::wstring& GetSender() const { return mSender; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    std::wstring mSender;
    std::wstring mMessage;
};

class StateSendAchievements : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
};

namespace Common {

class StateAcceptMatchInvitation : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    virtual void SetInviter(const std::wstring& inviter) { mInviter = inviter; }
    virtual void SetInventoryItemId(int32_t id) { mInventoryItemId = id; }
    virtual void SetInvitationType(int32_t type) { mType = type; }
    void Send() override;

    const std::wstring& GetInviter() const { return mInviter; }
    int32_t GetInventoryItemId() const { return mInventoryItemId; }
    int32_t GetInvitationType() const { return mType; }

private:
    std::wstring mInviter;
    int32_t mInventoryItemId = -1;
    int32_t mType = 0;
};

class StateRefuseMatchInvitation : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    virtual void SetInviter(const std::wstring& inviter) { mInviter = inviter; }
    virtual void SetInvitationType(int32_t type) { mType = type; }
    void Send() override;

    const std::wstring& GetInviter() const { return mInviter; }
    int32_t GetInvitationType() const { return mType; }

private:
    std::wstring mInviter;
    int32_t mType = 0;
};

class StateFriendMatchInvitation : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    static constexpr double kDefaultCountdown = 120.0;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    void OnStatePopped(StateMachineState* popped) override;

    virtual void SetInviter(const std::wstring& inviter) { mInviter = inviter; }
    virtual void SetRaceMode(int32_t raceMode) { mRaceMode = raceMode; }
    virtual void SetTrackId(int32_t trackId) { mTrackId = trackId; }
    // Unequal lengths empty all lists (logged); the inviter's own entry is dropped.
    virtual void SetPlayerInfo(const std::vector<std::wstring>& players, const std::vector<int32_t>& states);
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual const std::wstring& GetInviter() const { return mInviter; }
    virtual void ShowPlayers();
    virtual void StartMatch();
    // By name, the three lists together.
    virtual void SortPlayers();
    virtual void SwapPlayers(int32_t index);
    virtual int32_t GetChatState(const std::wstring& nick);

    int32_t GetRaceMode() const { return mRaceMode; }
    int32_t GetTrackId() const { return mTrackId; }
    int32_t GetTournamentId() const { return mTournamentId; }
    const std::vector<std::wstring>& GetPlayers() const { return mPlayers; }
    const std::vector<int32_t>& GetPlayerStates() const { return mPlayerStates; }
    const std::vector<int32_t>& GetChatStates() const { return mChatStates; }
    bool IsCounting() const { return mCounting; }
    bool IsAccepted() const { return mAccepted; }
    double GetCountdown() const { return mCountdown; }
    int32_t GetRowCount() const { return mRowCount; }

private:
    CommonModeBase* GetCommonMode() const;
    GuiText* GetCountdownElement() const;
    // The invitation can no longer be taken: the text of the key, the buttons off.
    void EndInvitation(const char* textKey);
    int32_t FindPlayer(const std::wstring& nick) const;
    void RemovePlayer(int32_t index);

    std::wstring mInviter;
    int32_t mRaceMode = 0;
    int32_t mTrackId = 0;
    // The match the last create push started, when it could be read.
    CreatedMatch mCreatedMatch;
    bool mHasCreatedMatch = false;
    int32_t mTournamentId = 0;
    std::vector<std::wstring> mPlayers;
    std::vector<int32_t> mPlayerStates;
    std::vector<int32_t> mChatStates;
    bool mCounting = false;
    bool mAccepted = false;
    double mCountdown = kDefaultCountdown;
    int32_t mRowCount = 0;
};

} // namespace Common
} // namespace Ro3
