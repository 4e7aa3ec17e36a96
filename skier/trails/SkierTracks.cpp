/*
 * Lays one strip per ski on the terrain, coloured by the ground feature, the weather and the
 * racer's track strength. StepUpdate finds the ground under both skis, then starts, continues or
 * ends each strip. Update only moves strips that are already open to the drawn pose, reusing the
 * feature value from the last step. The per-ski arrays share one index, 0 for left and 1 for
 * right.
 */
#include "skier/trails/SkierTracks.h"

#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "skier/trails/TrailGround.h"
#include "skier/trails/TrailRacer.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkierTracks, "SkierTracks", Object);

namespace {

TrailStrip::Style TrackStyle()
{
    TrailStrip::Style style;
    style.halfWidth = SkierTracks::HALF_WIDTH;
    style.skiTrackUv = true;
    style.logName = "VehicleSkidmarks";
    style.triangleFailure = "VehicleSkidmarks: failed to add skidmark tri";
    return style;
}

const TrailRacer::Contact kSkis[2] = {TrailRacer::LEFT_SKI, TrailRacer::RIGHT_SKI};

} // namespace

// The weather is held as a pointer and read whenever a colour is computed, so a change shows in
// the next one; the pointed-to value must outlive this object.
SkierTracks::SkierTracks(DecalLMesh* mesh, TrailRacer* racer, const int32_t* weatherId,
                         const FeatureSource* featureMap, const RayQueryP2* ground)
    : mRacer(racer), mWeatherId(weatherId), mFeatureMap(featureMap), mGround(ground), mLastUpdateTime(-1.0),
      mUpdated(false)
{
    for (int32_t ski = 0; ski < 2; ++ski) {
        mStrips[ski] = std::make_unique<TrailStrip>(mesh, TrackStyle());
        mOnGround[ski] = false;
        mFeatureValue[ski] = 0;
        mPlaced[ski] = false;
        mTerrainPoint[ski] = Vector3f(0.0f, 0.0f, 0.0f);
        mTerrainNormal[ski] = Vector3f(0.0f, 1.0f, 0.0f);
    }
}

SkierTracks::~SkierTracks() = default;

// In snow weather the track is white. Otherwise the feature value picks a grey from 0.5 to 1.0: 51
// gives 0.2 towards white, so 0.6. A null weather pointer counts as not snow.
ColorRGBA SkierTracks::TrackColor(int32_t featureValue) const
{
    ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    if (mWeatherId == nullptr || *mWeatherId != SNOW_WEATHER) {
        const float towardsWhite = static_cast<float>(std::clamp(featureValue, 0, 255)) / 255.0f;
        const float grey = 0.5f + 0.5f * towardsWhite;
        color = ColorRGBA(grey, grey, grey, 1.0f);
    }
    // A fully faded racer gets alpha 0. Otherwise 0.2 is added to the strength and the sum is
    // capped at 1: 0.5 gives 0.7, and 0.9 gives 1.0.
    if (mRacer != nullptr && mRacer->IsFaded() && !(mRacer->GetFadeValue() > 0.0f))
        color.a = 0.0f;
    else
        color.a = std::clamp(mRacer != nullptr ? mRacer->GetTrackStrength() + 0.2f : 0.2f, 0.0f, 1.0f);
    return color;
}

bool SkierTracks::Place(int32_t ski, bool stepPose)
{
    Vector3f contact(0.0f, 0.0f, 0.0f);
    if (!mRacer->GetContactPoint(kSkis[ski], stepPose, contact) ||
        !TrailGround::Pick(mGround, contact, mTerrainPoint[ski], mTerrainNormal[ski])) {
        LogWarning("VehicleSkidmarks::SetSkidmarkPos() failed");
        return false;
    }
    return true;
}

void SkierTracks::StepUpdate(double time)
{
    if (mRacer == nullptr || !mRacer->IsRacing())
        return;
    if (!(time > mLastUpdateTime)) {
        mUpdated = false;
        return;
    }
    mUpdated = true;
    for (int32_t ski = 0; ski < 2; ++ski)
        mPlaced[ski] = Place(ski, true);
    const bool fallen = mRacer->IsFallen();
    // A racer that isn't fading counts as visible whatever its fade value; a fade of exactly
    // MIN_FADE still passes.
    const bool visible = !mRacer->IsFaded() || !(mRacer->GetFadeValue() < MIN_FADE);
    const bool fast = mRacer->GetSquaredSpeed() > MIN_SQUARED_SPEED;
    for (int32_t ski = 0; ski < 2; ++ski) {
        TrailStrip& strip = *mStrips[ski];
        strip.ClearChanged();
        // Without terrain under it, a ski's strip is neither continued nor ended in this step, and
        // its last feature value stays.
        if (!mPlaced[ski])
            continue;
        mOnGround[ski] = mRacer->HasGroundContact() && !fallen;
        const int32_t feature = mFeatureMap != nullptr ? mFeatureMap->GetFeature(mTerrainPoint[ski], false, 0) : 0;
        mFeatureValue[ski] = std::clamp(feature, 0, 255);
        const bool lay = visible && mOnGround[ski] && fast;
        const Vector3f centre = TrailGround::Centre(mTerrainPoint[ski], mTerrainNormal[ski]);
        const ColorRGBA color = TrackColor(mFeatureValue[ski]);
        // An open strip ends as soon as one condition for laying fails, so a jump, a fall or slow
        // skiing leaves a gap, and the next valid step starts a new strip with a fresh side axis.
        if (strip.IsOpen()) {
            if (lay)
                strip.Continue(centre, mTerrainNormal[ski], color);
            else
                strip.End();
        } else if (lay) {
            strip.Start(centre, mTerrainNormal[ski], mRacer->GetSideAxis(), color);
        }
    }
    mLastUpdateTime = time;
}

void SkierTracks::Update()
{
    if (mRacer == nullptr || !mRacer->IsRacing() || mRacer->IsFallen() || !mUpdated)
        return;
    for (int32_t ski = 0; ski < 2; ++ski) {
        TrailStrip& strip = *mStrips[ski];
        // A closed strip is left alone here, because starting and ending are decided in StepUpdate
        // alone.
        if (!strip.IsOpen() || !Place(ski, false))
            continue;
        strip.ClearChanged();
        strip.Continue(TrailGround::Centre(mTerrainPoint[ski], mTerrainNormal[ski]), mTerrainNormal[ski],
                       TrackColor(mFeatureValue[ski]));
    }
}

void SkierTracks::UpdateBounds()
{
    for (auto& strip : mStrips)
        strip->UpdateBound();
}

// Ends both strips but keeps the last step time, so the next StepUpdate still needs a later time
// to lay anything.
void SkierTracks::Clear()
{
    for (auto& strip : mStrips) {
        strip->ClearChanged();
        strip->End();
    }
}

} // namespace Ro3
