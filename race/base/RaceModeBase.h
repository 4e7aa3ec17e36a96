#pragma once
// The base of every race mode (the game's race mode and, through it, the
// online, TV, benchmark and cash modes): what every race has whatever its scene
// and physics. The race type and its race-data type, the track and weather
// selection, the 25 race states (for each a factory, an accessor and an
// operation that changes or pushes to it), the decision whether a new race needs
// a new server game, the HUD mode, the ghost race records, the cameras, replay
// speed, and the text form of race records. Operations the game's race mode
// fills in are hooks here that log an "overwrite" text and answer a neutral value.
#include "app/modes/Mode.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "net/records/GhostRankInfo.h"
#include "race/capture/Capture.h"
#include "race/records/RaceDataBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace Ro3 {

class Camera;
class Event;
class RaceMatchRecord;
class GuiStackAccess;
class ModeState;
class StateMachineState;

// The race states in slot order.
#define RO3_RACE_STATES(X)                                                                                 \
    X(Lobby)                                                                                               \
    X(StartMenu)                                                                                           \
    X(VideoMenu)                                                                                           \
    X(Ready)                                                                                               \
    X(Starting)                                                                                            \
    X(Racing)                                                                                              \
    X(Paused)                                                                                              \
    X(Resume)                                                                                              \
    X(Finished)                                                                                            \
    X(Replay)                                                                                              \
    X(GetGhost)                                                                                            \
    X(SendGame)                                                                                            \
    X(NewGame)                                                                                             \
    X(Disqualified)                                                                                        \
    X(GhostStartMenu)                                                                                      \
    X(GhostVideoMenu)                                                                                      \
    X(GhostReplay)                                                                                         \
    X(SaveRace)                                                                                            \
    X(ReadyMatch)                                                                                          \
    X(RefuseMatch)                                                                                         \
    X(SurrenderMatch)                                                                                      \
    X(LeaveMatch)                                                                                          \
    X(SendMatch)                                                                                           \
    X(BadConnection)                                                                                       \
    X(SetProperty)

class RaceModeBase : public Mode {
    RO3_DECLARE_RTTI
public:
    // Ghost types a get-ghost state fetches are the race-data types.
    static constexpr int32_t MIN_SERVER_GAME_SECONDS = 660;

    RaceModeBase();
    ~RaceModeBase() override;

    // ---- Mode

    // The Mode part, then every state factory's state registered, then the
    // speed table and the cameras.
    void Initialize() override;
    // The Mode drawing; while recording the HUD and the capture stack follow.
    void Draw() override;
    // A released key of the keyboard in developer mode: F1 (without shift or
    // control) pauses or resumes and is used up; a digit picks a camera of the
    // current list ("1" the first), "0" the default free camera. Everything
    // else goes to the Mode handling.
    bool HandleEvent(Event* event) override;
    void OnDeactivation() override;
    // A state's help box, when the state is a help state that the active
    // profile has not switched off and that has a help text.
    void ShowStateHelp(StateMachineState* state) override;
    // Changes to the start menu.
    void Start() override;

    // ---- Race types

    // Whether a ghost record's data type fits the race type; null false.
    virtual bool HasCompatibleRaceType(RaceDataBase* raceData);

    // ---- States: factories, accessors, changes, pushes

#define RO3_DECLARE_STATE_FACTORY(Name) virtual StateMachineState* CreateState##Name();
    RO3_RACE_STATES(RO3_DECLARE_STATE_FACTORY)
#undef RO3_DECLARE_STATE_FACTORY
    // The state the factory of that role made and Initialize registered, so a
    // mode whose factory makes a derived state (with a type record of its
    // own) finds it here too; before Initialize, or for a role whose factory
    // made nothing, the registered state of the role's own type. Null when
    // neither is a mode state.
#define RO3_DECLARE_STATE_ACCESSOR(Name) virtual ModeState* GetState##Name();
    RO3_RACE_STATES(RO3_DECLARE_STATE_ACCESSOR)
#undef RO3_DECLARE_STATE_ACCESSOR

