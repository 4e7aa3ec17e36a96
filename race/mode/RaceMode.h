#pragma once
// The game's race mode: loads a track, builds the scene around it (fog, light,
// sky box, flags and gates, vegetation, weather particles, sounds), owns the
// racers (avatars), and runs the race frame by frame: the race clock, the
// fixed physics steps of every racer in interleaved passes, and the race
// events the racers queue, delivered between passes. The online, TV,
// benchmark and cash modes derive from it; a plain one serves the validation.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "core/text/String.h"
#include "media/sound/SoundGroup.h"
#include "race/base/RaceModeBase.h"
#include "render/states/FogState.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class SoundChannelAccess;

class BinEcoGrid;
class EcoGrid;
class EcoSystem;
class FeatureMap;
struct EcoSystemDefinition;

class Avatar;
class GuiDialog;
class RaceData;
class Spatial;
class SkierResource;
class TrackResource;

class RaceMode : public RaceModeBase {
    RO3_DECLARE_RTTI
public:
    // A gate of two flags: how many racers use each flag's moving copy now,
    // and the static flags, which are hidden while their copy is in use.
    struct FlagPair {
        int32_t useCountA = 0;
        int32_t useCountB = 0;
        Ptr<Spatial> flagA;
        Ptr<Spatial> flagB;
    };
    struct JumpInfo {
        uint8_t landed = 0;
        double length = 0.0;
        int32_t time = 0;
    };
    // One vegetation group of the track: its eco system, where its node
    // hangs, the density it is drawn from, its instance counts, how it is
    // drawn (billboards, animated, fan flags), and the grid that shows the
    // node populated at the current scenery level.
    struct EcoGroup {
        EcoGroup();
        ~EcoGroup();
        EcoGroup(const EcoGroup&) = delete;
        EcoGroup& operator=(const EcoGroup&) = delete;

        String name;
        std::unique_ptr<EcoSystem> system;
        Ptr<Node> attachNode;
        std::unique_ptr<FeatureMap> featureMap;
        int32_t minCount = 0;
        int32_t maxCount = 0;
        uint8_t billboard = 0;
        uint8_t animated = 0;
        uint8_t fanFlags = 0;
        Ptr<Node> resultNode;
        std::unique_ptr<EcoGrid> grid;
        float cellSize = 0.0f;
        float alphaFogDistance = 0.0f;
    };
    // A record of the mode's mark value for the online mode's restore.
    struct RaceMark {
        int32_t first = 0;
        int32_t mark = 0;
    };

    static constexpr double MAX_FRAME_SECONDS = 0.1;
    static constexpr double SINGLE_STEP_SECONDS = 0.01;
    static constexpr double MAX_SLOW_DOWN = 0.99;
    // A live opponent's run holds this final time until it has finished.
    static constexpr int32_t UNFINISHED_TIME = 660000;
    static constexpr int32_t WEATHER_SNOW = 4;
    static constexpr int32_t WEATHER_SUN = 3;
    static constexpr float SNOW_VIEW_DISTANCE = 400.0f;
    // The farthest a sliced mesh of the track is ever seen.
    static constexpr float MAX_MESH_VIEW_DISTANCE = 1000.0f;
    static constexpr float MESH_VIEW_DISTANCE_LIMIT = 1000.0f;

    RaceMode();
    ~RaceMode() override;

    // ---- Mode and RaceModeBase

    void Update(double frameTime) override;
    void Draw() override;
    // The race as the camera sees it: the sky box behind everything (the
    // depth cleared after it), then the scene and the track's lens flare.
    // Draw runs it with the active camera; a mode with a camera of its own
    // runs it with that one.
    void DrawRaceScene(Renderer* renderer, Camera* camera);

    // The menu-background ad HUDs ("ad_menuback_top", "ad_menuback_bottom",
    // "ad_menuback_skier") on the mode's GUI, each opened once while the mode
    // is active; a GUI without one of them leaves it out.
    // A mesh of the track's "setViewdistance" list is seen as far as listed,
    // at most 1000 (and the view distance); a negative listed distance is the
    // whole view distance. A listed distance that is not a number gives no
    // distance (negative answer).
    static float GetListedMeshDistance(float listed, float viewDistance);
    // The sliced mesh of that name below the scene root is culled beyond the
    // distance, at most twice its slice length; a missing mesh or another
    // kind of object is logged and keeps its distance.
    void SetSlicedMeshViewDistance(const String& name, float distance);

