/*
 * Runs a race on one track: Init reads the track's settings and creates its resource, Update moves
 * the race clock and steps the skiers up to it, and Draw shows the scene. mRaceClock is the time
 * they share; physics repeats until no avatar has a step left before it, and avatars, cameras and
 * sky box are then updated for the same value. Events queued meanwhile are handed out after each
 * pass over the avatars. The remaining methods tie the race to the profile, the music and the
 * configuration, with fallbacks where one of these is absent.
 */
#include "race/mode/RaceMode.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SoundChannelAccess.h"
#include "app/config/AppConfig.h"
#include "app/config/SystemConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "profile/config/EcoReaders.h"
#include "profile/config/EditionReaders.h"
#include "effects/ecogrid/EcoGrid.h"
#include "effects/ecogrid/EcoSystem.h"
#include "effects/ecomaps/BinEcoGrid.h"
#include "media/sound/SoundGroup.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"
#include "profile/store/Profile.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/states/StateRaceBadPerformance.h"
#include "race/resources/TrackResource.h"
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "gui/stack/GuiStack.h"
#include "render/Renderer.h"
#include "render/states/FogState.h"
#include "render/states/ZBufferState.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "skier/avatar/Avatar.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <tinyxml.h>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceMode, "RaceMode", RaceModeBase);

namespace {

// A system option as an integer, or the fallback when there is no
// configuration or no such option.
int32_t SystemOption(const char* name, int32_t fallback)
{
    Application* application = GetSystemApplication();
    SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
    if (config == nullptr)
        return fallback;
    const int32_t value = config->GetSelectedOptionIntOrNone(name);
    // -1 is how the configuration reports a missing option, so an option cannot carry -1 as a real
    // value.
    return value == -1 ? fallback : value;
}

// A steady clock does not jump when the system time is changed. Its start is arbitrary, so only
// differences between two calls mean anything.
double Seconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

} // namespace

// mLastPhysicsEnd starts below 0 to mark that no physics update has ended yet; DoPhysicsUpdates
// then records 0 as the first frame time.
RaceMode::RaceMode()
    : mAvatars(0, 1), mFocusAvatar(nullptr), mRaceClock(0.0), mSecondClock(0.0), mSingleSteps(0),
      mViewDistance(200.0f), mParticleLevel(0), mEventQueue(0, 1), mTrackId(-1), mWeatherId(-1),
      mSkyBoxPath("scene/sbox"), mCheckpoints(0, 1), mStartPosition(0.0f), mHardcore(0), mAllowedStarts(-1),
      mMark(0), mFrameTimes(0, 1), mSteppingTimes(0, 1), mLastPhysicsEnd(-1.0), mSlowDown(0.0),
      mFogColor(0.0f, 0.0f, 0.0f, 0.0f), mOwnsRendererClock(false), mMenuBackAds{nullptr, nullptr, nullptr},
      mFinishLineAd(nullptr), mRaceMusicPlaying(false)
{
    // Registered for the modes built on this one; the race itself never
    // changes to it.
    RegisterState(new StateRaceBadPerformance());
    // The edition's own sound, for the finish-line ad.
    Application* application = GetSystemApplication();
    auto* config = dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
    String soundFile;
    const ServiceFactories& factories = GetServiceFactories();
    // The tests run from left to right: the file name is filled in before it is checked for being
    // empty, and without a sound channel factory no sound is created.
    if (config != nullptr && ReadEditionSoundFile(config, soundFile) && !soundFile.IsEmpty() && factories.soundChannel)
        mEditionSound.reset(factories.soundChannel(String("sounds/") + soundFile));
}

RaceMode::~RaceMode()
{
    RemoveAvatars();
    DetachTrailMeshes();
    ReleaseEcoSystems();
    // Events still waiting belong to the queue and are deleted here without being delivered.
    for (int32_t i = 0; i < mEventQueue.GetQuantity(); ++i)
        delete mEventQueue[i];
    mEventQueue.SetQuantity(0);
}

// ---- Init

