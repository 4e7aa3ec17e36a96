#pragma once
// The race mode the race starters make: the game's race mode (RaceMode) with
// what the game adds around it. Its start refuses a track the application
// configuration does not know, keeps the start value and the private
// tournament's options, and makes the weather's particle resource after the
// track resource the race mode makes, so the loading mode loads both behind
// the loading screen. It takes the skier resource the game loaded with its
// global resources. Once loaded it shows the track from behind the start
// until a race camera exists: the start menu waits for Return, which starts
// the race (a training race goes straight to its starting state); Escape asks
// the game to go back to the menu.
//
// The online race's own part: the player's racer (made by the live starting
// state, followed by the cameras and the HUD), the player's nine control keys
// polled every frame (0-4 steer the player's skier, 2 also pushes off in the
// start house, 5 next camera, 6 shows or hides the other racers, 7 skip back,
// 8 restart), the live race states (game/live/), the race's extra value (the
// tournament of a tournament race, the private tournament of kind 8), the TV
// broadcast id and the blocks of the player's key events sent to the server.
#include "core/objects/Ptr.h"
#include "profile/store/Controls.h"
#include "race/cameras/GameCameras.h"
#include "race/live/LiveBroadcastFollower.h"
#include "race/live/LiveBroadcastPoll.h"
#include "race/live/LiveFriendList.h"
#include "race/mode/RaceMode.h"
#include "race/resources/RaceSun.h"
#include "skier/frame/SkierSnowSystems.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class Avatar;
class Controls;
class GuiDialog;
class RaceData;
class Skier;
class KeyEvent;
struct KeyEventFields;
class LiveRunStatistics;
class ParticleResource;
class PerspectiveCamera;
class SplineCamera;
class TransitionCameraQV;

class RaceLiveMode : public RaceMode, public SkierSnowSystems, public LiveFriendList, public LiveBroadcastFollower {
    RO3_DECLARE_RTTI
public:
    // The engine's code of the key the mode answers.
    static constexpr int32_t kKeyEscape = 16;

    // Controls of the player's key assignment.
    static constexpr int32_t kControlCount = 9;
    static constexpr int32_t kControlStart = 2;
    static constexpr int32_t kControlCamera = 5;
    static constexpr int32_t kControlOthers = 6;
    static constexpr int32_t kControlSkipBack = 7;
    static constexpr int32_t kControlRestart = 8;
    // The word that, typed before the start or after the end, makes the
    // player's skier celebrate.
    static constexpr const char* kHiddenWord = "snowflakedash";

    RaceLiveMode();
    // Takes the scene out of the renderer and the resources out of the manager.
    ~RaceLiveMode() override;

    // The race mode's start for a configured track, then the particle resource;
    // false for an unknown track.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue) override;

    // The race mode's scene, then its sky box, a sun, the weather particles
    // and a camera behind the start, bound to the renderer.
    void SetupScene() override;
    // The race mode's cameras, then the start menu.
    void Start() override;
    void Update(double frameTime) override;
    // The track's scene through the active race camera (the one behind the
    // start while there is none), then the race mode's drawing.
    void Draw() override;
    // Return in the start menu starts the race; Escape asks for the menu.
    // Released letters before the start or after the end go to the hidden
    // word; the developer's and the TV watcher's keys (HandleSpecialKey).
    bool HandleEvent(Event* event) override;
    // The developer's keys: the player's skier sees each key event first; F5
    // beams the skier on, Shift+F4 logs the race scene's tree, Shift+F2
    // switches skinning of unseen models on or off. In TV mode F2 and F3
    // switch the GUI system's two TV display switches. In either mode 'Q'
    // shows or hides the mouse cursor. Whether the key did something.
    virtual bool HandleSpecialKey(Event* event, int32_t key, int32_t character, bool shift);
    // The menu closes this mode, so the game opens it after the frame: the
    // race states that ask for it are still running.
    void OpenMainMenu() override;
    // Every start of a run, from the start menu's "race" or a restart, is logged.
    void StartRace() override;
    void OnActivation(StateMachineState* initialState) override;
    // In TV mode both TV display switches go off with the race.
    void OnDeactivation() override;
    // The race mode's states, then the friend search of the start menu and
    // the private tournament's ranking.
    void Initialize() override;

    // ---- The live race states and the player's racer

