#include "effects/particles/StaticParticleSystem.h"

#include "core/math/MathHelpers.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "scene/Spatial.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StaticParticleSystem, "Ro3.StaticParticleSystem", ParticleSystem);
RO3_REGISTER_FACTORY(StaticParticleSystem);
RO3_IMPLEMENT_RTTI(StaticParticleEmitter, "Ro3.StaticParticleEmitter", ParticleEmitter);
RO3_REGISTER_FACTORY(StaticParticleEmitter);

namespace {

int32_t FloorMod(int64_t value, int32_t modulus)
{
    const int64_t rest = value % modulus;
    return static_cast<int32_t>(rest < 0 ? rest + modulus : rest);
}

int32_t CellOf(double coordinate, float cellSize)
{
    const double cell = std::trunc(coordinate / cellSize);
    return static_cast<int32_t>(std::clamp(cell, -1.0e9, 1.0e9));
}

bool Inside(int32_t i, int32_t m, const int32_t centre[2], int32_t half)
{
    return i >= centre[0] - half && i <= centre[0] + half && m >= centre[1] - half && m <= centre[1] + half;
}

} // namespace

StaticParticleSystem::StaticParticleSystem() = default;
StaticParticleSystem::~StaticParticleSystem() = default;

bool StaticParticleSystem::Update(double appTime)
{
    if (!ParticleSystem::Update(appTime))
        return false;
    const int32_t behind = StepsBehind(appTime);
    if (behind > 0)
        RunSteps(1);
    ConsumeSteps(behind);
    ParticleInstances* instances = GetInstances();
    if (instances != nullptr)
        instances->UpdateInstanceTime(appTime);
    if (ShouldReportLoad(appTime))
        LogInfoTo(gLogParticles, "staticparticle system load %i/%i, %s", mLiveCount, GetCapacity(),
                  instances != nullptr ? instances->GetInstanceName() : "");
    return true;
}

bool StaticParticleSystem::RunSteps(int32_t count)
{
    if (count <= 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        IncrementStepCounter();
        Step();
    }
    UpdateRenderData();
    return true;
}

bool StaticParticleSystem::Step()
{
    UpdateEmitters();
    return true;
}

void StaticParticleSystem::UpdateRenderData()
{
    ParticleInstances* instances = GetInstances();
    if (instances == nullptr)
        return;
    instances->SetInverseFrameTime(mAccumulatedTime > 0.0 ? static_cast<float>(1.0 / mAccumulatedTime) : 0.0f);
    const int32_t capacity = std::min(instances->GetInstanceCapacity(), mParticles.GetQuantity());
    instances->SetActiveInstanceCount(capacity);
    instances->SetBoundCentre(instances->GetInstanceOrigin());
    ParticleInstance* records = instances->GetInstanceData();
    int32_t written = 0;
    for (int32_t i = 0; i < mParticles.GetQuantity() && written < capacity; ++i) {
        const Particle& particle = mParticles[i];
        if (!particle.alive || !(particle.alpha > 0.0))
            continue;
        ParticleInstance& record = records[written++];
        record.position = Vector3f(static_cast<float>(particle.position.x), static_cast<float>(particle.position.y),
                                   static_cast<float>(particle.position.z));
        record.motion = Vector3f(0, 0, 0);
        if (mBrightnessSource != nullptr)
            record.brightness = static_cast<float>(mBrightnessSource->GetBrightness(record.position, 0, 0)) * 0.0039f;
        record.alpha = static_cast<float>(particle.alpha);
        record.size = static_cast<float>(particle.size);
        record.frame = particle.frame;
    }
    instances->SetActiveInstanceCount(written);
    instances->UpdateInstances();
}

// ---------------------------------------------------------------------------

StaticParticleEmitter::StaticParticleEmitter()
{
    Configure(20.0f, 100.0f, 20, 2.5f, false);
    // The factory's emitter keeps to the near grid.
    mFarGridOn = false;
}

StaticParticleEmitter::StaticParticleEmitter(float nearRadius, float farRadius, int32_t particlesPerCell,
                                             float cellSize, bool farFade)
{
    Configure(nearRadius, farRadius, particlesPerCell, cellSize, farFade);
}

StaticParticleEmitter::~StaticParticleEmitter() = default;

