#include "skier/skier/Skier.h"

#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "physics/CollisionSetP2.h"
#include "physics/debug/PhysicsDebugViewP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/skier/StepListenerGroupP2.h"
#include "profile/settings/SkiSettings.h"
#include "race/base/RaceModeBase.h"
#include "race/records/KeyEventStream.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/generated/DecalLMesh.h"
#include "skier/model/SkierModel.h"
#include "skier/model/TerrainShadowGround.h"
#include "skier/skier/SkierFlagRace.h"
#include "skier/skier/SkierRaceHost.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"

#include <cstdio>

namespace Ro3 {

LogCategory& Skier::Log()
{
    // Shared with every racer's code; made once and never destroyed, so
    // lines logged during exit still have their category.
    static LogCategory* category = [] {
        LogCategory* found = FindLogCategory("avatar");
        return found != nullptr ? found : new LogCategory("avatar", LOG_INFO, nullptr, true, true, true);
    }();
    return *category;
}

void Skier::InitFields()
{
    mHost = nullptr;
    mNextCheckpoint = 0;
    mDistanceTravelled = 0.0;
    mPosition = Vector3f(0.0f, 0.0f, 0.0f);
    mVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    mTrackDistance = 0.0;
    mJumpDistance = 0.0;
    mStepStartTime = 0.0;
    mReplay = false;
    mCrossedFinish = false;
    mPhysicsRunning = false;
    mController = nullptr;
    mSkeleton = nullptr;
    mAnchor = nullptr;
    mMainBody = nullptr;
    mRootBody = nullptr;
    for (SkeletonBoneP2*& bone : mBones)
        bone = nullptr;
    mSurface = 0.0f;
    mTrack = nullptr;
    mCrashTime = 0.0;
    mCrashPosition = Vector3f(0.0f, 0.0f, 0.0f);
    mOnGround = true;
    mSimulated = true;
    mDrawn = true;
    mStartAnimationBegun = false;
    mStartAnimationTime = 0.0;
    mDebugViewOn = false;
    mEasterEgg = false;
    mEasterEggBegun = false;
    mEasterEggTime = 0.0f;
    mEasterEggValue = 0.0f;
    mCurrentClock = 0.0;
    mProfileVolume = 1.0f;
    for (int32_t& state : mGroundState)
        state = -1;
    mLateral[0] = mLateral[1] = 0.0f;
    mCurrentVolume = 1.0f;
    mVolumeFlag = false;
    mFadeFactor = 1.0f;
    mBoundaryImpulse = Vector3f(0.0f, 0.0f, 0.0f);
    mContactFlags[0] = mContactFlags[1] = false;
    mContactStartTime = 0.0;
    mContactImpulse = Vector3f(0.0f, 0.0f, 0.0f);
    mMissedFlags = 0;
    mLastBeamBackPosition = Vector3f(0.0f, 0.0f, 0.0f);
    mFlagMissedInCash = false;
    mPreCheckpointSent = false;
    mPreCheckpointDistance = 100;
    mLongRaceAchievementGiven = false;
    mGuardReported = false;
    mOwnConstraintCount = 0;
    mModelDetached = false;
    mShadowLevel = 0;
    mWeatherId = 0;
    mSoundsDirty = false;
}

Skier::Skier(SkierRaceHost* host, Object* playerInfo, Object* appearanceSettings, int32_t trackId,
             int32_t weatherId, int32_t raceType, int32_t credit, int32_t bestFinishTimeBefore)
{
    InitFields();
    mOwnRace = new RaceData(RaceModeBase::ConvertToDataType(raceType), credit, playerInfo, appearanceSettings,
                            trackId, weatherId, bestFinishTimeBefore);
    LogInfoTo(Log(), "credit %i", credit);
    Setup(host);
    CreateTrails();
    if (mHistory.capacity() != static_cast<size_t>(kHistoryRoom)) {
        std::vector<SkierHistoryEntry> room;
        room.reserve(static_cast<size_t>(kHistoryRoom));
        mHistory.swap(room);
    }
}

Skier::Skier(SkierRaceHost* host, RaceData* source, bool noSimulation)
{
    InitFields();
    mReplay = true;
    mSimulated = !noSimulation;
    if (source != nullptr) {
        mRecordedRace = source->Clone();
        mOwnRace = new RaceData(source);
    }
    Setup(host);
    CreateTrails();
}

Skier::~Skier()
{
    // The racers' trails lie in the skier resource's shared decal meshes,
    // where the fragments a trail has finished stay; a racer that goes takes
    // them away, so no track of an ended race lies in the next one.
    if (SkierResource* resource = mHost != nullptr ? mHost->GetSkierResource() : nullptr) {
        if (DecalLMesh* lines = resource->GetRacingLinesMesh())
            lines->RemoveAllDecals();
        if (DecalLMesh* tracks = resource->GetSkiTracksMesh())
            tracks->RemoveAllDecals();
    }
    ReleaseScene();
    mHistory.clear();
    mRecordedRace = nullptr;
    mOwnRace = nullptr;
}

void Skier::Setup(SkierRaceHost* host)
{
    mHost = host;
    const int32_t split = host != nullptr ? host->GetSplitTimeDistance() : 0;
    mPreCheckpointDistance = split > 0 ? split : 100;

    mMissedFlags = 0;
    mDrawn = host == nullptr || host->IsDrawn();
    mLastBeamBackPosition = Vector3f(0.0f, 0.0f, 0.0f);
    mFlagMissedInCash = false;
    mContactFlags[0] = mContactFlags[1] = false;
    mContactStartTime = 0.0;
    mContactImpulse = Vector3f(0.0f, 0.0f, 0.0f);
    mCrossedFinish = false;
    mPhysicsRunning = false;
    mPreCheckpointSent = false;
    mLongRaceAchievementGiven = false;
    mTrack = host != nullptr ? host->GetTrackResource() : nullptr;
    mDistanceTravelled = 0.0;
    mJumpDistance = 0.0;
    mTrackDistance = 0.0;
    mNextCheckpoint = 0;
    mOnGround = true;
    mController = nullptr;
    mSkeleton = nullptr;
    mAnchor = nullptr;
    mMainBody = nullptr;
    mRootBody = nullptr;
    mModelNode = nullptr;
    mAnimatedNode = nullptr;
    DetachModel();
    mModel = nullptr;

    if (!mSimulated)
        return;
    if (mHost == nullptr || mTrack == nullptr || mHost->GetSkierResource() == nullptr) {
        LogErrorTo(Log(), "Skier::Setup: no track or skier loaded, the skier is not simulated");
        mSimulated = false;
        return;
    }
    // A skier nobody sees needs no model: the physics then drives a copy of
    // the resource's animated skeleton, which the model's is a copy of too.
    if (mDrawn)
        CreateModel();
    // The finish curves are numbered from 1; the first missing one ends the list.
    for (int32_t i = 1; i <= 99; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "finish_curveShape%d", i);
        SegmentedCurvef* curve = mTrack->GetSpline(String(name));
        if (curve == nullptr)
            break;
        mFinishCurves.push_back(curve);
    }
    LogDebugTo(Log(), "setting up physics");
    SetupPhysics();
    ComputeParameterSets();
    LogDebugTo(Log(), "setting to start position");
    CreateSpray();
    AddSpray();
    SetupSounds();
    SetToStartPosition();
    AttachModel();
    LogInfoTo(Log(), "created skier");
}