    StateMachineState* CreateStateStartMenu() override;
    ModeState* GetStateStartMenu() override;
    virtual StateMachineState* CreateStateFriend();
    virtual ModeState* GetStateFriend();
    StateMachineState* CreateStateStarting() override;
    StateMachineState* CreateStateRacing() override;
    StateMachineState* CreateStatePaused() override;
    StateMachineState* CreateStateResume() override;
    StateMachineState* CreateStateFinished() override;
    ModeState* GetStateFinished() override;
    StateMachineState* CreateStateSaveRace() override;
    ModeState* GetStateSaveRace() override;
    StateMachineState* CreateStateGhostStartMenu() override;
    ModeState* GetStateGhostStartMenu() override;
    StateMachineState* CreateStateGhostVideoMenu() override;
    ModeState* GetStateGhostVideoMenu() override;
    StateMachineState* CreateStateGhostReplay() override;
    ModeState* GetStateGhostReplay() override;
    StateMachineState* CreateStateReplay() override;
    ModeState* GetStateReplay() override;
    StateMachineState* CreateStateSendGame() override;
    StateMachineState* CreateStateNewGame() override;
    StateMachineState* CreateStateDisqualified() override;
    ModeState* GetStateStarting() override;
    ModeState* GetStateRacing() override;
    ModeState* GetStatePaused() override;
    ModeState* GetStateResume() override;
    ModeState* GetStateSendGame() override;
    ModeState* GetStateNewGame() override;
    ModeState* GetStateDisqualified() override;
    int32_t GetRaceExtra() override { return mRaceExtra; }
    // Init sets it from the start value; also for a race set up without a track.
    void SetRaceExtra(int32_t value) { mRaceExtra = value; }
    // A run (as text) the started race shows as a replay from its start
    // menu; a run the race cannot take is logged and the start menu stays.
    void SetRunToWatch(const String& run) { mRunToWatch = run; }
    const String& GetRunToWatch() const { return mRunToWatch; }
    // To the private tournament's ranking.
    virtual void ChangeToFinishPt();
    virtual StateMachineState* CreateStateFinishPt();
    virtual ModeState* GetStateFinishPt();
    // The statistics the player's run goes to the server with: the timings of
    // the run's frames (kept since the racing state began), the player's own
    // record as text and its final time.
    virtual void GetRunStatistics(LiveRunStatistics& statistics);
    // One race of the player's into the ad manager's player statistics. A
    // tournament run and a friend match (whose match id the server keeps
    // as a tournament id) count under the race extra, every other race
    // under no tournament.
    void AddStatistics(RaceData* record);
    // The player's racer is forgotten with the others.
    void RemoveAvatars() override;
    // The player's own record; none without a player's racer.
    RaceDataBase* GetLiveRaceData() override;
    // The broadcast starts anew with the run.
    void StartPhysics() override;

    // The player's skier (RaceMode::CreatePlayerSkier with the race's server
    // game as credit), which becomes the player's racer; null when no track
    // is loaded.
    virtual Avatar* CreatePlayerAvatar(Object* playerInfo, Object* appearance, int32_t bestFinishTimeBefore);
    // An avatar made elsewhere becomes the player's racer and joins the racers.
    virtual void SetPlayerAvatar(Avatar* avatar);
    Avatar* GetPlayerAvatar() const { return mPlayerAvatar; }
    // Reads the nine controls: a change of 0-4 goes to the player's skier
    // (pressed and released). The camera, the others, the skip back and the
    // restart (5-8) act on their keys' press events instead (ActOnRaceKey).
    // Whether any control changed; false without a player's racer.
    virtual bool PollControls();
    // A key pressed during the run: the camera, the others, the skip back or
    // the restart acts once on its key's press, however short or long the
    // key is held. Whether the key was one of them.
    bool ActOnRaceKey(const KeyEventFields& key, StateMachineState* top);
    // The other racers shown again, while the player's run goes on.
    virtual void ShowOthers();
    // The camera key's action: the next race camera, unless Shift or Control
    // is held or the race is hardcore.
    virtual void NextCameraByKey();
    // Every control counts as released.
    virtual void ClearControls();
    bool IsControlDown(int32_t control) const;
    // The key id of a control (device times 256 plus key), -1 when unknown.
    int32_t GetControlKey(int32_t control) const;
    Controls* GetControls() const { return mControls.Get(); }
    // The key assignment polled (Init takes the active profile's).
    void SetControls(Controls* controls) { mControls = controls; }
    virtual void SetRestartKeyEnabled(bool enabled) { mRestartKeyEnabled = enabled; }
    bool IsRestartKeyEnabled() const { return mRestartKeyEnabled; }
    // A released key's character on the way to the hidden word: letters in
    // either case advance it, a wrong letter starts over, anything else resets.
    // Whether the word is complete with this key.
    virtual bool CheckHiddenWord(int32_t character);
    // The message of the completed word ("message_easteregg") in the
    // "easteregg_monolog" HUD; nothing when the text is missing or empty.
    virtual void ShowHiddenWordMessage();
    GuiDialog* GetHiddenWordHud() const { return mHiddenWordHud; }
    // Every change of state first closes the hidden word's message.
    void ChangeState(StateMachineState* state) override;
    int32_t GetHiddenWordPosition() const { return mHiddenWordPosition; }
    // Whether the racer runs: its physics started and its record still racing.
    static bool IsAvatarRunning(Avatar* avatar);