bool RaceMode::Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t extra)
{
    Application* application = GetSystemApplication();
    auto* config = dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
    // Tested before any member is changed, so an unknown track leaves the mode as it was.
    if (config == nullptr || config->GetTrack(trackId) == nullptr) {
        LogError("RaceMode::Init: unknown track %d", trackId);
        return false;
    }
    String name, qualifyArea, tournamentArea;
    int32_t start = 0, benchmark = 0;
    std::vector<int32_t> checkpoints;
    ReadTrackDefinition(config, trackId, weatherId, name, qualifyArea, tournamentArea, start, checkpoints, benchmark);

    if (PropertyContainer* properties = application->GetProperties()) {
        properties->SetInt("weather", weatherId);
        properties->SetString("track", name);
    }
    mTrackId = trackId;
    mWeatherId = weatherId;
    // The present distance is the fallback, so without the option it stays, apart from a fraction
    // lost in the conversion to an integer.
    mViewDistance = static_cast<float>(SystemOption("viewdist", static_cast<int32_t>(mViewDistance)));
    mRaceClock = 0.0;
    mSecondClock = 0.0;
    mTrackName = name;
    mSceneDirectory = String("scene/") + name + String("/");
    mSkyBoxPath = "scene/sbox";
    mTrackArea = IsRaceType3Or4() ? tournamentArea : qualifyArea;
    mStartPosition = static_cast<float>(start);
    // Init may run again for another track, and Append would otherwise add to the old checkpoints.
    mCheckpoints.SetQuantity(0);
    for (const int32_t position : checkpoints)
        mCheckpoints.Append(static_cast<float>(position));

    ColorRGBA shadow(0.5f, 0.5f, 0.5f, 0.5f);
    if (!ReadTrackColor(config, trackId, shadow, "skiershadow", weatherId == WEATHER_SNOW ? "snowy" : "sunny")) {
        LogError("no skier shadow color definition for track %d", trackId);
        // Set again because the failed read may already have changed the colour.
        shadow = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    }
    mTrack = new TrackResource(trackId, mSceneDirectory, mTrackName, mSkyBoxPath, mTrackArea, shadow, weatherId);

    // The programs that only measure or check runs play no music.
    const int32_t initialMode = application->GetInitialMode();
    // Drops the old track's music even when the new track brings none.
    SetRaceMusic(nullptr);
    String musicFile;
    // The track's own music goes first; the "race" entry is looked up only when the track has
    // none.
    const bool hasMusic = config->GetTrackMusic(mTrackName, musicFile) || config->GetTrackMusic("race", musicFile);
    const ServiceFactories& factories = GetServiceFactories();
    if (hasMusic && !musicFile.IsEmpty() && factories.musicChannel && initialMode != Application::INITIAL_BENCHMARK &&
        initialMode != Application::INITIAL_VALIDATION) {
        // SetRaceMusic also clears the playing flag, without which PlayRaceMusic would return at
        // once.
        SetRaceMusic(factories.musicChannel(musicFile));
        PlayRaceMusic();
    }

    // Every eco system entry's model file, whatever else its entry holds.
    mEcoModelFiles.clear();
    for (TiXmlElement* system : ReadEcoSystemList(config, config->GetEdition(), mTrackName)) {
        const char* file = system->Attribute("modelfile");
        // An entry without a model file still takes its place as an empty name, so positions in
        // this list match the entries.
        mEcoModelFiles.push_back(String(file != nullptr ? file : ""));
    }

    RemoveAvatars();
    // The focus pointer does not own its avatar and would be left pointing at a removed one.
    mFocusAvatar = nullptr;
    return RaceModeBase::Init(trackId, weatherId, raceType, extra);
}

// ---- Clock and stepping