    virtual void ChangeToStartMenu();
    virtual void ChangeToVideoMenu();
    virtual void ChangeToReady();
    virtual void ChangeToStarting();
    virtual void ChangeToRacing();
    virtual void ChangeToPaused();
    virtual void ChangeToResume();
    virtual void ChangeToFinished(Object* result);
    virtual void ChangeToFinished();
    virtual void ChangeToReplay(int32_t replayIndex);
    virtual void ChangeToGetGhost(StateMachineState* next, StateMachineState* cancel, int32_t ghostType);
    virtual void ChangeToSendGame();
    virtual void ChangeToSendMatch();
    virtual void ChangeToNewGame();
    virtual void ChangeToDisqualified();
    virtual void ChangeToLobby();
    // The box with the message key; "okay" leads to the next state, or
    // without one to the main menu.
    virtual void ChangeToBadConnection(const String& messageKey, StateMachineState* next);

    virtual void PushGetGhost(Object* commands);
    virtual void PushGetGhost(int32_t ghostType);
    virtual void PushReadyMatch();
    virtual void PushRefuseMatch();
    virtual void PushSurrenderMatch();
    virtual void PushLeaveMatch();
    virtual void PushGhostStartMenu();
    virtual void PushGhostVideoMenu();
    virtual void PushGhostReplay();
    // The save form for the run in its text form.
    virtual void PushSaveRace(const String& raceText);
    virtual void PushSetProperty(const String& name, const String& value);

    // ---- Other operations

