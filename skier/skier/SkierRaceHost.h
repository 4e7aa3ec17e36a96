#pragma once
// What a skier reads of the race it runs in and tells it: the track curve,
// the checkpoints and gates, the start position, the race type and options,
// the history snapshots the race keeps beside the skier's own, the race
// events and the achievements. The game's race mode implements it; tests and
// the headless harness bring small ones of their own.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

template <class Real> class SegmentedCurve;
using SegmentedCurvef = SegmentedCurve<float>;
class Node;
class RaceData;
class Renderer;
class Skier;
class SkierResource;
class Spatial;
class TrackResource;

class SkierRaceHost {
public:
    virtual ~SkierRaceHost() = default;

    // The loaded track and skier content; null while none is loaded.
    virtual TrackResource* GetTrackResource() = 0;
    virtual SkierResource* GetSkierResource() = 0;
    // The race scene (banner collision shapes are looked up in it); may be null.
    virtual Node* GetRaceScene() = 0;
    // The scene path of the track, e.g. "scene/demo/demo".
    virtual String GetScenePath() = 0;

    // The track curve; null without one.
    virtual const SegmentedCurvef* GetTrackCurve() = 0;
    // Checkpoint distances in whole metres along the curve; the last is the finish line.
    virtual int32_t GetCheckpointCount() = 0;
    virtual int32_t GetCheckpointDistance(int32_t index) = 0;
    // The gates: each has a first (side 0) and second (side 1) flag.
    virtual int32_t GetFlagPairCount() = 0;
    // The flag's world position; false outside the pairs.
    virtual bool GetFlagPosition(int32_t pair, int32_t side, Vector3f& position) = 0;
    // The skier no longer shows the flag of the side moving.
    virtual void ReleaseDynamicNode(int32_t pair, int32_t side) = 0;
    // The track's scene node of the flag (side 0 the gate's first); the skier
    // copies the flag mesh three first children below it when the flag is
    // knocked into motion. Null when the race has none: that flag never moves.
    virtual Node* GetFlagNode(int32_t pair, int32_t side)
    {
        (void)pair;
        (void)side;
        return nullptr;
    }
    // The skier shows the flag of the side moving: the node stands in for the
    // static flag until the matching ReleaseDynamicNode.
    virtual void UseDynamicNode(int32_t pair, int32_t side, Spatial* node)
    {
        (void)pair;
        (void)side;
        (void)node;
    }
    // The renderer that moving flag meshes bind to; null without one.
    virtual Renderer* GetRenderer() { return nullptr; }
    // Millimetres along the track curve.
    virtual int32_t GetStartPosition() = 0;

    virtual int32_t GetRaceType() = 0;
    virtual bool HasRacingLines() = 0;
    virtual bool IsDeveloperMode() = 0;
    virtual double GetRaceClock() = 0;
    // Whether any racer of the race lies fallen.
    virtual bool IsAnyAvatarFallen() = 0;
    // Metres before a checkpoint at which its forecast is announced (the
    // track's configured split-time distance).
    virtual int32_t GetSplitTimeDistance() = 0;
    // The configured id of a track name, -1 when unknown.
    virtual int32_t GetConfiguredTrackId(const String& trackName) = 0;

    // The race's own part of a skier's history entry, and its restore.
    virtual Ptr<Object> CreateHistorySnapshot() = 0;
    virtual void RestoreHistorySnapshot(Object* snapshot) = 0;

    // Race events, handled by the race after the current physics pass.
    virtual void QueueRaceStopped(Skier* skier, RaceData* raceData) = 0;
    virtual void QueueCheckpoint(Skier* skier, int32_t index) = 0;
    virtual void QueuePreCheckpoint(Skier* skier, int32_t index, int32_t predictedMilliseconds) = 0;
    // Take-off (landed false, length 0) and landing with the jump's length in metres.
    virtual void QueueJump(Skier* skier, bool landed, float length) = 0;
    virtual void TriggerAchievement(int32_t id) = 0;
    // The graphics settings' shadow level the skier's model starts with
    // (below 1: no shadow).
    virtual int32_t GetShadowLevel() { return 1; }
    // Whether the race is ever seen or heard. A skier of a race that is only
    // checked (a validation replay) lays no trails and keeps no pose of the
    // step before, which only the drawn frames between steps blend from.
    virtual bool IsDrawn() { return true; }
    // The graphics settings' particle level (0 none, no snow spray).
    virtual int32_t GetParticleLevel() { return 0; }
    // The race's weather (4 is snowfall).
    virtual int32_t GetWeatherId() { return 0; }
    // The active player's volume of racers' sounds (0 to 1).
    virtual float GetAvatarVolume() { return 1.0f; }
    // The colour of the next replayed racer's racing line.
    virtual ColorRGBA GetNextRacingLineColor() { return ColorRGBA(1.0f, 0.2f, 0.2f, 0.5f); }
};

} // namespace Ro3
