/*
 * Turns time into a cell of a texture atlas and writes that cell's corners as the texture
 * coordinates of a four-vertex mesh. The constructor converts the pause into a number of extra
 * frame slots at the end of the cycle and picks the repeat type. On each Update the application
 * time becomes a control time, GetFrame picks the frame for it, and the frame's column and row
 * give the coordinates. GetFrame works from the base class's max time rather than mDuration, so
 * the playing speed can be changed per instance through SetMaxTime alone.
 */
#include "effects/eco/EcoAnimatedBillboardsController.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "render/LockableEffect.h"
#include "scene/geometry/LMesh.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(EcoAnimatedBillboardsController, "Ro3.EcoAnimatedBillboardsController", Controller);
RO3_REGISTER_FACTORY(EcoAnimatedBillboardsController);
RO3_REGISTER_INITIALIZER(&EcoAnimatedBillboardsController::DeclareAttributes, 2);

namespace {
using VD = VertexDeclaration;
}

// Ties the attribute names to the members at startup. mPauseFrames is declared beside mPause
// because the default constructor does not derive one from the other.
void EcoAnimatedBillboardsController::DeclareAttributes()
{
    using C = EcoAnimatedBillboardsController;
    DeclareClassAttribute<AttributeDouble>(TYPE, "mDuration", 0, &C::mDuration);
    DeclareClassAttribute<AttributeInt>(TYPE, "mFramesPerColumn", 1, &C::mFramesPerColumn);
    DeclareClassAttribute<AttributeInt>(TYPE, "mFramesPerRow", 2, &C::mFramesPerRow);
    DeclareClassAttribute<AttributeInt>(TYPE, "mTotalFrames", 3, &C::mTotalFrames);
    DeclareClassAttribute<AttributeInt>(TYPE, "mPauseFrames", 4, &C::mPauseFrames);
    DeclareClassAttribute<AttributeFloat>(TYPE, "mPause", 5, &C::mPause);
    DeclareClassAttribute<AttributeBool>(TYPE, "mIsPingPongLoop", 6, &C::mIsPingPongLoop);
}

EcoAnimatedBillboardsController::EcoAnimatedBillboardsController()
    : mDuration(1.0), mFramesPerColumn(1), mFramesPerRow(1), mTotalFrames(1), mPauseFrames(0), mPause(0.0f),
      mIsPingPongLoop(false)
{
    SetMaxTime(1.0);
    SetRepeatType(RT_WRAP);
}

EcoAnimatedBillboardsController::EcoAnimatedBillboardsController(double duration, int32_t framesPerColumn,
                                                                 int32_t framesPerRow, int32_t totalFrames,
                                                                 bool pingPong, float pause)
    : mDuration(duration), mFramesPerColumn(framesPerColumn), mFramesPerRow(framesPerRow),
      mTotalFrames(totalFrames), mPauseFrames(0), mPause(pause), mIsPingPongLoop(pingPong)
{
    // The product is taken in 64 bits so that large side counts cannot overflow. A mismatch is
    // only logged; the controller is still set up.
    if (static_cast<int64_t>(totalFrames) < static_cast<int64_t>(framesPerColumn) * framesPerRow)
        LogError("EcoAnimatedBillboardsController: Given frames per column*row is bigger than total number of "
                 "frames.");
    SetMaxTime(duration);
    // The pause is counted in frames, cut to a whole number: a duration of 5 with 10 frames gives
    // 0.5 per frame, so a pause of 1.2 becomes 2 frames.
    const double frameTime = totalFrames != 0 ? duration / totalFrames : 0.0;
    const double pauseFrames = frameTime != 0.0 ? static_cast<double>(pause) / frameTime : 0.0;
    // A pause of a billion frames or one that is not a number shows no pause.
    mPauseFrames = std::isfinite(pauseFrames) && std::fabs(pauseFrames) < 1.0e9 ? static_cast<int32_t>(pauseFrames)
                                                                                  : 0;
    SetRepeatType(pingPong ? RT_CYCLE : RT_WRAP);
}

