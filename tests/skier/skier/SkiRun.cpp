#include "SkiRun.h"

#include "SkierTestRace.h"

#include "core/codecs/Digest.h"
#include "core/scene/SegmentedCurve.h"
#include "physics/RigidBodyP2.h"
#include "scene/animation/Mixer.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "race/records/KeyEventStream.h"
#include "skier/skier/Skier.h"
#include "skier/skier/SkierRaceHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ro3Test {

using namespace Ro3;

namespace {

void AppendWord(std::vector<uint8_t>& bytes, int32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, sizeof(raw));
    bytes.insert(bytes.end(), raw, raw + 4);
}

} // namespace

void SkiRun::Drive(Skier& skier, bool held[5], float across)
{
    for (int32_t i = 0; i < 5; ++i)
        held[i] = false;
    const SegmentedCurvef* curve = skier.GetHost() != nullptr ? skier.GetHost()->GetTrackCurve() : nullptr;
    RigidBodyP2* body = skier.GetMainBody();
    if (curve == nullptr || body == nullptr || skier.IsFallen())
        return;
    const Vector3f position = body->mPosition;
    Vector3f target = curve->GetPosition(curve->GetDistanceAt(position, false) + 12.0f);
    // A flag of every gate may stand on the curve: the driver keeps the next
    // gate's sideways offset from the curve, so that it passes between its flags.
    SkierRaceHost* host = skier.GetHost();
    RaceData* own = skier.GetRaceData();
    Vector3f first;
    Vector3f second;
    if (own != nullptr && host->GetFlagPosition(own->GetNextFlagPair(), 0, first) &&
        host->GetFlagPosition(own->GetNextFlagPair(), 1, second)) {
        // Halfway across in the expression the recorded runs were driven with.
        const Vector3f middle = across == 0.5f ? (first + second) * 0.5f : first + (second - first) * across;
        const Vector3f onCurve = curve->GetPosition(curve->GetDistanceAt(middle, false));
        target.x += middle.x - onCurve.x;
        target.z += middle.z - onCurve.z;
    }
    const Vector3f forward = body->mOrientation.GetColumn(2);
    float dx = target.x - position.x;
    float dz = target.z - position.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > 0.0f))
        return;
    dx /= length;
    dz /= length;
    // Positive when the target lies to the skier's left (toward +x of a skier facing +z).
    const float side = forward.z * dx - forward.x * dz;
    if (side > 0.08f)
        held[Skier::KEY_LEFT] = true;
    else if (side < -0.08f)
        held[Skier::KEY_RIGHT] = true;
}

uint64_t SkiRun::StepState(Skier& skier)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    std::vector<RigidBodyP2*> bodies{skier.GetMainBody()};
    for (SkeletonBoneP2* bone : skier.GetSkeleton()->GetBones())
        bodies.push_back(bone->mBody);
    for (const RigidBodyP2* body : bodies) {
        mix(&body->mPosition, sizeof(body->mPosition));
        mix(&body->mOrientation, sizeof(body->mOrientation));
        mix(&body->mLinearMomentum, sizeof(body->mLinearMomentum));
        mix(&body->mAngularMomentum, sizeof(body->mAngularMomentum));
        mix(&body->mDisabled, sizeof(body->mDisabled));
    }
    const SkierControllerP2& controller = *skier.GetController();
    mix(&controller.mState, sizeof(controller.mState));
    mix(&controller.mStance, sizeof(controller.mStance));
    mix(&controller.mTurn, sizeof(controller.mTurn));
    mix(&controller.mBaseWeight, sizeof(controller.mBaseWeight));
    if (const Mixer* mixer = controller.GetMixer()) {
        for (int32_t i = 0; i < mixer->GetLayerCount(); ++i) {
            const MixerLayer& layer = mixer->GetLayer(i);
            mix(&layer.AnimationIndex, sizeof(layer.AnimationIndex));
            mix(&layer.Weight, sizeof(layer.Weight));
            mix(&layer.StartTime, sizeof(layer.StartTime));
        }
    }
    return hash;
}

std::string SkiRun::Digest(RaceData& record)
{
    std::vector<uint8_t> bytes;
    AppendWord(bytes, record.GetFinishState());
    AppendWord(bytes, record.GetFinalTime());
    AppendWord(bytes, record.GetCheckpointCount());
    for (int32_t i = 0; i < record.GetCheckpointCount(); ++i)
        AppendWord(bytes, record.GetCheckpointTime(i));
    KeyEventStream* stream = record.GetKeyEvents();
    for (int32_t i = 0; i < stream->GetStateCount(); ++i) {
        AppendWord(bytes, stream->GetState(i).frame);
        bytes.insert(bytes.end(), stream->GetState(i).bytes.begin(), stream->GetState(i).bytes.end());
    }
    Ro3::Digest digest(Ro3::Digest::Md5Steps());
    digest.Init();
    digest.Update(bytes.data(), static_cast<int32_t>(bytes.size()));
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    char hex[3];
    for (uint8_t byte : sum) {
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    return text;
}

SkiRunResult SkiRun::Run(Skier& skier, bool drive, uint32_t mostSteps)
{
    skier.StartPhysics();
    bool held[5] = {false, false, false, false, false};
    uint32_t after = 0;
    while (static_cast<uint32_t>(skier.GetFrame()) < mostSteps && skier.GetRaceData() != nullptr && skier.IsSimulated()) {
        RaceData* own = skier.GetRaceData();
        if (own->GetFinishState() == RaceData::STOPPED)
            break;
        if (own->GetFinishState() != RaceData::RACING && ++after > kRunOutSteps)
            break;
        if (drive && own->GetFinishState() == RaceData::RACING) {
            bool wanted[5];
            Drive(skier, wanted);
            for (int32_t key = 0; key < 5; ++key) {
                if (wanted[key] != held[key]) {
                    skier.ApplyKeyInput(key, wanted[key]);
                    held[key] = wanted[key];
                }
            }
        }
        const int32_t before = skier.GetFrame();
        skier.DoStep();
        // A skier that cannot step any more (no physics) ends the run.
        if (skier.GetFrame() == before)
            break;
    }
    SkiRunResult result;
    result.record = skier.GetRaceData();
    result.frames = static_cast<uint32_t>(skier.GetFrame());
    if (result.record) {
        result.finishState = result.record->GetFinishState();
        result.finalTime = result.record->GetFinalTime();
        for (int32_t i = 0; i < result.record->GetCheckpointCount(); ++i)
            result.checkpointTimes.push_back(result.record->GetCheckpointTime(i));
        result.digest = Digest(*result.record);
    }
    return result;
}

SkiRunResult SkiRun::RecordRun(int32_t raceType, uint32_t mostSteps)
{
    mRace.raceType = raceType;
    Skier skier(&mRace, nullptr, nullptr, 1, 1, raceType, 0, 0);
    return Run(skier, true, mostSteps);
}

SkiRunResult SkiRun::Replay(RaceData* record, uint32_t mostSteps)
{
    Skier skier(&mRace, record, false);
    return Run(skier, false, mostSteps);
}

} // namespace Ro3Test