void StaticParticleEmitter::Configure(float nearRadius, float farRadius, int32_t particlesPerCell, float cellSize,
                                      bool farFade)
{
    mTarget = nullptr;
    mHasLastCells = false;
    mLastNear[0] = mLastNear[1] = mLastFar[0] = mLastFar[1] = 0;
    mMaximumAlpha = 1.0f;
    mBrightnessAlpha = false;
    mBrightnessMap = nullptr;
    mNearFills = 0;
    mFarFills = 0;
    mFarFade = farFade;
    if (particlesPerCell > MAX_PER_CELL || particlesPerCell < 0) {
        LogWarningTo(gLogParticles, "StaticParticleEmitter: %i particles per cell held to %i", particlesPerCell,
                     particlesPerCell < 0 ? 0 : MAX_PER_CELL);
        particlesPerCell = particlesPerCell < 0 ? 0 : MAX_PER_CELL;
    }
    mParticlesPerCell = particlesPerCell;
    if (!std::isfinite(cellSize) || !(cellSize > 0.0f)) {
        LogWarningTo(gLogParticles, "StaticParticleEmitter: cell size %f taken as 2.5", cellSize);
        cellSize = 2.5f;
    }
    const float limit = cellSize * (MAX_GRID - 1) * 0.5f;
    for (float* radius : {&nearRadius, &farRadius})
        if (!std::isfinite(*radius) || *radius < 0.0f || *radius > limit) {
            const float held = std::isfinite(*radius) && *radius > limit ? limit : 0.0f;
            LogWarningTo(gLogParticles, "StaticParticleEmitter: radius %f held to %f", *radius, held);
            *radius = held;
        }
    mCellSize = cellSize;
    mNearRadius = nearRadius;
    mFarRadius = farRadius;
    mNearDimension = 1 + static_cast<int32_t>(2.0f * nearRadius / cellSize);
    mFarDimension = 1 + static_cast<int32_t>(2.0f * farRadius / cellSize);
    mFarGridOn = nearRadius < farRadius;
    mNearForwardOffset = ((mNearDimension - 1) * 0.5f - 1.0f) * cellSize;
    mFarForwardOffset = mFarGridOn ? (mFarDimension * 0.5f - 1.0f) * cellSize : 0.0f;
    const int32_t half = (mNearDimension - 1) / 2;
    mFadeOuter = static_cast<float>(mNearDimension - half + 1) * cellSize;
    mFadeInner = static_cast<float>(mNearDimension - half) * cellSize;
    mNear.assign(static_cast<size_t>(mNearDimension) * mNearDimension, NearCell());
    mFar.assign(mFarGridOn ? static_cast<size_t>(mFarDimension) * mFarDimension : 0, FarCell());
}

void StaticParticleEmitter::SetTarget(Object* target)
{
    mTarget = target;
}

void StaticParticleEmitter::AddCollider(const RayQueryP2* collider)
{
    if (collider == nullptr) {
        LogError("StaticParticleEmitter::AddCollider: collider is NULL");
        return;
    }
    mColliders.push_back(collider);
}

StaticParticleEmitter::NearCell& StaticParticleEmitter::NearAt(int32_t i, int32_t m)
{
    return mNear[static_cast<size_t>(FloorMod(i, mNearDimension)) * mNearDimension + FloorMod(m, mNearDimension)];
}

StaticParticleEmitter::FarCell& StaticParticleEmitter::FarAt(int32_t i, int32_t m)
{
    return mFar[static_cast<size_t>(FloorMod(i, mFarDimension)) * mFarDimension + FloorMod(m, mFarDimension)];
}

const StaticParticleEmitter::NearCell& StaticParticleEmitter::GetNearCell(int32_t i, int32_t m) const
{
    return const_cast<StaticParticleEmitter*>(this)->NearAt(i, m);
}

const StaticParticleEmitter::FarCell& StaticParticleEmitter::GetFarCell(int32_t i, int32_t m) const
{
    static const FarCell none;
    return mFarGridOn ? const_cast<StaticParticleEmitter*>(this)->FarAt(i, m) : none;
}

