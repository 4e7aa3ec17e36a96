#pragma once
// The race mode of the money races: one track, weather and race type (cash),
// what the cash server last reported (balance, the three offered stakes, the
// player's top times, the recent matches), one acquire attempt at a time and
// the running race (opponent record, deadline, skiers, polled keys). It owns
// the twelve cash states and a cash protocol: the game's HTTP protocol sending
// through the cash session (path "/cash/server"), polled while idle so that
// pushed updates and offered games reach the mode.
#include "core/objects/Ptr.h"
#include "net/records/CashPushEvents.h"
#include "race/cameras/GameCameras.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "race/resources/RaceSun.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Avatar;
class CashProtocol;
class Controls;
class GuiDialog;

class CashMode : public RaceMode {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kTrackId = 18;
    static constexpr int32_t kWeatherId = 3;
    static constexpr int32_t kRaceType = 6;
    static constexpr int32_t kControlCount = 9;
    // Seconds between two polls of an idle cash connection.
    static constexpr double kPollSeconds = 2.0;

    CashMode();
    ~CashMode() override;

    // The race mode, then the twelve states in their order.
    void Initialize() override;
    // The race mode's update with at most 0.1 s; an idle connection is polled.
    void Update(double frameTime) override;
    // Update pushes replace the server data; developer keys go to the skier.
    bool HandleEvent(Event* event) override;
    // The view, then the login.
    void Start() override;
    // The race mode's scene, lit by a sun and bound to the renderer, so that
    // the course and the skiers are drawn as in every other race.
    void SetupScene() override;
    // The game's race cameras (behind the skier, through its eyes; the TV
    // camera in a replay), which follow the focus racer.
    void InitCameras() override;
    Camera* GetActiveCamera() override;
    // Whether SetupScene bound a loaded track scene to the renderer.
    bool IsSceneBound() const { return mSceneBound; }
    void ChangeToStartMenu() override;
    void ChangeToStarting() override;
    void ChangeToPaused() override;
    void ChangeToFinished() override;
    void RemoveAvatars() override;

    // The cash race: track 18, weather 3 (sun), race type 6 with the active
    // profile's key bindings; false when the track cannot be set up.
    bool StartDefaultRace();
    // The track the cash race runs (18 unless the option "cashtrackid" names
    // a configured one: the demo content has one track).
    static int32_t GetCashTrackId();
    // Drops the opponent record; keeps the new one only when it belongs to
    // this track and race type. False whenever a record was given.
    bool SetOpponentRaceData(RaceData* record);
    void AddRaceToStatistics(RaceData* record);
    virtual Avatar* CreateCashPlayerSkier(Object* playerInfo, Object* appearance, int32_t bestTimeBefore);
    // kind 0 closes both overlays, 4 shows only the stake, others both.
    virtual void SetOverlays(int32_t kind);
    // The player's key changes of actions 0-4 go to the skier (and its
    // record); whether any of the nine changed. False without a skier.
    virtual bool PollKeys();
    virtual void ClearKeyFlags();
    // "-:--.---" for 0 or less, else the race time text with that many digits.
    static std::wstring FormatTimeOrDash(int32_t milliseconds, int32_t digits);
    // Whether a match in that server state has both runs in or judged
    // (neither "open" nor "racing"): a run of it without a time gave up.
    static bool IsMatchRaced(const std::wstring& state);
    // The text a run that gave up shows in place of its time.
    static std::wstring GaveUpText();
    // The string table's text of the key, or the fallback without one.
    static std::wstring LocalText(const char* key, const wchar_t* fallback);
    // Applies a balance update (the cash mode's own handling of the push);
    // logs what the lobby then shows of the balance and the newest match.
    void ApplyUpdate(const CashPushEventUpdate& update);