    // ---- Skip back (training races)

    // The snapshot a skip back returns to: the newest of count snapshots, or
    // the one before it when the newest was taken 10 physics frames or less
    // before the current frame; -1 when there is none to return to.
    static int32_t ChooseSkipBackSnapshot(int32_t count, int32_t newestFrame, int32_t currentFrame);
    // Rewinds the racers to an earlier snapshot of the player's skier: the
    // keys recorded after it are cut (a rewind marker where some were), one
    // single step follows, and the countdown leads back into the run (at once
    // for a skier that lies fallen).
    virtual void SkipBack();
    // Every running racer back to its snapshot of that index; a racer lying
    // fallen is first put back on the course.
    virtual void RestoreSnapshot(int32_t index);
    // RestoreSnapshot with the player's run held as the recorded race while
    // the racers are restored: a copy of record (none: of the player's own
    // race) goes into that slot, the restore writes the snapshot's flag and
    // finish values into it and seeks its key events, and it then becomes the
    // player's own race again.
    void RestoreSnapshotOfRecord(int32_t index, RaceData* record);
    // After a rewind: no trail, spray or racing line runs on from where the
    // racers were, and the HUD shows the run afresh.
    void ResetAfterRewind();
    // The HUD starts over (leaders, jump, marks) on its racing display.
    void ResetHudForRacing();
    // The skiers of the racers still running, each once.
    std::vector<Skier*> GetRunningSkiers();
    // The skiers back to their snapshot of that index (a fallen one first put
    // back on the course), then the camera choice.
    void RestoreSkiers(const std::vector<Skier*>& skiers, int32_t index);

    // ---- The TV broadcast of the player's run

    virtual void SetBroadcastId(int64_t id) { mBroadcastId = id; }
    // The calendar time in whole seconds times 1000.
    virtual void NewBroadcastId();
    virtual int64_t GetBroadcastId() const { return mBroadcastId; }
    // The player's key events of the physics frames not yet broadcast, as a
    // key event stream's text; first frame and count are set even when no
    // frame is new (false, empty text).
    virtual bool GetNextBroadcastData(String& text, int32_t& firstFrame, int32_t& frameCount);
    int32_t GetLastBroadcastFrame() const { return mLastBroadcastFrame; }

    // ---- The start menu's friend list

    // A friend list of a server answer, an added and a removed friend go to
    // the online start menu (nothing while the mode has none).
    virtual void SetStartMenuFriends(const std::wstring& list);
    void AddStartMenuFriend(GhostRankInfo* row) override;
    void RemoveStartMenuFriend(const std::wstring& nick) override;

    // ---- The TV editor's followed broadcasts

    std::vector<LiveBroadcastPoll::Followed>& GetFollowedBroadcasts() override { return mFollowedBroadcasts; }
    // A broadcast client follows the broadcast: the entry joins the followed
    // ones and a live record of its player (the broadcast's nick, nothing
    // received yet) joins the ghosts. Refused without the broadcast client
    // option, for a user already followed, a broadcast without nick, on
    // another track or weather, or beyond the most followed at a time.
    bool FollowBroadcast(const LiveBroadcastPoll::Followed& entry) override;
    // A live record of a followed player races in every race of a broadcast
    // client; other records as the race type allows.
    bool HasCompatibleRaceType(RaceDataBase* raceData) override;
    // The record a racer replays for the followed broadcast of that user id
    // (the racer's player carries the broadcast's nick); null when none.
    virtual RaceData* FindRaceDataByPlayerId(int32_t userId);
    // The same for the followed broadcast of that user and time stamp: the
    // blocks of another broadcast of the same player (an earlier run the
    // server still holds) belong to no racer of this replay.
    virtual RaceData* FindRaceDataByBroadcast(int32_t userId, int64_t userTimestamp);