void RaceMode::Update(double frameTime)
{
    // A developer's time scale makes each frame's race time longer, never
    // past the longest frame: a slow frame at a scale of 4 would otherwise
    // step 0.4 s at once, and what reads the race once a frame (a test's
    // scripted driver) would see the course too seldom to steer through it.
    double dt = frameTime;
    Application* application = GetSystemApplication();
    if (Application::IsDeveloperMode() && application != nullptr)
        dt *= application->GetTimeScale();
    dt = dt < MAX_FRAME_SECONDS ? dt : MAX_FRAME_SECONDS;
    // Applied after the cap, so a speed factor above 1 may still carry dt past MAX_FRAME_SECONDS.
    if (GetSpeedIndex() != 0)
        dt *= GetSpeedFactor();
    // A recording advances by a fixed amount, whatever time the frame really took. A speed factor
    // of 1 with 1 frame per step gives 1 / 25 = 0.04 s, with 2 frames per step 0.02 s.
    if (IsRecording() && HasRecorder())
        dt = GetSpeedFactor() / (25.0 * GetFramesPerStep());

    // While paused the clock stands still but the rest of Update goes on. Each waiting single step
    // moves the clock once, one step per frame.
    if (!IsPaused()) {
        mRaceClock += dt;
    } else if (mSingleSteps > 0) {
        mRaceClock += SINGLE_STEP_SECONDS;
        --mSingleSteps;
    }
    // True between OnActivation and OnDeactivation; outside that span the renderer's time is left
    // alone.
    if (mOwnsRendererClock && application != nullptr) {
        if (Renderer* renderer = application->GetRenderer())
            renderer->SetFrameTime(mRaceClock, dt);
    }

    Mode::Update(dt);

    if (mAvatars.GetQuantity() > 0) {
        // Stepping comes before UpdateFrame, so that the avatars are placed for the clock from
        // steps already taken.
        DoPhysicsUpdates(dt);
        for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
            mAvatars[i]->UpdateFrame(mRaceClock);
            UpdateAvatarFade(mAvatars[i]);
        }
    }
    if (mSceneRoot) {
        if (Spatial* flags = mSceneRoot->GetChildByName("flags"))
            flags->UpdateGS(mRaceClock);
    }
    if (mDynamicFlags)
        mDynamicFlags->UpdateGS(mRaceClock);

    Camera* camera = GetActiveCamera();
    // What follows is skipped without a camera, the scene's sounds included.
    if (camera == nullptr)
        return;
    // The camera moves first, because UpdateForCamera and the eco systems below work with its
    // place in this frame.
    camera->Update(mRaceClock);
    SetAvatarCamera(camera);
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
        mAvatars[i]->UpdateForCamera(mRaceClock);
        UpdateAvatarTrails(mAvatars[i]);
    }
    UpdateEcoSystems(*camera);
    if (mSoundsNode) {
        // The scene's sounds follow the application's time, not the race's.
        mSoundsNode->UpdateGS(application != nullptr ? application->GetTime() : mRaceClock);
        mSoundsNode->UpdateRS();
    }
    if (mSkyBox) {
        mSkyBox->GetLocal().SetTranslate(camera->GetWorld().GetTranslate());
        mSkyBox->UpdateGS(mRaceClock);
        mSkyBox->UpdateRS();
    }
}

// Slows a broadcast client's race when the recorded frames of live opponents run short, and lets
// it recover later. At own frame 500 the limit is 600: an opponent with 580 frames available
// raises mSlowDown by half the frame time, so 0.04 s adds 0.02.
void RaceMode::UpdateSlowDown(double frameTime)
{
    Application* application = GetSystemApplication();
    if (application == nullptr || !application->IsBroadcastClient() || mAvatars.GetQuantity() == 0)
        return;
    const int32_t ownFrame = mAvatars[mAvatars.GetQuantity() - 1]->GetFrame();
    // Stays at this value when no opponent counts, which makes the lead look ample and lets the
    // slow-down fade.
    int32_t slowest = INT_MAX;
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
        RaceData* recorded = mAvatars[i]->GetReplayedRaceRecord();
        RaceData* own = mAvatars[i]->GetOwnRaceRecord();
        if (recorded == nullptr || own == nullptr || recorded->GetDataType() != RaceData::LIVE_OPPONENT)
            continue;
        // An opponent with a final time, or whose own run here is over, has no need of further
        // frames and must not hold the race back.
        if (own->GetFinishState() != RaceData::RACING || recorded->GetFinalTime() != UNFINISHED_TIME)
            continue;
        if (recorded->GetAvailableFrames() < slowest)
            slowest = recorded->GetAvailableFrames();
    }
    // In 64 bits: a frame count near the int range must not wrap the lead.
    if (static_cast<int64_t>(slowest) < static_cast<int64_t>(ownFrame) + 100) {
        mSlowDown += frameTime / 2.0;
        if (mSlowDown > MAX_SLOW_DOWN)
            mSlowDown = MAX_SLOW_DOWN;
        else
            LogInfoTo(gLogBroadcast, "Slowing down");
        // A raised speed would use up the remaining frames faster, so it is taken back to index 0.
        if (GetSpeedIndex() > 0)
            SetSpeedIndex(0);
    } else {
        mSlowDown -= frameTime / 2.0;
        if (mSlowDown < 0.0)
            mSlowDown = 0.0;
        else
            LogInfoTo(gLogBroadcast, "Speeding up");
    }
}