    virtual void EmptyHook();
    virtual void Pause();
    virtual void Resume();
    virtual void OnLeaveToMenu();
    // Asks the application for the main menu, which it opens after the frame
    // (the menu closes the race mode); callers do nothing after it.
    virtual void OpenMainMenu();
    // The online match of the race; null outside one.
    virtual RaceMatchRecord* GetMatchRecord() const;
    virtual void SetMatchRecord(RaceMatchRecord* record);
    virtual bool IsPaused() const;
    virtual bool IsReplay() const;
    // A racing state is registered and the top state's type derives from it.
    virtual bool IsRacingStateOnTop();
    // Stores the race type and resets the server game; true.
    virtual bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t extra);
    // Ranking rows: an empty row and ghost 0's; then the replay of ghost 0.
    virtual void WatchFirstGhost();
    virtual void ContinueRacing();
    // OnRestart, OnLeaveRun, PrepareRestartGhosts, StartRace.
    virtual void RestartRace();
    virtual void OnRestart();
    virtual void OnLeaveRun();
    virtual bool IsOnlineRace() const;
    virtual bool IsOfflineRace() const;
    virtual bool IsTrainingRace();
    virtual bool IsRaceType1();
    virtual bool IsRaceType2();
    virtual bool IsRaceType8();
    virtual bool IsRaceType3Or4();
    virtual bool IsRaceType5();
    virtual void SetOnlineRace(bool online);
    // The configured name of GetTrackId; empty when unknown.
    virtual String GetTrackName();
    // The configured id of the profile's selected track; -1 when unknown.
    virtual int32_t GetTrackId();
    virtual int32_t GetWeatherId();
    // The cached race type, read once from the profile while negative.
    virtual int32_t GetRaceType();
    virtual int32_t GetRaceExtra();
    // Into the profile and the cache.
    virtual void SetRaceType(int32_t raceType);
    virtual void SetReplay(bool replay);
    // The HUD mode; the engine has none.
    virtual Mode* CreateHudMode();
    virtual void ShowHud();
    virtual void ReleaseHud();
    virtual Mode* GetHudMode() const;
    virtual void OpenHudMode();
    virtual void CloseHudMode();
    // Race records as text, under GetRaceDataVersion.
    virtual Ptr<RaceDataBase> DeserializeRaceData(const String& text);
    virtual bool SerializeRaceData(Ptr<RaceDataBase> raceData, String& text);
    virtual int32_t GetRaceDataVersion();

    // Ghost race records. A record joins the list only when it belongs to this
    // track and weather and, outside race type 5 and replays, its data type
    // fits the race type; a refused one is logged and answers false.
    virtual bool AddRaceData(RaceDataBase* raceData);
    // An index from 0 to the count; at the count the record is appended.
    virtual bool InsertRaceData(int32_t index, RaceDataBase* raceData);
    virtual bool RemoveRaceDataAt(int32_t index);
    // False when the record is not in the list.
    virtual bool RemoveRaceData(RaceDataBase* raceData);
    virtual bool ClearRaceData();
    // Only into an empty list: the record each avatar replays, the followed
    // avatar's skipped when asked.
    virtual void FillRaceDataFromAvatars(bool skipCameraAvatar);
    virtual int32_t GetRaceDataCount() const;
    // Null outside the list.
    virtual RaceDataBase* GetRaceData(int32_t index) const;
    virtual RaceDataBase* GetOwnRaceData() const;
    // A valid and compatible record replaces the own record; anything else
    // clears it and answers false.
    virtual bool SetOwnRaceData(RaceDataBase* raceData);
    virtual void PrepareRestartGhosts();
    // One replaying avatar per record (hidden from the second on when the
    // profile hides ghosts); the list is empty afterwards.
    virtual bool CreateGhostAvatars(bool hide);
    // The profile's "ghost"/"show" setting; the game's profile holds it.
    virtual bool IsGhostShown();

    // Hooks of the game's race mode.
    virtual void RemoveAvatars();
    virtual bool IsCameraAvatar(int32_t index);
    virtual bool IsRaceDataValid(Ptr<RaceDataBase> raceData);
    virtual RaceDataBase* GetLiveRaceData();
    virtual RaceDataBase* GetAvatarReplayRaceData(int32_t index);
    virtual int32_t GetAvatarQuantity();
    virtual bool IsPlayerAvatarData(Ptr<RaceDataBase> raceData);
    virtual bool CreateGhostAvatar(Ptr<RaceDataBase> raceData, bool flag);

    // Recording and replay speed.
    virtual void SetRecordingAllowed(bool allowed);
    virtual bool IsRecordingAllowed() const;
    virtual bool IsRecording() const;
    // Only while allowed and not recording: shows "race_record" on the capture
    // stack, hides the HUD's regular drawing, and resumes a suspended
    // recorder or makes one (Capture::Create) at the profile's video size.
    // False when nothing started or the new recorder could not initialise
    // (logged; it is kept until StopRecording all the same).
    virtual bool StartRecording();
    // What a new recorder is made with: with the "hqvideo" option the frame
    // buffer's size, bit rate 6000 and the quality flag; else the profile's
    // video size and bit rate, the screen's size and 6000 (stored in the
    // profile) when the profile's width is below 1 or wider than the screen.
    virtual Capture::Settings GetRecordingSettings();
    // Finishes and deletes the recorder; true when it left a recording for
    // the player, false without a recorder or when its file failed.
    virtual bool StopRecording();
    // Keeps the recorder, so that StartRecording goes on in the same file.
    virtual void SuspendRecording();
    virtual bool HasRecorder() const;
    // The recorder while one exists (suspended or recording), else null.
    Capture* GetRecorder() const { return mRecorder; }
    // The speed label of the replayer: "1x" ... "8x" from index 0 on, "\u00bdx"
    // and "\u00bcx" below.
    static std::wstring FormatSpeedLabel(int32_t index, float factor);
    // The help-text suffix of a race type: "_Training", "_Qualifying",
    // "_Tournament", "_PrivateTournament"; null for other types (no help).
    static const char* GetHelpSuffix(int32_t raceType);
    // Speeds 1, 0.5, 0.25 and 0.125; index 0.
    virtual void InitSpeedTable();
    // Kept only from GetMinSpeedIndex (-2) to GetMaxSpeedIndex (3).
    virtual void SetSpeedIndex(int32_t index);
    virtual int32_t GetSpeedIndex() const;
    // 0.5 and 0.25 for -1 and -2; 1, 2, 4 and 8 for 0 to 3.
    virtual float GetSpeedFactor() const;
    virtual int32_t GetMaxSpeedIndex() const;
    virtual int32_t GetMinSpeedIndex() const;

    // The server game granted for the next race.
    virtual void SetServerGame(int32_t gameId, double seconds);
    virtual int32_t GetServerGameId() const;
    virtual double GetServerGameTimeLeft() const;
    virtual double GetServerGameExpiry() const;
    virtual bool HasServerGameTime() const;
    virtual int32_t GetMinServerGameTime() const;
    // The latest whole second the server game may still be used: the expiry
    // truncated, or, when that comes sooner, the application time truncated
    // plus GetMinServerGameTime. Times beyond the int range (an expiry of the
    // lowest double, or the largest double of seconds away) saturate to it.
    virtual int32_t GetServerGameDeadline() const;
    // Whole seconds of a time, saturated to the int range; NaN gives the lowest.
    static int32_t ToWholeSeconds(double seconds);

    // Training races.
    virtual bool LoadTrainingRace();
    // Stores the player's run of a training race when it beats the stored run
    // of this track and weather (see IsBetterTrainingRun).
    virtual bool SaveTrainingRace();
    // The content's trainer run shows the localized "dialog_trainer" as its
    // racer and the current edition.
    virtual void MarkTrainerGhost(RaceDataBase* raceData);
    // Whether a run replaces the stored one: more checkpoints, nothing stored,
    // or as many checkpoints with the last one passed earlier.
    static bool IsBetterTrainingRun(const RaceDataBase* stored, const RaceDataBase* run);
    // The profile's stored training run of the track and weather as record
    // text; false when there is none. The game's profile keeps them.
    virtual bool ReadTrainingRaceText(const String& trackName, int32_t weatherId, String& text);
    virtual bool StoreTrainingRaceText(const String& trackName, int32_t weatherId, const String& text);

    // 0 for race type 0, 1 for 2, 2 for 3 and 4, 3 for 8, else -1.
    virtual int32_t GetRaceTypeIndex(int32_t raceType);
    virtual bool IsReplayState(StateMachineState* state);
    virtual bool IsStartMenuState(StateMachineState* state);
    // Hands each kept push event of the type to the target state and drops it.
    virtual void DeliverPendingEvents(StateMachineState* target, const Rtti& type);
    // Forgets the kept push events.
    virtual void ClearPendingEvents();
    // Icon and dialog names of a race-data type; other types leave both.
    virtual void GetRaceTypeIcon(int32_t dataType, String& icon, String& dialog);
    virtual void GetRaceDataIcon(Ptr<RaceDataBase> raceData, String& icon, String& dialog);
    virtual void GetGhostIcon(bool isPlayer, String& icon, String& dialog);
    virtual void SetRankingRows(const Array<Ptr<GhostRankInfo>>& rows);
    virtual const Array<Ptr<GhostRankInfo>>& GetRankingRows() const;
    // What the server said of the runs it holds for a ghost type (1 the
    // track's, 2 a tournament's, 3 a private tournament's): -1 not asked, 0
    // none (asked for the best run, it had none: nothing to watch until a run
    // is sent), 1 some. Other types are never asked.
    int32_t GetServerRuns(int32_t ghostType) const;
    void SetServerRuns(int32_t ghostType, bool any);
    bool HasNobodyRaced(int32_t ghostType) const { return GetServerRuns(ghostType) == 0; }

    // Cameras.
    virtual GhostRankInfo* GetRankInfo(int32_t index);
    virtual void InitCameras();
    virtual void NextCamera();
    virtual void PreviousCamera();
    // -1 the default free camera, else an index of the current list; other
    // indexes are ignored. Marks the new camera the only active one, stores the
    // choice in the profile and resets it (a spline camera keeps its path); a
    // free camera takes over the place and axes of the camera before it.
    virtual void SetCamera(int32_t index);
    virtual Camera* GetActiveCamera();
    // The camera of the list the player chose (-1: the default free camera),
    // whatever a game mode draws through for the moment instead (a fly-over
    // while nobody races, the TV camera over a crash).
    Camera* GetChosenCamera();
    // The string-table text of "dialog_camera_" and the chosen camera's type
    // name; empty without one. It names the choice, so that a menu shown
    // while the fly-over runs still says which camera the replay will use.
    virtual std::wstring GetCameraDialogText();
    // The replay list while replaying, else the race list.
    virtual Array<Ptr<Camera>>& GetCameraList();
    // The first camera of the current list with that type name; index 0 when
    // none has it. True when a camera had the name.
    virtual bool SetCameraByName(const String& name);
    // The chosen camera's type name into the profile: its video camera while
    // replaying (or in race type 5), else its selected camera. Never the name
    // of a camera that only stands in for the choice, which no list holds.
    virtual void SaveCameraChoice();
    // Resets every camera of the current list, then SetCameraByName of the
    // profile's choice for this kind of race.
    virtual void RestoreCameraChoice();
    // The engine's cameras: a default free camera (a plain one made when none
    // is given) and the two lists; the game's race mode hands its cameras here.
    virtual void SetCameras(Camera* defaultFree, const Array<Ptr<Camera>>& raceCameras,
                            const Array<Ptr<Camera>>& replayCameras);
    Camera* GetDefaultFreeCamera() const;
    virtual int32_t GetCameraCount();

    // Straight to the starting state for a training race, or while the last
    // server game has time left, the broadcast-client option is off and the
    // ghosts did not change; else to the new-game state.
    virtual void StartRace();

    // ---- Tables and texts

    // The race-data type of a race type; -1 (logged) when it has none.
    static int32_t ConvertToDataType(int32_t raceType);
    static String GetWeatherName(int32_t weatherId);
    // Exact names; -1 for any other text.
    static int32_t GetWeatherId(const String& name);
    // " -:--" (and ".--" per digit) for 0; else sign, minutes, seconds and the
    // first digits of the milliseconds, "-1:01.23".
    static std::wstring FormatTime(int32_t milliseconds, int32_t digits);
    // "- 1.500" below a minute, "+ 1:15" from a minute on.
    static std::wstring FormatTimeDifference(int32_t milliseconds);
    // "01:02:05".
    static std::wstring FormatHours(int32_t seconds);

    int32_t GetActiveCameraIndex() const { return mActiveCamera; }
    int32_t GetFramesPerStep() const { return mFramesPerStep; }
    GuiStackAccess* GetCaptureStack() const { return mCaptureStack; }