    virtual void SetStartValue(int32_t value) { mStartValue = value; }
    virtual int32_t GetStartValue() const { return mStartValue; }

    // The fixed ski settings of a private tournament.
    struct SkiSettings {
        int32_t carve = 0;
        int32_t grip = 0;
        int32_t speed = 0;
        bool locked = false;
    };
    // A private tournament's options: its flag makes the race a hardcore one
    // and its number limits the starts, which the HUD, the start menu and the
    // start state read back as the race's hardcore flag and allowed starts.
    virtual void SetOptionFlag(int32_t flag) { SetHardcore(flag != 0 ? 1 : 0); }
    virtual void SetOptionNumber(int32_t number) { SetAllowedStarts(number); }
    // Locks the race's ski settings to these values.
    virtual void SetSkiSettings(int32_t carve, int32_t grip, int32_t speed);
    int32_t GetOptionFlag() const { return IsHardcore(); }
    int32_t GetOptionNumber() const { return GetAllowedStarts(); }
    const SkiSettings& GetSkiSettings() const { return mSkiSettings; }

    ParticleResource* GetParticleResource() const;
    // The weather particles' two snow systems, where the skis throw their
    // snow; installed for the skiers while the scene stands.
    ParticleSystem* GetSnowSystem(int32_t kind) override;
    PerspectiveCamera* GetCamera() const;
    // The camera the scene is drawn through: the active race camera, else the
    // one behind the start (behind the followed racer once there is one).
    Camera* GetDrawCamera();
    // The game's camera set (third-person and first-person in the race; TV,
    // third-person, first-person, orbit and free in a replay).
    void InitCameras() override;
    // The active race camera as the camera set chooses it (the TV camera for
    // a crashed racer); before the followed racer starts, the start cameras;
    // the transition from the start house while it runs; the camera behind
    // the start while the race has no cameras of its own or shows its default
    // free camera.
    Camera* GetActiveCamera() override;
    // Whether SetupScene found a loaded track scene.
    bool IsSceneReady() const { return mSceneReady; }

    // ---- The start cameras

    // The view of the start house from down the course, at the start
    // distance of the course: back metres away from the start and height
    // metres above it, looking up the course at the skier and tilted down by
    // rotate degrees; upright. False for a course without a direction there.
    static bool ComputeStartHouseFrame(const SegmentedCurvef& course, float startDistance, float rotate,
                                       float height, float back, Vector3f& location, Vector3f& right, Vector3f& up,
                                       Vector3f& direction);
    // The start cameras of the track: the fly-over along the track's "start"
    // curve (none without one), the start-house view (the track's
    // "starthousecam" values) and the transition from it to the race's
    // camera behind the skier.
    virtual void InitStartCameras();
    // The transition from the start house to the race camera starts at the
    // race clock (the run has begun).
    virtual void StartTransitionCamera();
    // The fly-over starts again from its beginning; a race seen only through
    // the skier's eyes takes the "firstperson" camera outside replays.
    void RestoreCameraChoice() override;
    SplineCamera* GetStartSplineCamera() const;
    PerspectiveCamera* GetStartHouseCamera() const;
    TransitionCameraQV* GetTransitionCamera() const;

private:
    void ReleaseScene();
    void CloseHiddenWordHud();
    // The racers' level of detail by the camera, and the body of the racer
    // the first-person camera looks out of left out.
    void SetRacersCamera(Camera* camera);
    // The camera behind the start moves behind the followed racer, looking
    // down the course, while the race has no cameras of its own.
    void FollowFocusAvatar();
    void ReleaseResources();

    int32_t mStartValue;
    SkiSettings mSkiSettings;
    Ptr<ParticleResource> mParticles;
    Ptr<PerspectiveCamera> mCamera;
    GameCameras mGameCameras;
    RaceSun mSun;
    bool mSceneReady;
    bool mSkyBoxBound;

    Avatar* mPlayerAvatar;
    int32_t mLastBroadcastFrame;
    int32_t mHiddenWordPosition;
    GuiDialog* mHiddenWordHud;
    int32_t mRaceExtra;
    String mRunToWatch;
    Ptr<Controls> mControls;
    bool mControlStates[kControlCount];
    bool mRestartKeyEnabled;
    int64_t mBroadcastId;
    std::vector<LiveBroadcastPoll::Followed> mFollowedBroadcasts;
    Ptr<SplineCamera> mStartSplineCamera;
    Ptr<PerspectiveCamera> mStartHouseCamera;
    Ptr<TransitionCameraQV> mTransitionCamera;
};

} // namespace Ro3