EcoAnimatedBillboardsController::~EcoAnimatedBillboardsController() = default;

int32_t EcoAnimatedBillboardsController::GetFrame(double controlTime) const
{
    // The pause slots share the cycle with the real frames. With 10 frames, 2 pause frames and a
    // max time of 5, time 2.5 gives slot 6, and time 4.5 gives slot 10, which is held at frame 9.
    const double maxTime = GetMaxTime();
    const double position =
        maxTime != 0.0 ? std::floor(controlTime / maxTime * (static_cast<double>(mTotalFrames) + mPauseFrames)) : 0.0;
    const double last = static_cast<double>(mTotalFrames) - 1.0;
    // Must come before the cast below, as converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(position))
        return 0;
    // The inner max keeps the upper bound from falling below 0 when there are no frames, which
    // std::clamp requires.
    return static_cast<int32_t>(std::clamp(position, 0.0, std::max(last, 0.0)));
}

bool EcoAnimatedBillboardsController::Update(double appTime)
{
    SceneObject* object = GetObject();
    const char* name = object != nullptr ? object->GetName().GetText() : "";
    if (object == nullptr || !object->IsDerived(LMesh::TYPE)) {
        LogError("Animated Billboard '%s' is no geometry.", name);
        return false;
    }
    LMesh& mesh = *static_cast<LMesh*>(object);
    // Only the first effect is animated; EcoBillboard leaves its copies with one effect at most,
    // so it is the one drawn.
    LockableEffect* effect = mesh.GetEffects().GetQuantity() > 0 ? mesh.GetEffects()[0].Get() : nullptr;
    VertexInterface* data = effect != nullptr ? effect->GetVertexData() : nullptr;
    const int32_t vertexCount = data != nullptr ? data->GetVertexQuantity() : 0;
    if (vertexCount == 0) {
        LogError("Animated Billboard '%s' has no UVs.", name);
        return false;
    }
    if (vertexCount != 4) {
        LogError("Animated Billboard '%s' does not have 4 vertices.", name);
        return false;
    }
    // Both counts are divisors below, and content can set them through the attributes.
    if (mFramesPerColumn <= 0 || mFramesPerRow <= 0)
        return false;
    const int32_t frame = GetFrame(GetControlTime(appTime));
    // mFramesPerColumn is the number of cells across one row. In an atlas 4 across and 2 down,
    // frame 5 is column 1, row 1: u from 0.25 to 0.5, v from 0.5 to 1.
    const int32_t column = frame % mFramesPerColumn;
    const int32_t row = frame / mFramesPerColumn;
    const float left = static_cast<float>(column) / static_cast<float>(mFramesPerColumn);
    const float right = static_cast<float>(column + 1) / static_cast<float>(mFramesPerColumn);
    const float nearEdge = static_cast<float>(row) / static_cast<float>(mFramesPerRow);
    const float farEdge = static_cast<float>(row + 1) / static_cast<float>(mFramesPerRow);
    VertexAccess* uvs = data->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false);
    if (uvs == nullptr || uvs->GetType() != VD::TYPE_FLOAT2 || uvs->GetQuantity() < 4) {
        data->ReleaseVertexAccess(uvs);
        LogError("Animated Billboard '%s' has no UVs.", name);
        return false;
    }
    // The vertex order is fixed: vertices 0 and 1 take the larger v, 2 and 3 the smaller, each
    // pair from left to right.
    const float corners[4][2] = {{left, farEdge}, {right, farEdge}, {left, nearEdge}, {right, nearEdge}};
    for (int32_t i = 0; i < 4; ++i) {
        float* uv = uvs->Get<float>(i);
        uv[0] = corners[i][0];
        uv[1] = corners[i][1];
    }
    // Releasing the access uploads the coordinates to a bound buffer.
    data->ReleaseVertexAccess(uvs);
    return true;
}

} // namespace Ro3