private:
    // One role per state factory, in the order Initialize registers them.
    enum StateRole {
#define RO3_DECLARE_STATE_ROLE(Name) ROLE_##Name,
        RO3_RACE_STATES(RO3_DECLARE_STATE_ROLE)
#undef RO3_DECLARE_STATE_ROLE
        ROLE_COUNT
    };

    // The registered state of the type when it is a T, else null (logged).
    template <class T> T* StateAs(ModeState* state, const char* operation);
    // Registers the factory's state and remembers it for its role: the state
    // registered under its type record (an earlier one of the same record
    // keeps its place, as the state manager decides).
    void RegisterRoleState(StateRole role, StateMachineState* state);
    // The role's state, else the registered state of the fallback type, as a
    // mode state.
    ModeState* GetRoleState(StateRole role, const Rtti& fallbackType);

    bool mPaused;
    bool mReplay;
    bool mOnlineRace;
    Mode* mHudMode;
    Capture* mRecorder;
    GuiStackAccess* mCaptureStack;
    bool mRecording;
    bool mRecordingAllowed;
    int32_t mFramesPerStep;
    int32_t mSpeedIndex;
    Array<float> mSpeedTable;
    int32_t mServerGameId;
    double mServerGameExpiry;
    int32_t mRaceType;
    Array<Ptr<RaceDataBase>> mGhostRaceData;
    Ptr<Object> mMatchRecord;
    Ptr<RaceDataBase> mOwnRaceData;
    Array<Ptr<GhostRankInfo>> mRankingRows;
    std::array<int8_t, 4> mServerRuns = {-1, -1, -1, -1};
    Array<Ptr<Event>> mPendingEvents;
    Array<Ptr<Camera>> mReplayCameras;
    Array<Ptr<Camera>> mRaceCameras;
    int32_t mActiveCamera;
    Ptr<Camera> mDefaultFreeCamera;
    // Not owned: the state manager's registry keeps every registered state
    // for the mode's life.
    StateMachineState* mRoleStates[ROLE_COUNT];
};

} // namespace Ro3
