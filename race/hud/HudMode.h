#pragma once
// The head-up display of a race: a mode beside the race mode that opens the
// nine HUD dialogs (split cards, race time, focus card, speed, map, jump
// length, online time-out, track position) and the starts-left HUD, decides
// which of them show, fills their read-outs, and follows the focused racer
// through the race events. Everything it shows is about the race mode's
// focused racer and, for comparisons, one opponent (FindOpponent). Its nine
// states (HudStates.h) choose the visible dialogs and write the cards.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "modestates/HudModeBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ro3 {

class Avatar;
class GhostRankInfo;
class Camera;
class FeatureSource;
class GuiDialog;
class HudRadar;
class RaceData;
class RaceMode;

class HudMode : public HudModeBase {
    RO3_DECLARE_RTTI
public:
    // Indexes of the HUD table.
    enum HudIndex : int32_t {
        HUD_SPLIT = 0,
        HUD_SPLIT_SINGLE = 1,
        HUD_TIME = 2,
        HUD_FOCUS = 3,
        HUD_SPEED = 4,
        HUD_MAP = 5,
        HUD_JUMP = 6,
        HUD_ONLINE_TIME = 7,
        HUD_TRACK_POSITION = 8,
        HUD_COUNT = 9,
    };
    // Jump lengths above this many metres are shown, for this long after the
    // last airborne frame that showed one.
    static constexpr int32_t JUMP_SHOWN_ABOVE = 10;
    static constexpr int32_t JUMP_KEPT_MS = 3000;
    // The online read-out counts down from this many seconds left.
    static constexpr int32_t ONLINE_READOUT_SECONDS = 179;

    // Per racer: the last checkpoint passed and the checkpoint announced ahead
    // (-1: none yet), as the race events report them.
    struct RacerMarks {
        int32_t checkpoint = -1;
        int32_t preCheckpoint = -1;
    };

    explicit HudMode(RaceMode* raceMode = nullptr);
    ~HudMode() override;

    // ---- Mode and HudModeBase

    // Takes the application's race mode, registers the base's states, then
    // the seven game states.
    void Initialize() override;
    // The states' updates, a focus change, then the read-outs of the shown HUDs.
    void Update(double frameTime) override;
    // The race events of the racers, then the Mode handling.
    bool HandleEvent(Event* event) override;
    // Opens the HUD table's dialogs (hidden) and Reset(false).
    void OnActivation(StateMachineState* initialState) override;
    void OnDeactivation() override;
    StateMachineState* CreateHudHidden() override;
    StateMachineState* CreateHudRacing() override;
    // The game's own hidden and racing states.
    ModeState* GetHudHidden() override;
    ModeState* GetHudRacing() override;

    // ---- The HUD's own operations

    // Jump length, online deadline, leaders and the starts-left count start
    // over; unless keepVisible every HUD is hidden.
    virtual void Reset(bool keepVisible);
    virtual void GoToStarting();
    virtual void GoToStarted();
    virtual void GoToRacing();
    virtual void GoToFocus();
    virtual void GoToFinished();
    virtual void GoToPreCheckpoint();
    // A negative duration lets the state take its default.
    virtual void GoToCheckpointCount(double duration);
    virtual void GoToCheckpointFreeze(Avatar* opponent, double duration);

    // The focused racer's own record (being written by this run) outside
    // replays and race type 5, else the record the racer replays or receives.
    virtual RaceData* GetRaceDataOf(Avatar* racer);
    // The racer compared with: none with one racer, the other with two, the
    // other of the two leaders once they are fixed, else the racer furthest
    // down the track other than this one (ties: the first in list order).
    virtual Avatar* FindOpponent(Avatar* racer);
    // The racers with the smallest and second smallest final time.
    virtual void ComputeLeaders();
    // Brings the HUD's state in line with a newly followed racer.
    virtual void OnFocusChange(Avatar* previous, Avatar* current);
    virtual int32_t IndexOfRacer(Avatar* racer);
    virtual bool HasSeveralRacers();

    // Visibility: the union of the entries' masks (0 and 1 both the active split card).
    virtual void SetVisibleHuds(const std::vector<int32_t>& indexes);
    // Hides and unhides the dialogs whose bit changes.
    virtual void SetVisibleMask(int32_t mask);
    int32_t GetVisibleMask() const { return mVisibleMask; }
    // The active split card: entry 0 with several racers, else entry 1.
    int32_t GetSplitIndex();
    int32_t GetSplitMask() { return 1 << GetSplitIndex(); }
    // Counts the callers that want the starts-left HUD (never below 0).
    virtual void ShowStartsLeft(bool show);
    int32_t GetStartsLeftCount() const { return mStartsLeftCount; }

    // The starts left of this private tournament (the race's extra value) as
    // the player's profile counts them, the allowed starts when it has no
    // count yet or there is no player's profile.
    virtual int32_t ReadStartsLeft();
    // Writes "starts_left" of the starts-left HUD.
    virtual void SetStartsLeftText(const std::wstring& text);
    virtual void UpdateSpeed(double frameTime);
    virtual void UpdateJump(double frameTime);
    virtual void UpdateOnlineTime(double frameTime);
    virtual void UpdateTrackPosition(double frameTime);
    // The map's markers follow their racers.
    virtual void UpdateRadar(double frameTime);
    // The map, when the map HUD holds a "radar" model element.
    virtual void CreateRadar();
    HudRadar* GetRadar() const { return mRadar.get(); }
    // The feature value (0 to 1) the track-position read-out shows: under
    // the camera when the race shows a free camera, else the one the racer
    // last stored for its own place (a skier's surface); 0 outside the map.
    static float TrackPositionFeature(Camera* activeCamera, const FeatureSource* featureMap, Avatar* racer);