    // The skier resource's two shared trail meshes (racing lines, ski tracks)
    // become the last children of the race scene's root, so the trails are
    // drawn with the scene, over the snow drawn before them; a race scene
    // that goes (the mode ends) lets them go again.
    void AttachTrailMeshes();
    void DetachTrailMeshes();

    virtual void CreateMenuBackAds();
    virtual void RemoveMenuBackAds();
    // The "ad_finish_line" HUD, when the run crossed the line; closed with the
    // mode, or before by the state that showed the result.
    void ShowFinishLineAd();
    void CloseFinishLineAd();
    GuiDialog* GetMenuBackAd(int32_t index) const
    {
        return index >= 0 && index < MENU_BACK_AD_COUNT ? mMenuBackAds[index] : nullptr;
    }
    GuiDialog* GetFinishLineAd() const { return mFinishLineAd; }

    // The track's music (the edition's music for the track's name, else for
    // "race"), looping at half the profile's music volume while the mode is
    // open; none in the benchmark and validation programs.
    SoundChannelAccess* GetRaceMusic() const { return mRaceMusic.get(); }
    SoundChannelAccess* GetEditionSound() const { return mEditionSound.get(); }
    // Takes the channel (none: no race music).
    void SetRaceMusic(SoundChannelAccess* music);
    // Loops and starts the race music unless it plays already.
    virtual void PlayRaceMusic();
    virtual void StopRaceMusic();
    bool IsRaceMusicPlaying() const { return mRaceMusicPlaying; }
    static constexpr int32_t MENU_BACK_AD_COUNT = 3;
    bool HandleEvent(Event* event) override;
    void OnActivation(StateMachineState* initialState) override;
    void OnDeactivation() override;
    void SetupScene() override;
    // Only the cameras: the modes built on this one pick their first state.
    void Start() override;
    void Pause() override;
    void Resume() override;
    // Reads the track definition; an unknown track answers false and changes nothing.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t extra) override;
    int32_t GetTrackId() override { return mTrackId; }
    int32_t GetWeatherId() override { return mWeatherId; }
    void ReleaseHud() override;
    // The race's HUD (HudMode) following this mode.
    Mode* CreateHudMode() override;
    // The starting state with the offline race's 3 s countdown.
    StateMachineState* CreateStateStarting() override;
    int32_t GetRaceDataVersion() override { return 4; }

    void RemoveAvatars() override;
    bool IsCameraAvatar(int32_t index) override;
    // A RaceData of this track and weather.
    bool IsRaceDataValid(Ptr<RaceDataBase> raceData) override;
    RaceDataBase* GetAvatarReplayRaceData(int32_t index) override;
    int32_t GetAvatarQuantity() override { return mAvatars.GetQuantity(); }
    bool IsPlayerAvatarData(Ptr<RaceDataBase> raceData) override;
    // A RaceData gives a replaying avatar through the installed factory.
    bool CreateGhostAvatar(Ptr<RaceDataBase> raceData, bool hidden) override;

    // Training runs live in the player's profile (or, with "ghost"/"mine" off,
    // in the ghost profile's, falling back to the content's trainer run).
    bool ReadTrainingRaceText(const String& trackName, int32_t weatherId, String& text) override;
    bool StoreTrainingRaceText(const String& trackName, int32_t weatherId, const String& text) override;
    bool LoadTrainingRace() override;
    // The followed racer's own record (the first racer's without one).
    RaceDataBase* GetLiveRaceData() override;
    bool IsGhostShown() override;
    // The player's "sound"/"avatar" volume (1 without a profile).
    float GetAvatarVolume();

    // ---- Added operations