void Skier::ReleaseScene()
{
    mCourseBodies.clear();
    RemoveSpray();
    ReleaseSpray();
    mSounds.Release();
    // The view draws the world: it goes first.
    mDebugView.reset();
    DetachModel();
    if (mModelNode && mModelNode->GetParent() != nullptr)
        mModelNode->GetParent()->DetachChild(mModelNode.Get());
    // The world deletes its bodies and constraints; the shapes go after it.
    mController = nullptr;
    mSkeleton = nullptr;
    mAnchor = nullptr;
    mMainBody = nullptr;
    mRootBody = nullptr;
    for (SkeletonBoneP2*& bone : mBones)
        bone = nullptr;
    mCourseObjects.clear();
    DestroyWorld();
    mCollisionSet.reset();
    mNextCheckpoint = 0;
    mDistanceTravelled = 0.0;
    mPosition = Vector3f(0.0f, 0.0f, 0.0f);
    mVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    mTrackDistance = 0.0;
    mJumpDistance = 0.0;
    for (SkierHistoryEntry& entry : mHistory)
        entry.raceSnapshot = nullptr;
}

void Skier::ComputeParameterSets()
{
    SkiSettings* settings = mOwnRace ? dynamic_cast<SkiSettings*>(mOwnRace->GetSkiSettings()) : nullptr;
    if (settings == nullptr) {
        // Without settings every set keeps the controller's own tuning.
        mParameterSets = SkierParameterSets();
        return;
    }
    mParameterSets.Compute(settings->GetCarve(), settings->GetGrip(), settings->GetSpeed());
}

