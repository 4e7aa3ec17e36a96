#pragma once
// The online race kinds of the menu: the qualifying start, the tournament
// challenge, the private tournaments (their list, the fetch of one and the
// selection page) and the quick tournament against live opponents with its
// tournament page. The start and fetch states ask the server on top of the
// property check, so every start also refreshes the player's properties and
// login state.
#include "core/objects/Ptr.h"
#include "menu/LoginStates.h"
#include "modestates/ModeStateHelp.h"
#include "net/records/GhostTournamentInfo.h"
#include "net/records/PrivateTournamentInfo.h"
#include "net/records/TournamentInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class MenuModeBase;
class QelPushEvent;

namespace Menu {

// The start states' shared done handling: the login counts as good exactly
// when no error box was shown, and the profile store is saved.
void RefreshLoginState(bool failed);

// "startqualifyingmode": the server's message in "ad_messagebox", whose
// "okay" leads to the track selection.
class StateStartQualifying : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    void OnGuiEvent(GuiElement* element) override;
    String GetTransferKey() const override { return "transfer_start"; }
};

// "starttournamentmode": the running tournament's box ("ad_messagebox" when
// the player may race now, whose "okay" starts the race; "ad_networkbox"
// otherwise, with the start and stop dates when it has not started).
class StateStartTournament : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    StateStartTournament();
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ShowNetworkError(ProtocolCommand* command) override;
    void Okay() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    String GetTransferKey() const override { return "transfer_start"; }
    virtual void ShowTournamentInfo();

    int32_t GetTrackIndex() const { return mTrackIndex; }
    int32_t GetWeather() const { return mWeather; }
    int32_t GetStartValue() const { return mStartValue; }
    const std::wstring& GetMessage() const { return mMessage; }
    GhostTournamentInfo* GetTournamentInfo() const { return mInfo.Get(); }

private:
    int32_t mTrackIndex;
    int32_t mWeather;
    int32_t mStartValue;
    Ptr<GhostTournamentInfo> mInfo;
    std::wstring mMessage;
    String mUnused;
};

// "getactivept": the player's private tournaments, then their selection page.
class StateStartPt : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ShowNetworkError(ProtocolCommand* command) override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    String GetTransferKey() const override { return "transfer_start"; }
    virtual const std::vector<PrivateTournamentInfo>& GetTournaments() const { return mTournaments; }

private:
    std::vector<PrivateTournamentInfo> mTournaments;
};

// "getprivatetournament" for the application's private tournament (pushed by
// the private tournament's main menu, which reads GetTournament when it pops).
class StateGetPt : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    String GetTransferKey() const override { return "transfer_start"; }
    virtual const PrivateTournamentInfo& GetTournament() const { return mTournament; }

private:
    PrivateTournamentInfo mTournament;
};

// The private tournaments the start state fetched ("ptselection"; its
// "message" shows only while the list is empty). "race<n>" starts tournament
// n, clamped into the list; the game supplies the start.
class StatePtSelection : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual MenuModeBase* GetMode() const;
    virtual void ShowMessage();
    virtual void StartPt(const PrivateTournamentInfo& tournament);

    const std::vector<PrivateTournamentInfo>& GetTournamentList() const { return mTournaments; }

protected:
    std::vector<PrivateTournamentInfo> mTournaments;
};

// The index a "race<n>" user id selects in a list of count entries: below 0
// is 0, past the end the last; -1 for an empty list.
int32_t ClampListIndex(const String& userId, int32_t count);

// "selectquicktournament" with the tracks that have an active tournament;
// the answer's class and track lead to the tournament page.
class StateSelectQuickTournament : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    StateSelectQuickTournament();
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    virtual MenuModeBase* GetMode() const;
    virtual void SetBackState(StateMachineState* state) { mBackState = state; }
    virtual int32_t GetClass() const { return mClass; }
    virtual int32_t GetTrackId() const { return mTrackId; }

private:
    StateMachineState* mBackState;
    int32_t mTrackId;
    int32_t mClass;
};

// The numeric ids of the configured tracks whose "hasActiveTournament" is
// missing or above 0, in configuration order, joined by ",".
String BuildActiveTournamentTrackList();

// The quick tournament's page ("tournament"): the interval buttons
// ("interval0" to "interval2"), "play" waits for a match (the acquire state),
// and a created match is raced at once under its id, as a friend match is.
class StateTournament : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    StateTournament();
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnStatePopped(StateMachineState* popped) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual MenuModeBase* GetMode() const;
    virtual void SetBackState(StateMachineState* state) { mBackState = state; }
    virtual StateMachineState* GetBackState() const { return mBackState; }
    virtual void GotoRaceMode();
    // Waits for a match (the acquire state) in the page's Cup.
    virtual void GoToAcquire();
    // Intervals 0 to 2 show their limits from the tournament info; every
    // interval shows the player's strength.
    virtual void SelectInterval(int32_t type);
    virtual void ShowLimits(const TournamentInfo::Limits& limits);
    virtual void ShowMyStrength();

    Object* GetStartedMatch() const { return mStartedMatch.Get(); }
    int32_t GetInterval() const { return mInterval; }
    TournamentInfo* GetTournamentInfo() const { return mTournamentInfo.Get(); }

private:
    StateMachineState* mBackState;
    Ptr<TournamentInfo> mTournamentInfo;
    Ptr<Object> mStartedMatch;
    int32_t mInterval;
};

} // namespace Menu
} // namespace Ro3
