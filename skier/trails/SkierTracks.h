#pragma once
// The two ski tracks cut into the snow, one under each ski: laid while the ski
// is on the ground, the racer is at least half visible and faster than 5 m/s,
// closed when the ski leaves the ground or slows down. Each pair is tinted by
// the snow under it (white in snowfall, else grey to white by the feature
// map) and takes the racer's track strength as alpha. All racers' tracks
// share the skier resource's "SkierTracks" mesh.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "skier/trails/TrailStrip.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class DecalLMesh;
class FeatureSource;
class RayQueryP2;
class TrailRacer;

class SkierTracks : public Object {
    RO3_DECLARE_RTTI
public:
    static constexpr float HALF_WIDTH = 0.15f;
    // The weather in which every track is white.
    static constexpr int32_t SNOW_WEATHER = 4;
    // Squared speed a ski must pass to cut a track (5 m/s).
    static constexpr float MIN_SQUARED_SPEED = 25.0f;
    static constexpr float MIN_FADE = 0.5f;

    // The weather id is read at each placement (the race's; null counts as
    // no snowfall); the feature map tints, none counts as 0.
    SkierTracks(DecalLMesh* mesh, TrailRacer* racer, const int32_t* weatherId, const FeatureSource* featureMap,
                const RayQueryP2* ground);
    ~SkierTracks() override;

    // After a physics step at the time, over both skis (left first).
    void StepUpdate(double time);
    // Once per drawn frame, with the drawn pose.
    void Update();
    // Fits both open fragments' bounds around them (once a drawn frame, after
    // the updates: the decal mesh draws what the camera sees of the bounds).
    void UpdateBounds();
    // Clears both fragments' changed marks and ends the open ones.
    void Clear();

    // The colour of a pair laid now over the feature value.
    ColorRGBA TrackColor(int32_t featureValue) const;
    const TrailStrip& GetStrip(int32_t ski) const { return *mStrips[ski == 0 ? 0 : 1]; }
    bool IsOnGround(int32_t ski) const { return mOnGround[ski == 0 ? 0 : 1]; }
    int32_t GetFeatureValue(int32_t ski) const { return mFeatureValue[ski == 0 ? 0 : 1]; }
    bool WasUpdated() const { return mUpdated; }

private:
    bool Place(int32_t ski, bool stepPose);

    TrailRacer* mRacer;
    const int32_t* mWeatherId;
    const FeatureSource* mFeatureMap;
    const RayQueryP2* mGround;
    std::unique_ptr<TrailStrip> mStrips[2];
    bool mOnGround[2];
    int32_t mFeatureValue[2];
    bool mPlaced[2];
    Vector3f mTerrainPoint[2];
    Vector3f mTerrainNormal[2];
    double mLastUpdateTime;
    bool mUpdated;
};

} // namespace Ro3