void RaceMode::DoPhysicsUpdates(double frameTime)
{
    UpdateSlowDown(frameTime);
    // Update has already added the whole frame time, and this takes a share back. With a slow-down
    // of 0.1, a frame of 0.04 s moves the clock by 0.036 s.
    if (mSlowDown != 0.0)
        mRaceClock -= frameTime * mSlowDown;

    double stepping = 0.0;
    // Each pass lets every avatar step towards the clock, and the loop ends when none did. The
    // count is tested anew each time, since an event handler may have removed avatars.
    while (mAvatars.GetQuantity() > 0) {
        bool stepped = false;
        for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
            const double before = Seconds();
            if (mAvatars[i]->DoMultipleSteps(mRaceClock))
                stepped = true;
            // Only the avatars' stepping is measured; camera targets and event handlers are left
            // out of this sum.
            stepping += Seconds() - before;
        }
        if (!stepped)
            break;
        // Without a followed racer the cameras get no new target in this pass, but stepping and
        // events go on.
        if (mFocusAvatar == nullptr || mFocusAvatar->GetRootBody() == nullptr) {
            LogError("RaceMode::DoPhysicsUpdates: focus avatar = NULL");
        } else {
            // The followed racer's own time, not the race clock: the clock
            // is the same in every pass of the frame, and a camera that takes
            // one sample per time would miss the frame's later steps. The
            // last step ends at or past the clock, so the drawn frame falls
            // between the last two samples.
            const double physicsTime = mFocusAvatar->GetPhysicsTime();
            Array<Ptr<Camera>>& cameras = GetCameraList();
            for (int32_t i = 0; i < cameras.GetQuantity(); ++i) {
                if (cameras[i])
                    cameras[i]->UpdateTarget(physicsTime);
            }
        }
        // Dispatched within the loop, so that handlers run before the next pass moves the racers
        // on.
        DispatchEvents();
    }
    const double now = Seconds();
    // Both arrays get one entry per call, so the same index stands for the same frame in each
    // until ClearTimings empties them.
    mFrameTimes.Append(static_cast<float>(mLastPhysicsEnd < 0.0 ? 0.0 : now - mLastPhysicsEnd));
    mSteppingTimes.Append(static_cast<float>(stepping));
    mLastPhysicsEnd = now;
}

// mLastPhysicsEnd is kept, so the next frame time is still measured from the last update and not
// recorded as 0.
void RaceMode::ClearTimings()
{
    mFrameTimes.SetQuantity(0);
    mSteppingTimes.SetQuantity(0);
}

// The queue takes ownership: DispatchEvents deletes the event after delivery, or the destructor
// does if it never gets that far.
void RaceMode::QueueEvent(Event* event) { mEventQueue.Append(event); }

void RaceMode::DispatchEvents()
{
    Application* application = GetSystemApplication();
    // By index, since handlers may queue further events behind the current one.
    for (int32_t i = 0; i < mEventQueue.GetQuantity(); ++i) {
        Event* event = mEventQueue[i];
        if (event == nullptr)
            continue;
        // Emptied before the handler runs, so that a nested call of DispatchEvents cannot deliver
        // or delete the same event twice.
        mEventQueue[i] = nullptr;
        // Without an application the mode handles the event itself, and jumps are still noted.
        if (application != nullptr)
            application->HandleEvent(event);
        else
            HandleEvent(event);
        delete event;
    }
    mEventQueue.SetQuantity(0);
}

bool RaceMode::HandleEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(RaceJumpEvent::TYPE)) {
        auto* jump = static_cast<RaceJumpEvent*>(event);
        // Only the followed racer's jumps are kept and end here; those of other racers go on to
        // the base class.
        if (jump->GetRacer() != nullptr && jump->GetRacer() == mFocusAvatar) {
            // Whole milliseconds, cut and not rounded: a clock of 12.3456 s is stored as 12345.
            mJump.time = static_cast<int32_t>(mRaceClock * 1000.0);
            mJump.landed = jump->GetLanded();
            mJump.length = jump->GetLength() < 0.0 ? 0.0 : jump->GetLength();
            return true;
        }
    }
    return RaceModeBase::HandleEvent(event);
}

void RaceMode::Pause()
{
    RaceModeBase::Pause();
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i)
        mAvatars[i]->SetPaused(true);
}