    // The GUI stack's HUD dialog, kept hidden until this mode unhides it; null, logged, when it cannot be opened.
    virtual GuiDialog* OpenHud(const String& name, int32_t animation, int32_t horizontal, int32_t vertical,
                               float margin);
    // Writes a text element of a HUD (HUD_SPLIT: the active split card).
    virtual void SetHudText(int32_t entry, const char* element, const std::wstring& text);
    // Shows a picture in an image element of a HUD.
    virtual void SetHudImage(int32_t entry, const char* element, const String& picture);
    // A row's flag and race-record icon: "playerflag"/"playericon" or
    // "ghostflag"/"ghosticon". The starting state shows the player or ghost
    // icon in place of the record's.
    virtual void WriteRowImages(int32_t entry, bool ghostRow, RaceData* raceData, bool startingIcon = false);
    // The two pictures of the record's achievement badge (the achievement
    // manager's, from the record's skier appearance); empty names without one.
    virtual void GetBadgeImages(RaceData* raceData, String& front, String& back);
    // A row's badge: "player_achievement_front"/"_back" or the ghost's; a
    // row without a badge shows none, not the last racer's.
    virtual void WriteBadgeImages(int32_t entry, bool ghostRow, RaceData* raceData);
    // The flag picture of the record's edition ("flagsource" of the
    // edition's configuration); "flag_world" when it has none.
    static String EditionFlagOf(RaceData* raceData);
    // The flag picture of an edition by name; "flag_world" without one.
    static String EditionFlag(const String& edition);
    // The starting card's flag of a ranking row: its edition's, or this
    // program's edition ("edition" on the command line) for a row without one.
    static String RankRowFlag(GhostRankInfo* row);
    // Colours an element of a HUD with a GUI colour by name.
    virtual void SetHudColour(int32_t entry, const char* element, const char* colour);
    // Shows or hides a HUD's dialog itself, apart from the mask (the jump and online read-outs).
    virtual void SetHudShown(int32_t entry, bool shown);
    // Whether the HUD's dialog shows: its mask bit and its own visibility.
    bool IsHudShown(int32_t entry) const;
    GuiDialog* GetHud(int32_t entry) const;

    RaceMode* GetRaceMode() const { return mRaceMode; }
    void SetRaceMode(RaceMode* raceMode) { mRaceMode = raceMode; }
    Avatar* GetFocusedRacer() const;
    RacerMarks& MarksOf(Avatar* racer) { return mMarks[racer]; }
    int32_t GetJumpLength() const { return mJumpLength; }
    int32_t GetOnlineDeadline() const { return mOnlineDeadline; }
    bool AreLeadersFixed() const { return mLeadersFixed; }
    Avatar* GetLeader() const { return mLeader; }
    Avatar* GetRunnerUp() const { return mRunnerUp; }

    // ---- Rules of the read-outs

    // Whole km/h of a speed value (thousandths of a metre per second), capped
    // softly again: v e^-((v/200)^10), so 100 reads 99, 150 141 and 200 73.
    static int32_t SoftCapSpeed(int32_t speedValue);
    // The dialog an entry opens; hardcore races open the "_hidden" form of the
    // racer's read-outs and no map (empty name).
    static String GetHudName(int32_t entry, bool hardcore);
    // A racer's race time in milliseconds (its physics steps of 10 ms).
    static int32_t RaceTimeMs(Avatar* racer);
    // Whether the racer is still stepped by physics (a skier that is not a
    // recorded replay); other racers only play back a recorded run.
    static bool IsSimulating(Avatar* racer);
    // The racer's nick from its record's player information; empty without.
    static std::wstring NickOf(RaceData* raceData);
    // The opponent row's name: its nick, or "Ghost" when it is the focused
    // racer's own nick (the player racing a recording of an earlier run of
    // theirs), so that the two rows are told apart.
    std::wstring OpponentRowName(const std::wstring& own, const std::wstring& opponent);
    // The localised text of the key (the key itself without a text).
    std::wstring LocalText(const char* key);

private:
    void ApplyShown(int32_t entry);

    RaceMode* mRaceMode;
    int32_t mJumpShownAt;
    int32_t mJumpLength;
    int32_t mOnlineDeadline;
    bool mLeadersFixed;
    Avatar* mLeader;
    Avatar* mRunnerUp;
    Avatar* mLastFocused;
    std::array<GuiDialog*, HUD_COUNT> mHuds;
    std::array<bool, HUD_COUNT> mDialogShown;
    int32_t mVisibleMask;
    GuiDialog* mStartsLeftHud;
    int32_t mStartsLeftCount;
    int32_t mLastStartsLeft;
    std::unordered_map<Avatar*, RacerMarks> mMarks;
    std::unique_ptr<HudRadar> mRadar;
};

} // namespace Ro3
