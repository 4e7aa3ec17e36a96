#pragma once
// The abstract racer of a race: what the race mode steps, asks for its position
// and times, and reports on. The player's skier, ghosts, replays, live
// opponents and validation runs all derive from it. It owns the racer's two
// race records (the own race it writes, the recorded race it replays or keeps
// as a saved copy), the few per-run values the race mode and the HUD read, and
// the one stepping policy every racer shares (DoMultipleSteps). As a listener
// of its physics world it hears of every step and runs the race rules over
// the movement of that step.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/objects/RttiObject.h"
#include "core/scene/SegmentedCurve.h"
#include "physics/StepListenerP2.h"
#include "race/records/RaceData.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class KeyEvent;
class RaceMode;
class RigidBodyP2;
class TrackResource;

class Avatar : public RttiObject, public StepListenerP2 {
    RO3_DECLARE_RTTI
public:
    // How far before a checkpoint Beam puts the racer, metres.
    static constexpr float BEAM_BEFORE_CHECKPOINT = 0.4f;
    // How far behind its nearest track point ResetToTrack puts the racer, metres.
    static constexpr float RESET_BEHIND = 30.0f;

    // Both race records none, every run value 0.
    explicit Avatar(RaceMode* raceMode = nullptr);
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;
    // Releases the own race and the recorded race.
    ~Avatar() override;

    // ---- Step listening

    // Position = GetPosition; step start time = worldTime.
    virtual void OnStepBegin(double worldTime);
    // The new position from GetPosition, then the race rules over the move from
    // the old one during the step.
    virtual void OnStepEnd(double worldTime);
    // Without arguments; a racer fills it in or leaves it empty.
    virtual void ReservedStepHook() = 0;

    // ---- Racer operations

    virtual void ApplyKeyInput(int32_t key, bool pressed) = 0;
    // Developer keys; the base has none.
    virtual void HandleDebugKey(KeyEvent* event);
    virtual void StartPhysics() = 0;
    // Physics steps due at the race clock.
    virtual int32_t GetStepsDue(double clock) = 0;
    // One physics step.
    virtual void DoStep() = 0;
    // Once per render frame.
    virtual void UpdateFrame(double clock) = 0;
    virtual void SetPose(const Matrix3f& orientation, const Vector3f& position) = 0;
    // The speed figure the race rules keep as the top speed.
    virtual int32_t GetSpeedValue() = 0;
    virtual Vector3f GetMotion() = 0;
    virtual void SetFadeFactor(float fadeFactor) = 0;
    virtual void SetVolume(float volume) = 0;
    // With one argument; the base does nothing.
    virtual void ReservedHook(int32_t value);
    // The race's hidden word: a racer with a start animation plays its
    // hidden one in its place while the flag is set; the base ignores it.
    virtual void SetEasterEgg(bool on);
    // The weight of the hidden start animation against the start animation
    // (0: the start animation alone); the base ignores it.
    virtual void SetSkeletonBlendWeight(float weight);
    virtual void PauseSounds(bool paused) = 0;
    // The graphics settings' shadow level: below 1 the racer casts no shadow.
    virtual void SetShadowLevel(int32_t shadowLevel) = 0;
    virtual void UpdateModel(double clock) = 0;
    virtual RigidBodyP2* GetRootBody() = 0;
    virtual bool IsPhysicsRunning() = 0;
    // The race rules over one step's movement.
    virtual void CheckRaceRules(const Vector3f& oldPosition, const Vector3f& newPosition, double stepStart,
                                double stepSeconds) = 0;
    // Physics steps taken so far.
    virtual int32_t GetFrame() = 0;
    // The time the racer's physics has reached: its start time plus a step's
    // length for every step taken; the cameras take their samples of the
    // racer at it. 0 for a racer without physics of its own.
    virtual double GetPhysicsTime();
    // Onto the track 0.4 m before the next checkpoint (a developer aid).
    virtual void Beam();
    // Onto the track 30 m behind the track point nearest to the racer, on the
    // terrain.
    virtual void ResetToTrack();

    // ---- Values the race mode and the HUD read

