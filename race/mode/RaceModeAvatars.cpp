// RaceMode: the racers, their services and the flag gates they use.
#include "race/mode/RaceMode.h"

#include "core/scene/PolySoup.h"
#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/MaterialP.h"
#include "race/resources/TrackResource.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/avatar/Avatar.h"
#include "skier/skier/Skier.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// The skier behind a racer of the race: the racer itself, or the one a race
// skier carries; none for other racers.
Skier* SkierOfRaceAvatar(Avatar* racer)
{
    if (auto* racing = dynamic_cast<RaceSkier*>(racer))
        return racing->GetSkier();
    return dynamic_cast<Skier*>(racer);
}

} // namespace

bool RaceMode::IsTakeOverAvatar(Avatar* racer)
{
    auto* skier = dynamic_cast<RaceSkier*>(racer);
    return skier != nullptr && skier->IsTakeOver();
}

void RaceMode::AddAvatar(Avatar* avatar)
{
    if (avatar == nullptr)
        return;
    // Beam and ResetToTrack find the track through the course the racer holds.
    Array<int32_t> distances(0, 1);
    for (int32_t i = 0; i < mCheckpoints.GetQuantity(); ++i)
        distances.Append(std::isfinite(mCheckpoints[i]) && std::fabs(mCheckpoints[i]) < 1.0e9f
                             ? static_cast<int32_t>(mCheckpoints[i])
                             : 0);
    avatar->SetCourse(mTrackCurve.Get(), distances, mTrack.Get());
    mAvatars.Append(avatar);
}

Avatar* RaceMode::TakeAvatar(int32_t index)
{
    if (index < 0 || index >= mAvatars.GetQuantity())
        return nullptr;
    Avatar* avatar = mAvatars[index];
    for (int32_t i = index; i + 1 < mAvatars.GetQuantity(); ++i)
        mAvatars[i] = mAvatars[i + 1];
    mAvatars.SetQuantity(mAvatars.GetQuantity() - 1);
    if (mFocusAvatar == avatar)
        mFocusAvatar = nullptr;
    return avatar;
}

Avatar* RaceMode::GetAvatar(int32_t index) const
{
    if (index < 0 || index >= mAvatars.GetQuantity())
        return nullptr;
    return mAvatars[index];
}

void RaceMode::RemoveAvatars()
{
    mFocusAvatar = nullptr;
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i)
        delete mAvatars[i];
    mAvatars.SetQuantity(0);
}

bool RaceMode::IsCameraAvatar(int32_t index)
{
    Avatar* avatar = GetAvatar(index);
    return avatar != nullptr && avatar == mFocusAvatar;
}

bool RaceMode::IsRaceDataValid(Ptr<RaceDataBase> raceData)
{
    if (!raceData || !raceData->IsDerived(RaceData::TYPE))
        return false;
    auto* record = static_cast<RaceData*>(raceData.Get());
    return record->GetTrackId() == GetTrackId() && record->GetWeatherId() == GetWeatherId();
}

RaceDataBase* RaceMode::GetAvatarReplayRaceData(int32_t index)
{
    Avatar* avatar = GetAvatar(index);
    return avatar != nullptr ? avatar->GetReplayedRaceRecord() : nullptr;
}

RaceDataBase* RaceMode::GetLiveRaceData()
{
    Avatar* player = mFocusAvatar != nullptr ? mFocusAvatar : GetAvatar(0);
    return player != nullptr ? player->GetRaceData() : nullptr;
}

bool RaceMode::IsPlayerAvatarData(Ptr<RaceDataBase> raceData)
{
    Avatar* first = GetAvatar(0);
    if (first == nullptr || !raceData)
        return false;
    return raceData.Get() == first->GetReplayedRaceRecord() || raceData.Get() == first->GetOwnRaceRecord();
}

bool RaceMode::CreateGhostAvatar(Ptr<RaceDataBase> raceData, bool hidden)
{
    if (!raceData || !raceData->IsDerived(RaceData::TYPE))
        return false;
    Avatar* avatar = CreateReplaySkier(static_cast<RaceData*>(raceData.Get()), hidden);
    return avatar != nullptr;
}

// A hidden ghost is not simulated: it has no physics and never steps.
Avatar* RaceMode::CreateReplaySkier(RaceData* raceData, bool hidden)
{
    // A skier builds its physics on the loaded track; before that there is none to race on.
    if (raceData == nullptr || !mTrack || mTrack->GetSceneRoot() == nullptr) {
        LogError("RaceMode::CreateReplaySkier: no record or no loaded track");
        return nullptr;
    }
    auto* skier = new RaceSkier(this, raceData, hidden);
    skier->SetSoundVolume(IsPaused() ? 0.0f : GetAvatarVolume());
    // A racer joining a paused race stays silent until the race resumes.
    if (IsPaused())
        skier->PauseSounds(true);
    AddAvatar(skier);
    return skier;
}

Avatar* RaceMode::CreatePlayerSkier(Object* playerInfo, Object* appearanceSettings, int32_t credit,
                                    int32_t bestFinishTimeBefore)
{
    if (!mTrack || mTrack->GetSceneRoot() == nullptr) {
        LogError("RaceMode::CreatePlayerSkier: no loaded track");
        return nullptr;
    }
    LogDebug("creating new skier");
    auto* skier = new RaceSkier(this, playerInfo, appearanceSettings, credit, bestFinishTimeBefore);
    skier->SetSoundVolume(IsPaused() ? 0.0f : GetAvatarVolume());
    // A racer joining a paused race stays silent until the race resumes.
    if (IsPaused())
        skier->PauseSounds(true);
    AddAvatar(skier);
    return skier;
}

