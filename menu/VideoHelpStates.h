#pragma once
// The video section's way in (a notice for a player who is not logged in, then
// the start state that fetches the video tournaments), the help pages, and the
// achievements page with the two fetches before it: the achievement
// configuration (asked once per program run) and a player's achievements
// (asked again after ten minutes or for another nickname).
#include "core/objects/Ptr.h"
#include "menu/LoginStates.h"
#include "menu/MenuStates.h"
#include "net/records/AchievementLists.h"
#include "net/records/GhostTournamentInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

// "videonotice" for a player who is not logged in: "signup", "stayoffline"
// (the next state) or "back". A logged-in player goes straight on.
class StateVideoNotice : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateVideoNotice();
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual MenuModeBase* GetMode() const;
    virtual void SetNextStates(StateMachineState* next, StateMachineState* back);

private:
    StateMachineState* mNextState;
    StateMachineState* mBackState;
};

// "startvideomode" when logged in (no wait box); either way the race type
// becomes 5 (video) and the track selection follows.
class StateStartVideo : public StatePropertyCheck {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    // Shows nothing: only whether the protocol is logged in, so that nothing
    // is sent otherwise.
    bool ShowWaitBox() override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ResponseDone() override;
    virtual const Array<Ptr<GhostTournamentInfo>>& GetVideoEntries() const { return mEntries; }

private:
    Array<Ptr<GhostTournamentInfo>> mEntries{0, 1};
};

// The help pages ("helpmenu"): chapter buttons "chap0", "chap1", ... while
// they exist, up to three section buttons "sub0" to "sub2" for the texts
// "help_chap<c>_sub<s>", and the text "message".
class StateHelp : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // The section buttons a chapter page has.
    static constexpr int32_t kSectionButtons = 3;

    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual MenuModeBase* GetMode() const;
    virtual void ShowChapter(int32_t chapter, int32_t section);

    int32_t GetChapterCount() const { return mChapterCount; }
    int32_t GetSectionCount() const { return mSectionCount; }
    int32_t GetChapter() const { return mChapter; }
    int32_t GetSection() const { return mSection; }

private:
    int32_t mChapterCount = 0;
    int32_t mSectionCount = 0;
    int32_t mChapter = 0;
    int32_t mSection = -1;
};

// The achievements page ("achievements"); "back" to the play menu.
class StateAchievements : public StateProfile {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual int32_t GetProfileType() const { return 1; }
};

// "getachievementconfig" unless the configuration is already there (pushed;
// pops when done).
class StateGetAchievementConfig : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
};

// "getachievements" for a nickname (pushed; pops when done). An answer for
// another nickname is ignored.
class StateGetAchievements : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    virtual MenuModeBase* GetMode() const;
    virtual const AchievementPairList& GetFirstList() const { return mFirst; }
    virtual const TournamentAchievementList& GetSecondList() const { return mSecond; }
    virtual const AchievementRecordList& GetThirdList() const { return mThird; }
    virtual void SetNickname(const std::wstring& name) { mNickname = name; }
    const std::wstring& GetNickname() const { return mNickname; }

private:
    AchievementPairList mFirst;
    TournamentAchievementList mSecond;
    AchievementRecordList mThird;
    std::wstring mNickname;
};

// The achievement configuration of this run, empty until fetched.
const AchievementConfigList& GetAchievementConfig();
bool IsAchievementConfigMissing();
// True for another nickname than the last fetch's (remembered now) or when
// kAchievementRefreshSeconds of application time passed since the last send.
bool NeedsAchievementRefresh();
constexpr double kAchievementRefreshSeconds = 600.0;
// Forgets the configuration and the last fetch (a new program run).
void ResetAchievementMemory();

} // namespace Menu
} // namespace Ro3