    // Interleaved passes: each racer takes at most one step a pass, and the
    // events queued in a pass are delivered before the next one.
    virtual void DoPhysicsUpdates(double frameTime);
    virtual void SetTrackId(int32_t trackId) { mTrackId = trackId; }
    virtual void SetWeatherId(int32_t weatherId) { mWeatherId = weatherId; }
    // A skier replaying the record (a ghost), appended to the racers; none
    // (logged) before the track is loaded. Hidden, it is not simulated.
    virtual Avatar* CreateReplaySkier(RaceData* raceData, bool hidden);
    // The player's skier of this track, weather and race type, appended to
    // the racers.
    virtual Avatar* CreatePlayerSkier(Object* playerInfo, Object* appearanceSettings, int32_t credit,
                                      int32_t bestFinishTimeBefore);
    virtual void StartPhysics();
    virtual void SetupRace();
    virtual void SetSingleSteps(int32_t count) { mSingleSteps = count; }
    // The caller owns the record.
    virtual RaceMark* CreateRaceMark() { return new RaceMark{0, mMark}; }
    virtual void ApplyRaceMark(RaceMark*) {}
    // Whether any racer has crashed.
    virtual bool AnyAvatarQuery();
    virtual void SetAvatarCamera(Camera* camera);
    virtual JumpInfo* SaveJumpInfo() { return new JumpInfo(mJump); }
    virtual void RestoreJumpInfo(const JumpInfo* jump);
    // A drawn frame's trail work for the racer, after its camera-dependent
    // update: its ski tracks follow the drawn pose, and so do its racing
    // lines in a replay; then the open pieces' bounds fit them again.
    void UpdateAvatarTrails(Avatar* avatar);
    // Every racer's racing line starts afresh and its open ski tracks end
    // (a restart or rewind: the trails must not run on from where the
    // racers were before).
    virtual void ResetAvatarTrails();
    virtual void SetHardcore(uint8_t hardcore) { mHardcore = hardcore; }
    virtual uint8_t IsHardcore() const { return mHardcore; }
    virtual void SetAllowedStarts(int32_t starts) { mAllowedStarts = starts; }
    virtual int32_t GetAllowedStarts() const { return mAllowedStarts; }
    // Other racers at 70 percent, fading out within 3.5 units of the followed
    // one, and hidden where they come so close to the avatars' camera that
    // its near plane would cut them (GetCameraNearFade).
    virtual void UpdateAvatarFade(Avatar* avatar);
    // How far a racer at that body point is drawn for the avatars' camera: 0
    // while it could reach the near plane, 1 from CAMERA_FADE_SPAN beyond.
    float GetCameraNearFade(const Vector3f& racer) const;
    static constexpr float RACER_HEIGHT = 1.8f;
    static constexpr float RACER_REACH = 0.9f;
    static constexpr float CAMERA_FADE_SPAN = 1.5f;
    virtual void GetEditionName(String& name);

    // The racers' race rules queue their events here; the queue owns them.
    void QueueEvent(Event* event);
    int32_t GetQueuedEventCount() const { return mEventQueue.GetQuantity(); }

    // Takes the avatar into the list (owned from now on) and hands it the
    // course: the track curve, the checkpoint distances and the track.
    void AddAvatar(Avatar* avatar);
    // Takes the avatar at the index out of the list without deleting it: the
    // caller owns it from now on (a replay hands racers back to the race
    // this way). The focus leaves it. Null outside the list.
    Avatar* TakeAvatar(int32_t index);
    Avatar* GetAvatar(int32_t index) const;
    Avatar* GetFocusAvatar() const { return mFocusAvatar; }
    void SetFocusAvatar(Avatar* avatar) { mFocusAvatar = avatar; }
    // Whether the racer asks the TV camera to show it whatever camera is
    // chosen (a race skier's take-over flag).
    virtual bool IsTakeOverAvatar(Avatar* racer);
    // The final time of a racer's run that the race learned after the run
    // from outside his record (a server listing the other's run once it is
    // in); 0 when nothing more than his record is known.
    virtual int32_t GetReportedFinalTime(Avatar* /*racer*/) const { return 0; }

    // Flags of the gates in use: the moving copy of a gate's flag replaces the
    // static flag while any racer uses it.
    void UseDynamicNode(int32_t gate, bool firstFlag, Spatial* node);
    void ReleaseDynamicNode(int32_t gate, bool firstFlag);
    int32_t GetGateCount() const { return static_cast<int32_t>(mFlagPairs.size()); }
    const FlagPair* GetFlagPair(int32_t gate) const;
    Node* GetDynamicFlagsNode() const { return mDynamicFlags.Get(); }