void RaceMode::StartPhysics()
{
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i)
        mAvatars[i]->StartPhysics();
    LogInfo("starting physics");
}

bool RaceMode::AnyAvatarQuery()
{
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        if (mAvatars[i]->IsCrashed())
            return true;
    }
    return false;
}

void RaceMode::SetAvatarCamera(Camera* camera)
{
    if (camera == mAvatarCamera.Get())
        return;
    mAvatarCamera = camera;
}

void RaceMode::UpdateAvatarTrails(Avatar* avatar)
{
    Skier* skier = SkierOfRaceAvatar(avatar);
    if (skier == nullptr)
        return;
    SkierTracks* tracks = skier->GetSkierTracks();
    RacingLines* lines = skier->GetRacingLines();
    if (tracks != nullptr)
        tracks->Update();
    // Outside a replay the lines follow the physics steps alone.
    if (lines != nullptr && IsReplay())
        lines->Update();
    if (tracks != nullptr)
        tracks->UpdateBounds();
    if (lines != nullptr)
        lines->UpdateBounds();
}

void RaceMode::ResetAvatarTrails()
{
    for (int32_t i = 0; i < mAvatars.GetQuantity(); ++i) {
        Skier* skier = SkierOfRaceAvatar(mAvatars[i]);
        if (skier == nullptr)
            continue;
        if (RacingLines* lines = skier->GetRacingLines())
            lines->Reset();
        if (SkierTracks* tracks = skier->GetSkierTracks())
            tracks->Clear();
    }
}

void RaceMode::UpdateAvatarFade(Avatar* avatar)
{
    if (avatar == nullptr)
        return;
    float alpha = 1.0f;
    RaceData* own = avatar->GetOwnRaceRecord();
    if (avatar->GetReplayedRaceRecord() != nullptr && own != nullptr && own->GetFinishState() == 2)
        alpha = 0.0f;
    if (mFocusAvatar != nullptr && avatar != mFocusAvatar) {
        alpha *= 0.7f;
        const Vector3f a = avatar->GetPosition();
        const Vector3f b = mFocusAvatar->GetPosition();
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < 3.5f) {
            alpha = (distance - 1.0f) * alpha / 2.5f;
            if (alpha < 0.0f)
                alpha = 0.0f;
        }
        alpha *= GetCameraNearFade(avatar->GetPosition());
    }
    avatar->SetTransparency(alpha);
}

// A racer the camera passes through would fill the screen with the inside of
// its model: another racer is hidden while any part of it could reach the
// camera's near plane and comes back over the next metre and a half. A racer
// is taken as the column from its body point up to a standing skier's height,
// with the reach of its skis and poles around it. The followed racer is never
// faded, whatever camera looks at it (the first-person camera is inside it).
float RaceMode::GetCameraNearFade(const Vector3f& racer) const
{
    if (!mAvatarCamera)
        return 1.0f;
    const Vector3f eye = mAvatarCamera->GetWorldLocation();
    // The nearest point of the racer's column to the camera.
    const float height = std::clamp(eye.y - racer.y, 0.0f, RACER_HEIGHT);
    const float dx = eye.x - racer.x;
    const float dy = eye.y - (racer.y + height);
    const float dz = eye.z - racer.z;
    const float gap =
        std::sqrt(dx * dx + dy * dy + dz * dz) - RACER_REACH - std::max(mAvatarCamera->GetDMin(), 0.0f);
    return std::clamp(gap / CAMERA_FADE_SPAN, 0.0f, 1.0f);
}

// ---- Flag gates in use

const RaceMode::FlagPair* RaceMode::GetFlagPair(int32_t gate) const
{
    if (gate < 0 || gate >= GetGateCount())
        return nullptr;
    return &mFlagPairs[static_cast<size_t>(gate)];
}

void RaceMode::UseDynamicNode(int32_t gate, bool firstFlag, Spatial* node)
{
    Ptr<Spatial> held(node);
    const int32_t count = GetGateCount();
    if (count == 0)
        return;
    // The racers' gate index comes from their physics; keep it on the gates.
    if (gate < 0)
        gate = 0;
    if (gate >= count)
        gate = count - 1;
    FlagPair& pair = mFlagPairs[static_cast<size_t>(gate)];
    int32_t& uses = firstFlag ? pair.useCountA : pair.useCountB;
    Ptr<Spatial>& flag = firstFlag ? pair.flagA : pair.flagB;
    ++uses;
    if (flag)
        flag->SetForceCull(true);
    if (mDynamicFlags) {
        mDynamicFlags->SetChild(firstFlag ? gate : count + gate, node);
        mDynamicFlags->UpdateRS();
    }
}

void RaceMode::ReleaseDynamicNode(int32_t gate, bool firstFlag)
{
    const int32_t count = GetGateCount();
    if (gate < 0 || gate >= count)
        return;
    FlagPair& pair = mFlagPairs[static_cast<size_t>(gate)];
    int32_t& uses = firstFlag ? pair.useCountA : pair.useCountB;
    if (uses <= 0)
        return;
    if (--uses > 0)
        return;
    Ptr<Spatial>& flag = firstFlag ? pair.flagA : pair.flagB;
    if (flag)
        flag->SetForceCull(false);
    if (mDynamicFlags)
        mDynamicFlags->SetChild(firstFlag ? gate : count + gate, nullptr);
}

} // namespace Ro3
