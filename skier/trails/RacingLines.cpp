/*
 * Turns a racer's contact points into a ribbon on the terrain. StepUpdate decides after each
 * physics step whether the strip grows or ends, and Update moves an open strip to the drawn pose
 * between steps. Both go through Place, which stores the terrain point and normal, and then Lay,
 * which reads them, so Lay must follow a successful Place.
 */
#include "skier/trails/RacingLines.h"

#include "core/system/Log.h"
#include "skier/trails/TrailGround.h"
#include "skier/trails/TrailRacer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RacingLines, "RacingLines", Object);

namespace {

TrailStrip::Style LineStyle()
{
    TrailStrip::Style style;
    style.halfWidth = RacingLines::HALF_WIDTH;
    style.skiTrackUv = false;
    style.logName = "RacingLines";
    style.triangleFailure = "RacingLines: failed to add line tri";
    return style;
}

} // namespace

RacingLines::RacingLines(TrailRacer* racer, DecalLMesh* mesh, const ColorRGBA& color, const RayQueryP2* ground)
    : mRacer(racer), mGround(ground), mStrip(mesh, LineStyle()), mColor(color), mBaseAlpha(color.a),
      mTerrainPoint(0.0f, 0.0f, 0.0f), mTerrainNormal(0.0f, 1.0f, 0.0f), mLastUpdateTime(-1.0), mStepCounter(0),
      mFallen(false), mUpdated(false)
{
}

RacingLines::~RacingLines() = default;

bool RacingLines::Place(const Vector3f& contact)
{
    if (!TrailGround::Pick(mGround, contact, mTerrainPoint, mTerrainNormal)) {
        LogWarning("RacingLines::SetLinePos() failed");
        return false;
    }
    return true;
}

void RacingLines::Lay()
{
    const Vector3f centre = TrailGround::Centre(mTerrainPoint, mTerrainNormal);
    mStrip.ClearChanged();
    if (mStrip.IsOpen())
        mStrip.Continue(centre, mTerrainNormal, mColor);
    else
        mStrip.Start(centre, mTerrainNormal, mRacer->GetSideAxis(), mColor);
}

void RacingLines::StepUpdate(double time)
{
    if (mRacer == nullptr || !mRacer->IsRacing())
        return;
    // A repeated or earlier time clears mUpdated, which also makes Update skip its work until a
    // newer step arrives.
    if (!(time > mLastUpdateTime)) {
        mUpdated = false;
        return;
    }
    mUpdated = true;
    const bool fallen = mRacer->IsFallen();
    // Counts upright steps: after a fall the counter goes 0, 1, 2, 3, and laying resumes at 3.
    mStepCounter = fallen ? 0 : mStepCounter + 1;
    // Scales from the base alpha, not the current one, so repeated steps don't compound: base 0.8
    // at fade 0.5 stays 0.4.
    if (mRacer->IsFaded())
        mColor.a = mRacer->GetFadeValue() * mBaseAlpha;
    Vector3f contact(0.0f, 0.0f, 0.0f);
    const bool placed = mRacer->GetContactPoint(TrailRacer::BODY, true, contact) && Place(contact);
    if (placed && !fallen && mStepCounter >= STEPS_BEFORE_LINE)
        Lay();
    if (fallen && !mFallen)
        mStrip.End();
    mLastUpdateTime = time;
    mFallen = fallen;
}

void RacingLines::Reset()
{
    mStrip.End();
    mStepCounter = 0;
    mFallen = false;
    mUpdated = false;
    // Below zero, so a clock restarting at 0 passes the time check in StepUpdate.
    mLastUpdateTime = -1.0;
}

void RacingLines::UpdateBounds() { mStrip.UpdateBound(); }

void RacingLines::Update()
{
    if (mRacer == nullptr || !mRacer->IsRacing() || mRacer->IsFallen() || !mUpdated || !mStrip.IsOpen())
        return;
    Vector3f contact(0.0f, 0.0f, 0.0f);
    if (mRacer->GetContactPoint(TrailRacer::BODY, false, contact) && Place(contact))
        Lay();
}

} // namespace Ro3