void RaceMode::Resume()
{
    RaceModeBase::Resume();
    // Read afresh, since the player may have changed the volume during the pause.
    const float volume = GetAvatarVolume();
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
        mAvatars[i]->SetPaused(false);
        mAvatars[i]->SetSoundVolume(volume);
    }
}

void RaceMode::Draw()
{
    Application* application = GetSystemApplication();
    Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr;
    if (renderer != nullptr) {
        // The fog's colour as background lets the far end of the scene fade into it. Without fog a
        // sky box covers the background, so white is set only when that is missing too.
        if (mSceneFog)
            renderer->SetBackgroundColor(ColorRGB(mFogColor.r, mFogColor.g, mFogColor.b));
        else if (!mSkyBox)
            renderer->SetBackgroundColor(ColorRGB(1.0f, 1.0f, 1.0f));
    }
    // The scene is drawn before the base class draws, so that what the base adds comes on top.
    if (Camera* camera = GetActiveCamera())
        DrawRaceScene(renderer, camera);
    RaceModeBase::Draw();
}

void RaceMode::DrawRaceScene(Renderer* renderer, Camera* camera)
{
    if (renderer == nullptr || camera == nullptr || !renderer->BeginScene(camera))
        return;
    renderer->ClearBuffers();
    if (mSkyBox) {
        // The sky box stands around the camera wherever it is, so it never comes nearer.
        mSkyBox->GetLocal().SetTranslate(camera->GetWorld().GetTranslate());
        mSkyBox->UpdateGS(mRaceClock);
        renderer->DrawScene(mSkyBox.Get());
        // Clears the depths the sky box wrote. Otherwise parts of the scene farther away than the
        // box's sides would be hidden behind it.
        renderer->ClearZBuffer();
        renderer->ClearStencilBuffer();
    } else {
        LogDebug("no skybox");
    }
    if (mSceneRoot)
        renderer->DrawScene(mSceneRoot.Get());
    if (mTrack && mTrack->GetLensFlare() != nullptr)
        renderer->DrawScene(mTrack->GetLensFlare());
    renderer->EndScene();
}

// Takes ownership of the channel and deletes the one before; null just removes the music.
void RaceMode::SetRaceMusic(SoundChannelAccess* music)
{
    mRaceMusic.reset(music);
    mRaceMusicPlaying = false;
}

void RaceMode::PlayRaceMusic()
{
    // Init and OnActivation both call this, and the flag keeps the second call from starting the
    // music over.
    if (!mRaceMusic || mRaceMusicPlaying)
        return;
    Application* application = GetSystemApplication();
    ProfileAccess* profile = application != nullptr ? application->GetActiveProfile() : nullptr;
    const double volume = profile != nullptr ? profile->GetMusicVolume() : 0.8;
    mRaceMusic->SetPlayFlag(true);
    // Half the profile's volume is used: the fallback of 0.8 plays at 0.4.
    mRaceMusic->SetVolume(static_cast<float>(volume * 0.5));
    mRaceMusic->SendCommand(SoundChannelAccess::COMMAND_PLAY);
    mRaceMusicPlaying = true;
}

void RaceMode::StopRaceMusic()
{
    if (!mRaceMusic)
        return;
    mRaceMusic->SendCommand(SoundChannelAccess::COMMAND_STOP);
    // Lets the next activation start the music again through PlayRaceMusic.
    mRaceMusicPlaying = false;
}

void RaceMode::OnActivation(StateMachineState* initialState)
{
    RaceModeBase::OnActivation(initialState);
    CreateMenuBackAds();
    PlayRaceMusic();
    Application* application = GetSystemApplication();
    if (mSoundGroup) {
        auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
        mSoundGroup->SetVolume(profile != nullptr ? static_cast<float>(profile->GetEffectsVolume()) : 1.0f);
        mSoundGroup->Resume();
    }
    // From here on Update gives the renderer its frame time from the race clock, until
    // OnDeactivation hands the clock back.
    if (Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr) {
        renderer->ownClock = true;
        mOwnsRendererClock = true;
    }
}

void RaceMode::OnDeactivation()
{
    Application* application = GetSystemApplication();
    if (Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr)
        renderer->ownClock = false;
    mOwnsRendererClock = false;
    RemoveMenuBackAds();
    StopRaceMusic();
    CloseFinishLineAd();
    if (mSoundGroup)
        mSoundGroup->Stop();
    RaceModeBase::OnDeactivation();
}

void RaceMode::Start() { InitCameras(); }