    // Pairs the flags below the scene root's "flags" node into gates.
    void InitFlags();
    // View distance, fog and sliced-mesh distances for the weather.
    void SetupWorld(float viewDistance);
    // Vegetation instance counts for the scenery level (0 none ... 3 maximum).
    static int32_t GetSceneryInstanceCount(int32_t level, int32_t minimum, int32_t maximum);
    // The scene's "sounds" node and a group of its sound nodes' channels
    // (none without the node); the group follows the player's effects volume
    // while the mode is open and stops with it.
    void SetupSounds();
    Node* GetSoundsNode() const { return mSoundsNode.Get(); }
    Sound::Group* GetSoundGroup() const { return mSoundGroup.Get(); }
    // The start signal: the sounds node's "startbeep_SNode" plays, when it is a sound node.
    void StartBeep();

    // The race's scene leaves the renderer (sky box, scene root with its
    // vegetation, lens flare) and comes back to it: the benchmark switches
    // shaders off in between.
    void UnbindScene();
    void BindScene();

    // The vegetation groups of the track's eco entries (none at scenery 0):
    // each entry's types read from its child elements over the models of its
    // model file, and its density picture laid over its map mesh. Entries
    // that cannot be built are logged and left out; the race goes on.
    void PrepareEcoSystems();
    // Every group populated anew with the level's instance count (0 none,
    // 1 minimum, 2 mean, 3 maximum) and shown through a grid under its
    // attach node; level 0 only removes what was there.
    void ApplySceneryLevel(int32_t level);
    // The track's binary eco maps as grids (none at scenery level 0).
    void InitBinEcoSystems(int32_t level, float viewDistance);
    // All vegetation built again for another scenery level and view distance
    // (the benchmark's levels).
    void RebuildEcoSystems(int32_t level, float viewDistance);
    // Removes every eco group and binary grid with their nodes.
    void ReleaseEcoSystems();
    // The cells around the camera hung under each grid; animated groups
    // follow the clock.
    void UpdateEcoSystems(Camera& camera);
    int32_t GetEcoGroupCount() const { return static_cast<int32_t>(mEcoGroups.size()); }
    const EcoGroup* GetEcoGroup(int32_t index) const;
    int32_t GetBinEcoGridCount() const { return static_cast<int32_t>(mBinEcoGrids.size()); }
    BinEcoGrid* GetBinEcoGrid(int32_t index) const;
    // The instances a group holds at most, whatever its entry asks for:
    // placement reserves room for every one before it starts.
    static constexpr int32_t MAX_ECO_INSTANCES = 20000;
    // The most types one eco entry reads.
    static constexpr int32_t MAX_ECO_TYPES = 64;

    // The scene a race runs on without a track resource (validation and test harnesses).
    void SetScene(Node* sceneRoot, Node* skyBox, SegmentedCurvef* trackCurve);

