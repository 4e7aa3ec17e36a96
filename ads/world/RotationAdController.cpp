#include "ads/world/RotationAdController.h"

#include "core/system/Log.h"
#include "scene/geometry/TriMesh.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RotationAdController, "Ro3.RotationAdController", Controller);
RO3_REGISTER_FACTORY(RotationAdController);

namespace {
// The memory report counts the controller's own part as a fixed block.
const int32_t kRotationAdControllerBytes = 48;
} // namespace

RotationAdController::RotationAdController()
    : mPhase(PHASE_HOLDING), mSteps(16), mRows(16), mRotationDuration(2.0f), mHoldTime(1.0f), mLastTime(-1.0),
      mPhaseTime(0.0f), mCurrentFrame(0)
{
    // Rows and hold time are neither stored in object files nor set by the
    // factory: one row per step and a hold of 1 s keep a loaded controller
    // from dividing by zero before its replacer configures it.
}

RotationAdController::RotationAdController(int32_t steps, int32_t rows, float holdTime)
    : mPhase(PHASE_HOLDING), mSteps(steps), mRows(rows), mRotationDuration(1.0f), mHoldTime(holdTime),
      mLastTime(-1.0), mPhaseTime(0.0f), mCurrentFrame(0)
{
}

RotationAdController::~RotationAdController() = default;

void RotationAdController::Configure(int32_t steps, int32_t rows, float holdTime)
{
    mSteps = steps;
    mRows = rows;
    mHoldTime = holdTime;
}

void RotationAdController::Detach()
{
    mEffect = nullptr;
    mRestCoordinates.clear();
}

void RotationAdController::SetObject(SceneObject* object)
{
    Detach();
    Controller::SetObject(object);
    if (object == nullptr)
        return;
    if (!object->IsDerived(TriMesh::TYPE)) {
        LogError("Rotation Ad Controller can only be set to TriMeshs.");
        return;
    }
    auto* mesh = static_cast<TriMesh*>(object);
    Effect* effect = mesh->GetEffectQuantity() > 0 ? mesh->GetEffect(0) : nullptr;
    if (effect == nullptr || effect->GetUVQuantity() < 1 || effect->GetUVs(0) == nullptr) {
        LogError("Rotation Ad Controller needs at least 1 uvset.");
        return;
    }
    mEffect = effect;
    // The coordinates change every frame, so their buffers are not shared
    // with the drawn copy as fixed data.
    for (int32_t i = 0; i < effect->GetUVQuantity(); ++i) {
        if (Vector2fArray* uvs = effect->GetUVs(i))
            uvs->SetExternal(0);
    }
    const Vector2fArray* first = effect->GetUVs(0);
    const Vector2f* data = first->GetData();
    if (data != nullptr && first->GetQuantity() > 0)
        mRestCoordinates.assign(data, data + first->GetQuantity());
}

void RotationAdController::PlaceRows(float offset)
{
    if (mEffect.Get() == nullptr || mRows < 1)
        return;
    Vector2fArray* uvs = mEffect->GetUVs(0);
    if (uvs == nullptr || uvs->GetData() == nullptr)
        return;
    Vector2f* data = uvs->GetData();
    const size_t count = std::min(mRestCoordinates.size(), static_cast<size_t>(std::max(uvs->GetQuantity(), 0)));
    const float height = 1.0f / static_cast<float>(mRows);
    for (size_t i = 0; i < count; ++i)
        data[i].y = height * (mRestCoordinates[i].y + offset);
}

void RotationAdController::SetFrame(int32_t frame)
{
    mCurrentFrame = frame;
    PlaceRows(static_cast<float>(frame));
}

bool RotationAdController::Update(double appTime)
{
    // Its own clock: the first update (at any time, 0 too) only starts it.
    if (!IsActive() || mEffect.Get() == nullptr || mRows < 1)
        return false;
    const double dt = mLastTime < 0.0 ? 0.0 : appTime - mLastTime;
    mLastTime = appTime;
    mPhaseTime += static_cast<float>(dt);
    if (mPhase == PHASE_HOLDING) {
        if (mPhaseTime >= mHoldTime) {
            mPhaseTime = 0.0f;
            mPhase = PHASE_ROTATING;
        }
        return true;
    }
    // A rotation without duration finishes at once instead of dividing by zero.
    float progress = mRotationDuration > 0.0f ? mPhaseTime / mRotationDuration : 1.0f;
    progress = std::min(progress, 1.0f);
    PlaceRows(static_cast<float>(mCurrentFrame) + progress);
    if (progress >= 1.0f) {
        ++mCurrentFrame;
        if (mCurrentFrame >= mSteps)
            mCurrentFrame = 0;
        mPhaseTime = 0.0f;
        mPhase = PHASE_HOLDING;
    }
    return true;
}

int32_t RotationAdController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + kRotationAdControllerBytes;
}

} // namespace Ro3