void RaceMode::ReleaseHud()
{
    CloseHudMode();
    RaceModeBase::ReleaseHud();
}

void RaceMode::GetEditionName(String& name)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    name = config != nullptr ? config->GetEdition() : String();
}

// ---- Training runs in the profile

namespace {

// Null when there is no active profile or it is of another class; the callers then report failure
// or use a default.
Profile* PlayerProfile()
{
    Application* application = GetSystemApplication();
    return dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
}

} // namespace

bool RaceMode::ReadTrainingRaceText(const String& trackName, int32_t weatherId, String& text)
{
    Profile* profile = PlayerProfile();
    return profile != nullptr && profile->GetTrainingRace(trackName, weatherId, text, nullptr);
}

// The result tells whether the profile took the text. Save has no influence on it.
bool RaceMode::StoreTrainingRaceText(const String& trackName, int32_t weatherId, const String& text)
{
    Profile* profile = PlayerProfile();
    if (profile == nullptr || !profile->SetTrainingRace(trackName, weatherId, text))
        return false;
    Application* application = GetSystemApplication();
    if (ProfileConfigAccess* profiles = application != nullptr ? application->GetProfileConfig() : nullptr)
        profiles->Save();
    return true;
}

bool RaceMode::LoadTrainingRace()
{
    if (!IsTrainingRace())
        return false;
    // Cleared before the lookup, so a false result below leaves no ghost of an earlier race
    // behind.
    ClearRaceData();
    Profile* profile = PlayerProfile();
    if (profile == nullptr)
        return false;
    const String trackName = GetTrackName();
    String text;
    bool trainer = true;
    // The profile setting decides between the player's own training run and the chosen ghost's.
    // Both lookups also report through trainer whether the run is the trainer's.
    const bool found = profile->GetShowMineGhost()
                           ? profile->GetTrainingRace(trackName, GetWeatherId(), text, &trainer)
                           : profile->GetGhostTrainingRace(trackName, GetWeatherId(), text, &trainer);
    if (!found)
        return false;
    Ptr<RaceDataBase> record = DeserializeRaceData(text);
    if (!record) {
        LogError("Ro3RaceModeBase::LoadTrainingRace(): invalid training racedata, track=%s, weather=%d",
                 trackName.GetText(), GetWeatherId());
        return false;
    }
    // Marked before it is handed over, so that the mode receives the record already known as the
    // trainer's.
    if (trainer)
        MarkTrainerGhost(record.Get());
    return AddRaceData(record.Get());
}

float RaceMode::GetAvatarVolume()
{
    Profile* profile = PlayerProfile();
    return profile != nullptr ? static_cast<float>(profile->GetAvatarVolume()) : 1.0f;
}

// Without a profile the ghost is shown.
bool RaceMode::IsGhostShown()
{
    Profile* profile = PlayerProfile();
    return profile == nullptr || profile->GetShowGhost();
}

TrackResource* RaceMode::GetTrackResource() const { return mTrack.Get(); }

// A resource without a scene root is kept, but the scene set before stays in use.
void RaceMode::SetTrackResource(TrackResource* track)
{
    mTrack = track;
    if (mTrack && mTrack->GetSceneRoot() != nullptr)
        SetScene(mTrack->GetSceneRoot(), mTrack->GetSkyBox(), mTrack->GetTrackCurve());
}

SkierResource* RaceMode::GetSkierResource() const { return mSkierResource.Get(); }
void RaceMode::SetSkierResource(SkierResource* skier) { mSkierResource = skier; }

// The result is always above 0, so callers may divide by it or step along the track with it. A
// missing entry, or one of 0 or less, gives 100.
int32_t RaceMode::GetSplitTimeDistance()
{
    int32_t distance = 100;
    Application* application = GetSystemApplication();
    auto* config = dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
    if (config == nullptr || !ReadTrackSplitTimeDistance(config, mTrackName, distance) || distance <= 0)
        return 100;
    return distance;
}

// -1 stands for no configuration, the same value the constructor gives mTrackId before a track is
// set.
int32_t RaceMode::GetConfiguredTrackId(const String& trackName)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    return config != nullptr ? config->GetTrackId(trackName) : -1;
}

// Null leaves the present jump as it is.
void RaceMode::RestoreJumpInfo(const JumpInfo* jump)
{
    if (jump != nullptr)
        mJump = *jump;
}

} // namespace Ro3