    virtual int32_t GetDistanceTravelled();
    // The own race's, 0 without one.
    virtual int32_t GetFinalTime();
    virtual int32_t GetCheckpointCount();
    // 0 without an own race or for an index outside 0 to count - 1.
    virtual int32_t GetCheckpointTime(int32_t index);
    virtual int32_t GetRecordedCheckpointCount();
    virtual int32_t GetRecordedCheckpointTime(int32_t index);
    virtual double GetJumpDistance();
    // The nick of the own race's player, empty without one.
    virtual std::wstring GetPlayerName();
    // The position stored at the start of the current physics step.
    virtual Vector3f GetPosition();
    virtual int32_t GetTrackDistanceInt();
    virtual double GetTrackDistance();
    // Not counted: the avatar keeps its reference.
    virtual RaceData* GetRaceData();
    virtual RaceData* GetRecordedRaceData();
    // The rotation whose third column is the direction (see the .cpp).
    virtual void MakeOrientation(Matrix3f& out, const Vector3f& direction);
    // Takes at most one physics step when one is due at the clock; whether it
    // did. The race mode calls it for every racer, over and over within one
    // render frame, until no racer steps.
    virtual bool DoMultipleSteps(double clock);
    virtual bool IsFallen() = 0;
    virtual bool IsAirborne() = 0;
    // Milliseconds a run that has ended may lie behind the recorded one before
    // it is stopped.
    virtual int32_t GetStopAllowance(int32_t finishState, bool shortAllowance);
    // Recorded race = a clone of the record (none for none).
    virtual void SetRecordedRaceData(RaceData* record);
    // Keeps a copy of an own race that was not stopped as the recorded race.
    virtual bool SaveRaceData();
    // Puts the recorded race back as the own race: a clone of it when keepCopy,
    // else the record itself, leaving no recorded race. False without one.
    virtual bool RestoreRaceData(bool keepCopy);

    // ---- The race modes' names for some of the above
    // The race's fade: one number makes a racer transparent, quiet and thin in spray.
    void SetTransparency(float alpha) { SetFadeFactor(alpha); }
    void SetSoundVolume(float volume) { SetVolume(volume); }
    // A paused race holds its racers' sounds.
    void SetPaused(bool paused) { PauseSounds(paused); }
    // The update that depends on the camera: the model at the clock (its
    // level of detail is chosen by the camera).
    void UpdateForCamera(double clock) { UpdateModel(clock); }
    bool IsCrashed() { return IsFallen(); }
    RaceData* GetOwnRaceRecord() { return GetRaceData(); }
    RaceData* GetReplayedRaceRecord() { return GetRecordedRaceData(); }

    // ---- StepListenerP2: the world's step calls

    void PreStep(double time) override { OnStepBegin(time); }
    void PostStep(double time) override { OnStepEnd(time); }

    // ---- Set-up and the run values the racer's rules write

    RaceMode* GetRaceMode() const { return mRaceMode; }
    void SetRaceMode(RaceMode* raceMode) { mRaceMode = raceMode; }
    // The own race this avatar writes during the run (none allowed).
    void SetRaceData(RaceData* record) { mOwnRace = record; }
    // Where Beam and ResetToTrack find the track: its curve, the checkpoint
    // distances along it (metres; the last is the finish line) and the track
    // resource for the terrain height. Not owned; the race mode keeps them for
    // the avatar's life.
    void SetCourse(const SegmentedCurvef* trackCurve, const Array<int32_t>& checkpointDistances,
                   TrackResource* track);
    const SegmentedCurvef* GetTrackCurve() const { return mTrackCurve; }
    const Array<int32_t>& GetCheckpointDistances() const { return mCheckpointDistances; }
    TrackResource* GetTrack() const { return mTrack; }

    int32_t GetNextCheckpoint() const { return mNextCheckpoint; }
    void SetNextCheckpoint(int32_t index) { mNextCheckpoint = index; }
    double GetDistanceTravelledExact() const { return mDistanceTravelled; }
    void SetDistanceTravelled(double metres) { mDistanceTravelled = metres; }
    const Vector3f& GetVelocity() const { return mVelocity; }
    void SetVelocity(const Vector3f& velocity) { mVelocity = velocity; }
    void SetTrackDistance(double metres) { mTrackDistance = metres; }
    void SetJumpDistance(double metres) { mJumpDistance = metres; }
    double GetStepStartTime() const { return mStepStartTime; }
    const Vector3f& GetStoredPosition() const { return mPosition; }

protected:
    RaceMode* mRaceMode;
    Ptr<RaceData> mRecordedRace;
    Ptr<RaceData> mOwnRace;
    int32_t mNextCheckpoint;
    double mDistanceTravelled;
    Vector3f mPosition;
    Vector3f mVelocity;
    double mTrackDistance;
    double mJumpDistance;
    double mStepStartTime;

private:
    // The rotation from a track direction: columns up x d, d x (up x d), d.
    static Matrix3f OrientationFromDirection(const Vector3f& direction);

    const SegmentedCurvef* mTrackCurve;
    Array<int32_t> mCheckpointDistances;
    TrackResource* mTrack;
};

} // namespace Ro3