    double GetRaceClock() const { return mRaceClock; }
    void SetRaceClock(double clock) { mRaceClock = clock; }
    int32_t GetSingleSteps() const { return mSingleSteps; }
    double GetSlowDownFactor() const { return mSlowDown; }
    float GetViewDistance() const { return mViewDistance; }
    int32_t GetParticleLevel() const { return mParticleLevel; }
    // A race that is only checked (the validation replays) is never seen or
    // heard: its skiers leave out what only shows. Set before they are made.
    bool IsDrawn() const { return mDrawn; }
    void SetDrawn(bool drawn) { mDrawn = drawn; }
    const ColorRGBA& GetFogColor() const { return mFogColor; }
    FogState* GetSceneFog() const { return mSceneFog.Get(); }
    Node* GetSceneRoot() const { return mSceneRoot.Get(); }
    Node* GetSkyBox() const { return mSkyBox.Get(); }
    SegmentedCurvef* GetTrackCurve() const { return mTrackCurve.Get(); }
    TrackResource* GetTrackResource() const;
    // A loaded track's scene, curve and sky box become the race's (harnesses
    // that load the track themselves).
    void SetTrackResource(TrackResource* track);
    SkierResource* GetSkierResource() const;
    void SetSkierResource(SkierResource* skier);
    // The track's split-time distance (100 unless configured above 0).
    int32_t GetSplitTimeDistance();
    // The configured id of a track name, -1 when unknown.
    int32_t GetConfiguredTrackId(const String& trackName);
    const String& GetSceneDirectory() const { return mSceneDirectory; }
    const String& GetSkyBoxPath() const { return mSkyBoxPath; }
    const String& GetTrackNameText() const { return mTrackName; }
    // Distances along the track curve, ascending.
    const Array<float>& GetCheckpointDistances() const { return mCheckpoints; }
    float GetStartPosition() const { return mStartPosition; }
    // The start and checkpoints (metres along the curve) of a race set up
    // without the application's configuration.
    void SetCourse(float startPosition, const Array<float>& checkpoints);
    const JumpInfo& GetJumpInfo() const { return mJump; }
    const Array<float>& GetFrameTimes() const { return mFrameTimes; }
    const Array<float>& GetSteppingTimes() const { return mSteppingTimes; }
    void ClearTimings();
    const std::vector<String>& GetEcoModelFiles() const { return mEcoModelFiles; }
    void SetMark(int32_t mark) { mMark = mark; }

protected:
    // Hands every queued event to the application, deleting each after its
    // delivery; events queued meanwhile are delivered in the same dispatch.
    void DispatchEvents();
    // Broadcast clients slow the race down while a live opponent lags.
    void UpdateSlowDown(double frameTime);
    void SetupSkyBox();
    void InitBinEcoSystem(const EcoSystemDefinition& definition, Node* models, int32_t level, float viewDistance);
    // The node an eco entry's group names: the scene root for "root" or none.
    Node* FindEcoAttachNode(const String& group, const char* owner);

private:
    Array<Avatar*> mAvatars;
    Avatar* mFocusAvatar;
    JumpInfo mJump;
    Ptr<TrackResource> mTrack;
    Ptr<SkierResource> mSkierResource;
    double mRaceClock;
    double mSecondClock;
    int32_t mSingleSteps;
    float mViewDistance;
    int32_t mParticleLevel;
    bool mDrawn = true;
    Array<Event*> mEventQueue;
    Ptr<Node> mSceneRoot;
    Ptr<Node> mDynamicFlags;
    Ptr<Node> mSkyBox;
    Ptr<SegmentedCurvef> mTrackCurve;
    Ptr<Light> mSkierLight;
    int32_t mTrackId;
    int32_t mWeatherId;
    String mSkyBoxPath;
    String mTrackName;
    String mSceneDirectory;
    String mTrackArea;
    Array<float> mCheckpoints;
    float mStartPosition;
    std::vector<FlagPair> mFlagPairs;
    Ptr<Camera> mAvatarCamera;
    std::vector<String> mEcoModelFiles;
    uint8_t mHardcore;
    int32_t mAllowedStarts;
    int32_t mMark;
    Array<float> mFrameTimes;
    Array<float> mSteppingTimes;
    double mLastPhysicsEnd;
    double mSlowDown;
    Ptr<FogState> mSceneFog;
    ColorRGBA mFogColor;
    bool mOwnsRendererClock;
    GuiDialog* mMenuBackAds[MENU_BACK_AD_COUNT];
    GuiDialog* mFinishLineAd;
    std::unique_ptr<SoundChannelAccess> mRaceMusic;
    // The edition's sound, played as the finish-line ad opens; none when the
    // edition names no sound.
    std::unique_ptr<SoundChannelAccess> mEditionSound;
    bool mRaceMusicPlaying;
    std::vector<std::unique_ptr<EcoGroup>> mEcoGroups;
    std::vector<std::unique_ptr<BinEcoGrid>> mBinEcoGrids;
    std::vector<Ptr<Node>> mEcoNodes;
    std::vector<std::unique_ptr<Array<float>>> mBinEcoDistances;
    Ptr<Node> mSoundsNode;
    Ptr<Sound::Group> mSoundGroup;
};

} // namespace Ro3
