#pragma once
// The cash mode's states from the start of a money race to its result, and
// the replay of a finished match: the start house (the race starts with the
// player's start key; the deadline runs), the race with its deadline, the
// pause, sending the run, the result pages and the replay of both records.
// A race state left for the bad-connection box, or entered back from it,
// keeps the race where it was.
#include "net/records/CashPushEvents.h"
#include "race/states/StateRaceRacing.h"
#include "race/states/StateRaceReplay.h"
#include "race/states/StateStarting.h"
#include "skier/cash/CashLobbyStates.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class Avatar;
class CashCmdFinishedRace;
class CashMode;

class StateCashStarting : public StateStarting {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    int32_t GetStartKey() const { return mStartKey; }

protected:
    // The player's skier and the opponent's from the mode's record.
    void CreateRacers() override;
    // Only the start key starts a cash race.
    void StartRace() override {}
    void OnEscape() override;

private:
    CashMode* GetCashMode() const;
    int32_t mStartKey = -1;
};

class StateCashRacing : public StateRaceRacing {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void Update(double frameTime) override;
    int32_t GetLastCheckpointTime() const { return mLastCheckpointTime; }

private:
    CashMode* GetCashMode() const;
    int32_t mLastCheckpointTime = 0;
};

class StateCashPaused : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

private:
    void ResumeRace();
    bool mFromRacing = false;
};

class StateCashFinishedRace : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnGuiEvent(GuiElement* element) override;
    const std::vector<std::wstring>& GetMessages() const { return mMessages; }
    // Whether the sent run reached the finish (the "finished" flag sent).
    bool WasSentFinished() const { return mSentFinished; }
    int32_t GetSentTime() const { return mSentTime; }

protected:
    void OnReply(CashCommand* command) override;
    void OnConnectionLost() override;

private:
    void SendRun();
    std::vector<std::wstring> mMessages;
    String mRecordText;
    bool mSentFinished = false;
    int32_t mSentTime = 0;
    int32_t mSentCrashes = 0;
};

class StateCashFinished : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    void NextPage();
    int32_t GetPage() const { return mPage; }
    int32_t GetPageCount() const { return mPageCount; }
    // The player's and the opponent's time as the ranking reads them: the
    // time at the last checkpoint when every checkpoint was reached, else 0.
    // A result row's time: the time, or "gave up" for the player's own run
    // without one and for an opponent's record that ended unfinished.
    static std::wstring ResultTimeText(Avatar* racer, int32_t time, bool own);
    static int32_t RankingTime(Avatar* avatar, int32_t checkpoints, bool recorded);

    // One row of the result box: place ("1", "2" or none), name, time text.
    struct ResultRow {
        std::wstring rank;
        std::wstring name;
        std::wstring time;
    };
    // What the result knows of the race: the player's run, the opponent (his
    // name, the time his run took, whether that run is in or known to have
    // ended) and the match's state as the server last listed it.
    struct ResultFacts {
        std::wstring ownName;
        int32_t ownTime = 0;
        bool hasOpponent = false;
        std::wstring opponentName;
        int32_t opponentTime = 0;
        bool opponentKnown = false;
        bool opponentGaveUp = false;
    };
    // The two rows: ranked by the runs both sent once the opponent's is
    // known; until then the player's row and the opponent's without time,
    // neither with a place (the run fetched before the race is not the run
    // he sent, and the server keeps that back until one's own is in).
    static void RankRows(const ResultFacts& facts, ResultRow rows[2]);
    // The server's newest listed match when it is this race's: it holds the
    // time the player sent (or none for a run sent without a finish).
    static const CashUpdateInfo* FindRaceMatch(const std::vector<CashUpdateInfo>& matches, int32_t sentTime,
                                               bool sentFinished);
    // Whether the match's state is a verdict (not "open", "racing" or "checking").
    static bool IsMatchJudged(const std::wstring& state);
    // What a judged match did to the player's money, as the result box says
    // it: the string key (its fallback text) and the amount its "[amount]"
    // stands for (the profit without its sign).
    struct Verdict {
        const char* key;
        const wchar_t* fallback;
        std::wstring amount;
    };
    static Verdict JudgedVerdict(const CashUpdateInfo& match);
    // The result box's message: markup whose marker stands for a value shown
    // as it stands (empty markup: the box's plain title). Until the match is
    // judged the server's last word on the run with where the match stands,
    // then the verdict.
    struct BoxMessage {
        std::wstring markup;
        std::wstring marker;
        std::wstring value;
    };
    static BoxMessage ResultMessage(const CashUpdateInfo* match, const std::vector<std::wstring>& messages);
    // Asks the server for news while the result waits for the other's run and the verdict.
    bool PollsServer() const override { return true; }

private:
    void ShowPage();
    // What the newest listed match says, to show the page again when it changes.
    std::wstring MatchSignature() const;
    std::wstring mShownMatch;
    int32_t mSentTime = 0;
    bool mSentFinished = false;
    double mTimer = 0.0;
    std::vector<std::wstring> mMessages;
    int32_t mPage = 0;
    int32_t mPageCount = 0;
};

class StateCashReplay : public StateRaceReplay {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

private:
    CashMode* GetCashMode() const;
    GuiDialog* mReplayDialog = nullptr;
};

} // namespace Ro3
