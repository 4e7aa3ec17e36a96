#pragma once
// A skier racing in the game's race mode: the racer the mode steps (an
// Avatar) over a Skier, and the skier's window on its race (SkierRaceHost),
// answered from the race mode. The skier's race events reach the mode's queue
// naming this racer, so the mode and its states see one racer per skier.
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"
#include "skier/skier/SkierRaceHost.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class RaceMode;
class Skier;

class RaceSkier : public Avatar, public SkierRaceHost {
    RO3_DECLARE_RTTI
public:
    // The player's skier of the race mode's track, weather and race type.
    RaceSkier(RaceMode* raceMode, Object* playerInfo, Object* appearanceSettings, int32_t credit,
              int32_t bestFinishTimeBefore);
    // A skier replaying the record.
    RaceSkier(RaceMode* raceMode, RaceData* record, bool noSimulation);
    ~RaceSkier() override;

    Skier* GetSkier() const { return mSkier.get(); }

    // ---- Avatar: the skier does the work
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t key, bool pressed) override;
    void StartPhysics() override;
    int32_t GetStepsDue(double clock) override;
    void DoStep() override;
    void UpdateFrame(double clock) override;
    void SetPose(const Matrix3f& orientation, const Vector3f& position) override;
    int32_t GetSpeedValue() override;
    Vector3f GetMotion() override;
    void SetFadeFactor(float fadeFactor) override;
    void SetVolume(float volume) override;
    // The hidden word's animation plays on the skier.
    void SetEasterEgg(bool on) override;
    void SetSkeletonBlendWeight(float weight) override;
    void PauseSounds(bool paused) override;
    void SetShadowLevel(int32_t shadowLevel) override;
    void UpdateModel(double clock) override;
    RigidBodyP2* GetRootBody() override;
    bool IsPhysicsRunning() override;
    // The skier runs its race rules itself, as its world's step listener.
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override;
    double GetPhysicsTime() override;
    bool IsFallen() override;
    bool IsAirborne() override;
    Vector3f GetPosition() override;
    RaceData* GetRaceData() override;
    RaceData* GetRecordedRaceData() override;

    float GetFadeFactor() const { return mFadeFactor; }
    // The TV camera shows this racer whatever camera is chosen while set.
    void SetTakeOver(bool takeOver) { mTakeOver = takeOver; }
    bool IsTakeOver() const { return mTakeOver; }

    // ---- SkierRaceHost: the race mode's answers
    TrackResource* GetTrackResource() override;
    SkierResource* GetSkierResource() override;
    Node* GetRaceScene() override;
    String GetScenePath() override;
    const SegmentedCurvef* GetTrackCurve() override;
    int32_t GetCheckpointCount() override;
    int32_t GetCheckpointDistance(int32_t index) override;
    int32_t GetFlagPairCount() override;
    bool GetFlagPosition(int32_t pair, int32_t side, Vector3f& position) override;
    void ReleaseDynamicNode(int32_t pair, int32_t side) override;
    Node* GetFlagNode(int32_t pair, int32_t side) override;
    void UseDynamicNode(int32_t pair, int32_t side, Spatial* node) override;
    Renderer* GetRenderer() override;
    int32_t GetStartPosition() override;
    int32_t GetRaceType() override;
    bool HasRacingLines() override;
    bool IsDeveloperMode() override;
    double GetRaceClock() override;
    bool IsAnyAvatarFallen() override;
    int32_t GetSplitTimeDistance() override;
    int32_t GetConfiguredTrackId(const String& trackName) override;
    Ptr<Object> CreateHistorySnapshot() override;
    void RestoreHistorySnapshot(Object* snapshot) override;
    void QueueRaceStopped(Skier* skier, RaceData* raceData) override;
    void QueueCheckpoint(Skier* skier, int32_t index) override;
    void QueuePreCheckpoint(Skier* skier, int32_t index, int32_t predictedMilliseconds) override;
    void QueueJump(Skier* skier, bool landed, float length) override;
    void TriggerAchievement(int32_t id) override;
    int32_t GetParticleLevel() override;
    bool IsDrawn() override;
    int32_t GetWeatherId() override;
    float GetAvatarVolume() override;
    // The graphics option "shadow" (1 without a configuration).
    int32_t GetShadowLevel() override;
    // The player's next racing-line colour at half alpha.
    ColorRGBA GetNextRacingLineColor() override;

private:
    RaceMode* Mode() const { return GetRaceMode(); }

    std::unique_ptr<Skier> mSkier;
    double mClock;
    float mFadeFactor;
    float mVolume;
    bool mTakeOver = false;
};

} // namespace Ro3
