#pragma once
// The race mode of the game's TV mode: an unattended renderer that fetches the
// best run of a track from the game server, replays it and writes the replay
// as numbered JPEG images, 25 a second of race time, each the average of 16
// rendered sub-frames. The race clock moves only while a capture runs, by a
// fixed step per rendered frame, so the images do not depend on how fast the
// machine draws. A small menu ("tvmenu") starts a batch of capture jobs or
// quits; jobs wait in a queue and run one after the other.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "race/cameras/GameCameras.h"
#include "race/mode/RaceMode.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class FrameCapture;
class PerspectiveCamera;

class RaceTvMode : public RaceMode {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kFramesPerSecond = 25;
    static constexpr int32_t kSubFrames = 16;

    RaceTvMode();
    ~RaceTvMode() override;

    // The race states, then the TV replay and the TV menu.
    void Initialize() override;
    // The frame time is ignored: a capture advances the race by 1 / (images a
    // second x sub-frames) a frame; outside a capture the race stands still.
    void Update(double frameTime) override;
    // The track seen through the active camera, the race mode's drawing, then
    // the capture step while capturing.
    void Draw() override;
    // A server answer for a capture job reaches that job while it runs (jobs
    // are not registered states); everything else as in the race mode.
    bool HandleEvent(Event* event) override;
    // The cameras, no menu-back ads, then the TV menu.
    void Start() override;
    // The game's camera set: the replay of a capture is filmed through the TV
    // camera, which follows the replayed racer.
    void InitCameras() override;
    // The game's choice over the chosen camera (GameCameras); before the
    // cameras are made, the engine's.
    Camera* GetActiveCamera() override;
    // The race mode's start, then the skier resource the game loaded with its
    // global resources, for the replayed racers.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t extra) override;
    // The race mode's scene, lit, with a camera behind the start for the menu.
    void SetupScene() override;
    // Never a tournament: -1.
    int32_t GetRaceExtra() override { return -1; }
    // With no racer (before the first replay) the first ghost record.
    RaceDataBase* GetLiveRaceData() override;

    // ---- Jobs

    // The queue owns the state until it runs; the state learns its mode now.
    void QueueJob(StateMachineState* job);
    int32_t GetJobCount() const { return mJobs.GetQuantity(); }
    // The first waiting job becomes the mode's state; without one, the TV menu.
    void NextJob();

    // ---- Capture

    // Starts writing images named prefix + image number; false (logged, no
    // capture) when the frame capture cannot be prepared or a rate is below 1.
    bool StartCapture(const String& prefix, int32_t framesPerSecond, int32_t subFrames);
    void StopCapture() { mCapturing = false; }
    bool IsCapturing() const { return mCapturing; }
    int32_t GetSubFrameCounter() const { return mSubFrameCounter; }
    int32_t GetFramesPerSecond() const { return mFramesPerSecond; }
    int32_t GetSubFrames() const { return mSubFrames; }
    const String& GetImagePrefix() const { return mImagePrefix; }
    // Race seconds a rendered frame advances while capturing.
    double GetCaptureStep() const;

    // "track12_tournament-1_rank1_": the start of a job's image names.
    static String MakeImagePrefix(int32_t trackId, int32_t tournamentId, int32_t rank);
    // prefix + the image number in at least four digits ("..._0007").
    static String MakeImageName(const String& prefix, int32_t image);

    // The TV states this mode registered.
    StateMachineState* GetStateTvMenu() const { return mTvMenu.Get(); }
    StateMachineState* GetStateTvReplay() const { return mTvReplay.Get(); }

protected:
    // The frame capture: sized for the screen; adds the frame just drawn;
    // writes the average as name + ".jpg"; clears the sums. Tests replace them.
    virtual bool PrepareFrameCapture();
    virtual void AccumulateFrame();
    virtual bool WriteImage(const String& name);
    virtual void ResetFrameCapture();

private:
    void CaptureStep();
    Camera* GetSceneCamera();
    void SetRacerLodCamera(Camera* camera);

    Array<Ptr<StateMachineState>> mJobs;
    bool mCapturing;
    std::unique_ptr<FrameCapture> mCapture;
    String mImagePrefix;
    int32_t mFramesPerSecond;
    int32_t mSubFrames;
    int32_t mSubFrameCounter;
    Ptr<StateMachineState> mTvMenu;
    Ptr<StateMachineState> mTvReplay;
    Ptr<PerspectiveCamera> mStartCamera;
    GameCameras mGameCameras;
    Ptr<Light> mSun;
    bool mSceneBound;
};

} // namespace Ro3