    CashProtocol* GetCashProtocol() const { return mProtocol.get(); }
    // Replaces the protocol (taken): a harness that answers for the server.
    void SetCashProtocol(CashProtocol* protocol);
    // An avatar made elsewhere becomes the player's skier and joins the racers.
    void SetPlayerSkier(Avatar* avatar);
    const std::vector<CashUpdateInfo>& GetMatches() const { return mMatches; }
    const std::wstring& GetAnte(int32_t index) const;
    const std::wstring& GetBalanceText() const { return mBalanceText; }
    const std::wstring& GetTopTimeText() const { return mTopTimeText; }
    int32_t GetTopTime() const { return mTopTime; }
    const std::wstring& GetChallengerText() const { return mChallengerText; }
    const std::wstring& GetSelectedMatchId() const { return mSelectedMatchId; }
    void SetSelectedMatchId(const std::wstring& id) { mSelectedMatchId = id; }
    const std::wstring& GetSelectedAnte() const { return mSelectedAnte; }
    void SetSelectedAnte(const std::wstring& ante) { mSelectedAnte = ante; }
    const String& GetDepositLink() const { return mDepositLink; }
    void SetDepositLink(const String& link) { mDepositLink = link; }
    int32_t GetAcquireMode() const { return mAcquireMode; }
    void SetAcquireMode(int32_t mode) { mAcquireMode = mode; }
    int32_t GetAcquireCounter() const { return mAcquireCounter; }
    void SetAcquireCounter(int32_t counter) { mAcquireCounter = counter; }
    int32_t GetDeadline() const { return mDeadline; }
    void SetDeadline(int32_t deadline) { mDeadline = deadline; }
    int32_t GetRaceHash() const { return mRaceHash; }
    void SetRaceHash(int32_t hash) { mRaceHash = hash; }
    RaceData* GetOpponentRecord() const { return mOpponentRecord.Get(); }
    Avatar* GetPlayerSkier() const { return mPlayerSkier; }
    Avatar* GetOpponentSkier() const { return mOpponentSkier; }
    void SetOpponentSkier(Avatar* skier)
    {
        mOpponentSkier = skier;
        mReportedOpponentTime = 0;
    }
    // The opponent's time as the server lists his run once it is in (0 while
    // it is not): his record here holds the run fetched before the race.
    void SetReportedOpponentTime(int32_t time) { mReportedOpponentTime = time; }
    int32_t GetReportedFinalTime(Avatar* racer) const override;
    GuiDialog* GetOnlineOverlay() const { return mOnlineOverlay; }
    GuiDialog* GetAnteOverlay() const { return mAnteOverlay; }
    bool GetKeyFlag(int32_t action) const { return action >= 0 && action < kControlCount && mKeyFlags[action]; }
    void SetControls(Controls* controls);
    // The lobby redraws at its next update.
    bool TakeLobbyRefresh();
    // Whether the lobby should be redrawn, without taking the mark.
    bool IsLobbyRefreshPending() const { return mLobbyRefresh; }
    // The application time in seconds (0 without an application).
    static double GetNow();

protected:
    virtual void CreateCashStates();

private:
    // Takes the scene out of the renderer.
    void ReleaseScene();
    // The levels of detail of the scene and of the racers' models choose by
    // the camera the race is drawn through (without one they show nothing).
    void SetLodCameras(Camera* camera);

    GameCameras mGameCameras;
    RaceSun mSun;
    bool mSceneBound = false;
    Camera* mSceneLodCamera = nullptr;
    std::vector<CashUpdateInfo> mMatches;
    std::vector<std::wstring> mAntes;
    std::wstring mBalanceText;
    std::wstring mTopTimeText;
    int32_t mTopTime;
    std::wstring mChallengerText;
    std::wstring mSelectedMatchId;
    std::wstring mSelectedAnte;
    String mDepositLink;
    int32_t mAcquireMode;
    int32_t mAcquireCounter;
    int32_t mDeadline;
    int32_t mRaceHash;
    Ptr<RaceData> mOpponentRecord;
    Avatar* mPlayerSkier;
    Avatar* mOpponentSkier;
    int32_t mReportedOpponentTime = 0;
    GuiDialog* mOnlineOverlay;
    GuiDialog* mAnteOverlay;
    Ptr<Controls> mControls;
    bool mKeyFlags[kControlCount];
    bool mLobbyRefresh;
    double mPollClock;
    std::unique_ptr<CashProtocol> mProtocol;
};

} // namespace Ro3