// ---- Records

bool Skier::RestoreRaceData(bool keepCopy)
{
    mReplay = keepCopy;
    return Avatar::RestoreRaceData(keepCopy);
}

// ---- Queries

bool Skier::IsFallen()
{
    return mController != nullptr && mController->GetState() == SkierControllerP2::STATE_CRASHED;
}

bool Skier::IsAirborne()
{
    return mController != nullptr && !mController->mGroundContact;
}

int32_t Skier::GetFrame()
{
    return mController != nullptr && mWorld ? static_cast<int32_t>(mWorld->GetStepCount()) : 0;
}

double Skier::GetPhysicsTime()
{
    if (!mWorld)
        return 0.0;
    return mWorld->GetStartTime() + static_cast<double>(mWorld->GetStep()) * static_cast<double>(mWorld->GetStepCount());
}

double Skier::StepClock(uint32_t steps) const
{
    if (!mWorld)
        return 0.0;
    const double origin = mSkeleton != nullptr ? mSkeleton->GetClockOrigin() : mWorld->GetStartTime();
    return origin + static_cast<double>(steps) * static_cast<double>(mWorld->GetStep());
}

double Skier::GetRaceTime() const
{
    return mWorld ? static_cast<double>(mWorld->GetStep()) * static_cast<double>(mWorld->GetStepCount()) : 0.0;
}

double Skier::GetRecordDuration() const
{
    if (!mOwnRace)
        return 0.0;
    return static_cast<double>(kStepSeconds) * static_cast<double>(mOwnRace->GetLastFrame());
}

bool Skier::IsAtRecordEnd() const
{
    return mWorld && mRecordedRace &&
           static_cast<int64_t>(mWorld->GetStepCount()) == static_cast<int64_t>(mRecordedRace->GetLastFrame());
}

bool Skier::IsRecordEmpty() const
{
    return !mRecordedRace || mRecordedRace->GetLastFrame() == 0;
}

Vector3f Skier::GetPosition()
{
    if (!mSimulated || mMainBody == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return mMainBody->mPosition;
}

Vector3f Skier::GetMotion()
{
    if (!mSimulated || mController == nullptr || IsFallen() || mController->GetState() == 0)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return mVelocity;
}

SkeletonBoneP2* Skier::GetSkeletonBone(int32_t index) const
{
    return index >= 0 && index < kSkeletonBodyCount ? mBones[index] : nullptr;
}

void Skier::ReportGuard(const char* what)
{
    if (mGuardReported)
        return;
    mGuardReported = true;
    LogWarningTo(Log(), "Skier: %s is zero, the step's end is taken instead", what);
}

} // namespace Ro3