int32_t StaticParticleEmitter::Step()
{
    ParticleEmitter::Step();
    auto* target = dynamic_cast<Spatial*>(mTarget.Get());
    if (target == nullptr || mSystem == nullptr)
        return 0;
    mCurrentStep = mSystem->GetStepCount();
    const Vector3f location = target->GetWorld().GetTranslate();
    const Vector3f looking = target->GetWorld().GetMatrix().GetColumn(2);
    Vector3d forward(looking.x, 0.0, looking.z);
    NormalizeOrZero(forward);
    const double nearShift = mNearForwardOffset * 0.9;
    const double farShift = mFarForwardOffset * 0.9;
    return UpdateGrids(static_cast<float>(location.x + forward.x * nearShift),
                       static_cast<float>(location.z + forward.z * nearShift),
                       static_cast<float>(location.x + forward.x * farShift),
                       static_cast<float>(location.z + forward.z * farShift),
                       Vector3d(location.x, location.y, location.z));
}

int32_t StaticParticleEmitter::UpdateGrids(float nearX, float nearZ, float farX, float farZ,
                                           const Vector3d& location)
{
    int32_t created = 0;
    int32_t removed = 0;
    const int32_t nearCell[2] = {CellOf(nearX, mCellSize), CellOf(nearZ, mCellSize)};
    const int32_t nearHalf = (mNearDimension - 1) / 2;
    if (!mHasLastCells || nearCell[0] != mLastNear[0] || nearCell[1] != mLastNear[1])
        for (int32_t i = nearCell[0] - nearHalf; i <= nearCell[0] + nearHalf; ++i)
            for (int32_t m = nearCell[1] - nearHalf; m <= nearCell[1] + nearHalf; ++m) {
                if (mHasLastCells && Inside(i, m, mLastNear, nearHalf))
                    continue;
                NearCell& cell = NearAt(i, m);
                removed += EmptyNear(cell);
                created += FillNear(cell, static_cast<float>(i) * mCellSize, static_cast<float>(m) * mCellSize);
            }
    const int32_t farCell[2] = {CellOf(farX, mCellSize), CellOf(farZ, mCellSize)};
    const int32_t farHalf = mFarDimension / 2;
    if (mFarGridOn && (!mHasLastCells || farCell[0] != mLastFar[0] || farCell[1] != mLastFar[1]))
        for (int32_t i = farCell[0] - farHalf; i <= farCell[0] + farHalf; ++i)
            for (int32_t m = farCell[1] - farHalf; m <= farCell[1] + farHalf; ++m) {
                if (mHasLastCells && Inside(i, m, mLastFar, farHalf))
                    continue;
                removed += EmptyFar(FarAt(i, m));
                created += FillFar(i, m);
            }
    mLastNear[0] = nearCell[0];
    mLastNear[1] = nearCell[1];
    mLastFar[0] = farCell[0];
    mLastFar[1] = farCell[1];
    mHasLastCells = true;

    Array<Particle>& particles = mSystem->GetParticles();
    for (int32_t i = nearCell[0] - nearHalf; i <= nearCell[0] + nearHalf; ++i)
        for (int32_t m = nearCell[1] - nearHalf; m <= nearCell[1] + nearHalf; ++m) {
            NearCell& cell = NearAt(i, m);
            const double dx = location.x - (i + 0.5) * mCellSize;
            const double dz = location.z - (m + 0.5) * mCellSize;
            const double r = std::sqrt(dx * dx + dz * dz);
            double fade = 0.0;
            if (r > mFadeOuter)
                fade = 0.0;
            else if (r < mFadeInner)
                fade = 1.0;
            else
                fade = (mFadeOuter - r) / (mFadeOuter - mFadeInner);
            for (int32_t k = 0; k < cell.count; ++k)
                particles[cell.slots[k]].alpha = fade * cell.alpha;
        }
    if (mFarGridOn)
        for (int32_t i = farCell[0] - farHalf; i <= farCell[0] + farHalf; ++i)
            for (int32_t m = farCell[1] - farHalf; m <= farCell[1] + farHalf; ++m) {
                FarCell& cell = FarAt(i, m);
                if (cell.slot < 0)
                    continue;
                Particle& particle = particles[cell.slot];
                const double distance = (particle.position - location).Length();
                if (distance >= mFadeOuter || !mFarFade)
                    particle.alpha = cell.alpha;
                else if (distance < mFadeInner)
                    particle.alpha = 0.0;
                else
                    particle.alpha = cell.alpha * (1.0 - (mFadeOuter - distance) / (mFadeOuter - mFadeInner));
            }
    return created - removed;
}

