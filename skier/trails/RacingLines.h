#pragma once
// The coloured ribbon along the path a replayed racer takes, so the player
// sees the line of a ghost or a replay. Laid under the racer's body after
// every physics step (not while fallen, and only from the third step after
// getting up), slid to the drawn pose once per frame, and faded with the
// racer. All racers' lines share the skier resource's "racingLines" mesh.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "skier/trails/TrailStrip.h"

#include <cstdint>

namespace Ro3 {

class DecalLMesh;
class RayQueryP2;
class TrailRacer;

class RacingLines : public Object {
    RO3_DECLARE_RTTI
public:
    static constexpr float HALF_WIDTH = 0.35f;
    // Steps after getting up before the line goes on.
    static constexpr int32_t STEPS_BEFORE_LINE = 3;

    // The ground is the track's terrain the line is laid on; none lays nothing.
    RacingLines(TrailRacer* racer, DecalLMesh* mesh, const ColorRGBA& color, const RayQueryP2* ground);
    ~RacingLines() override;

    // After a physics step at the time (seconds since the world's start).
    void StepUpdate(double time);
    // Once per drawn frame, with the drawn pose.
    void Update();
    // Fits the open fragment's bound around it (once a drawn frame, after
    // the updates: the decal mesh draws what the camera sees of the bound).
    void UpdateBounds();
    // Starts the line afresh (a restart or rewind of the race): the open
    // strip is closed where it lies, and a new one begins as at the start
    // of a run, a few steps after the racer is going, whatever clock the
    // racer steps from now on.
    void Reset();

    const ColorRGBA& GetColor() const { return mColor; }
    int32_t GetStepCounter() const { return mStepCounter; }
    bool WasUpdated() const { return mUpdated; }
    const TrailStrip& GetStrip() const { return mStrip; }

private:
    // Finds the terrain under the contact point; false (logged) without one.
    bool Place(const Vector3f& contact);
    void Lay();

    TrailRacer* mRacer;
    const RayQueryP2* mGround;
    TrailStrip mStrip;
    ColorRGBA mColor;
    float mBaseAlpha;
    Vector3f mTerrainPoint;
    Vector3f mTerrainNormal;
    double mLastUpdateTime;
    int32_t mStepCounter;
    bool mFallen;
    bool mUpdated;
};

} // namespace Ro3