int32_t StaticParticleEmitter::EmptyNear(NearCell& cell)
{
    Array<Particle>& particles = mSystem->GetParticles();
    const int32_t removed = cell.count;
    for (int32_t k = 0; k < cell.count; ++k) {
        particles[cell.slots[k]].alive = false;
        mSystem->ReleaseSlot(cell.slots[k]);
    }
    cell.count = 0;
    return removed;
}

bool StaticParticleEmitter::CastDown(float x, float z, RayHitP2& hit) const
{
    return mColliders.front()->CastRay(hit, Vector3f(x, 10000.0f, z), Vector3f(0.0f, -1.0f, 0.0f), 20000.0f, -1);
}

int32_t StaticParticleEmitter::FillNear(NearCell& cell, float x0, float z0)
{
    ++mNearFills;
    const float s = mCellSize;
    int32_t brightness = 255;
    if (mBrightnessMap != nullptr)
        brightness = std::clamp(mBrightnessMap->GetBrightness(x0 + s / 2, z0 + s / 2, 0, 0), 0, 255);
    if (brightness == 0)
        return 0;
    const int32_t wanted =
        static_cast<int32_t>(mParticlesPerCell * 0.75 * brightness / 255 + mParticlesPerCell * 0.25);
    cell.alpha = mBrightnessAlpha ? std::max(std::min(brightness / 255.0f, mMaximumAlpha), 0.0f) : mMaximumAlpha;
    Array<Particle>& particles = mSystem->GetParticles();
    int32_t created = 0;
    for (int32_t k = 0; k < wanted && cell.count < MAX_PER_CELL; ++k) {
        const int32_t slot = mSystem->PopFreeSlot();
        if (slot < 0)
            break;
        const float x = x0 + static_cast<float>(ParticleRandom()) * s;
        const float z = z0 + static_cast<float>(ParticleRandom()) * s;
        double height = 50.0;
        if (!mColliders.empty()) {
            RayHitP2 hit{};
            if (!CastDown(x, z, hit) || (mSurfaceTest && !mSurfaceTest(hit))) {
                mSystem->ReleaseSlot(slot);
                continue;
            }
            height = hit.point.y;
        }
        Particle& particle = particles[slot];
        InitParticle(particle);
        particle.position = Vector3d(x, height, z);
        particle.previousPosition = particle.position;
        particle.alpha = cell.alpha;
        cell.slots[cell.count++] = slot;
        ++created;
    }
    return created;
}

int32_t StaticParticleEmitter::EmptyFar(FarCell& cell)
{
    if (cell.slot < 0)
        return 0;
    mSystem->GetParticles()[cell.slot].alive = false;
    mSystem->ReleaseSlot(cell.slot);
    cell.slot = -1;
    return 1;
}

int32_t StaticParticleEmitter::FillFar(int32_t i, int32_t m)
{
    ++mFarFills;
    const float s = mCellSize;
    const int64_t seed = static_cast<int64_t>(i) * m;
    if (seed != 0)
        SimpleRandomSeed(static_cast<uint32_t>(seed));
    const float x = s * static_cast<float>(i) + s * static_cast<float>(ParticleRandom());
    if (seed != -1)
        SimpleRandomSeed(static_cast<uint32_t>(seed + 1));
    const float z = s * static_cast<float>(m) + s * static_cast<float>(ParticleRandom());
    FarCell& cell = FarAt(i, m);
    cell.slot = -1;
    const int32_t slot = mSystem->PopFreeSlot();
    if (slot < 0)
        return 0;
    double height = 0.0;
    if (!mColliders.empty()) {
        RayHitP2 hit{};
        if (!CastDown(x, z, hit)) {
            mSystem->ReleaseSlot(slot);
            return 0;
        }
        height = hit.point.y;
    }
    int32_t brightness = 255;
    if (mBrightnessMap != nullptr) {
        brightness = std::clamp(mBrightnessMap->GetBrightness(x, z, 0, 0), 0, 255);
        if (brightness == 0) {
            mSystem->ReleaseSlot(slot);
            return 0;
        }
    }
    Particle& particle = mSystem->GetParticles()[slot];
    InitParticle(particle);
    particle.position = Vector3d(x, height, z);
    particle.previousPosition = particle.position;
    particle.size = 1.3 * s;
    cell.slot = slot;
    cell.alpha = mBrightnessAlpha ? brightness / 255.0f * mMaximumAlpha : mMaximumAlpha;
    particle.alpha = cell.alpha;
    return 1;
}

} // namespace Ro3
