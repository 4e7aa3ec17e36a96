/*
 * Turns a particle system's records into decal instances in two steps. The system fills the
 * records and sets the active count, which alone changes nothing drawn. UpdateInstances then
 * copies that many records into the mesh's arrays and sets the quantity to draw, so it has to
 * follow each change.
 */
#include "game/ParticleDecalMesh.h"

#include "core/scene/SharedArray.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleDecalMesh, "ParticleDecalMesh", DecalInstanceMesh);

// The count is clamped twice because the base is built before the records, and both clamps must
// use the same bounds. Clamping before the cast to size_t turns -1 into 0 records instead of a
// huge size.
ParticleDecalMesh::ParticleDecalMesh(int32_t count, LTexture* texture)
    : DecalInstanceMesh(std::clamp(count, 0, InstanceMesh::MAX_INSTANCES), texture, 1),
      mInstances(static_cast<size_t>(std::clamp(count, 0, InstanceMesh::MAX_INSTANCES))), mActiveCount(0),
      mBoundCentre(0.0f, 0.0f, 0.0f)
{
    SetActiveQuantity(0);
}

ParticleDecalMesh::~ParticleDecalMesh() = default;

void ParticleDecalMesh::SetActiveInstanceCount(int32_t count)
{
    // With room for 400, a request for 450 is held at 400.
    mActiveCount = std::clamp(count, 0, GetInstanceCapacity());
}

Vector3f ParticleDecalMesh::GetInstanceOrigin() const { return GetWorld().GetTranslate(); }

void ParticleDecalMesh::UpdateInstances()
{
    // The arrays may be shorter than the records (never longer): only what
    // both hold is copied.
    int32_t count = mActiveCount;
    Vector3fArray* positions = GetPositions();
    FloatArray* sizes = GetSizes();
    FloatArray* alphas = GetAlphas();
    FloatArray* shades = GetColorParameters();
    IntArray* frames = GetFrames();
    Vector3fArray* motions = GetMotionVectors();
    // Positions are required: without them nothing is drawn. The other arrays are optional, each
    // checked against its own length in the loop.
    if (positions == nullptr) {
        SetActiveQuantity(0);
        return;
    }
    count = std::min(count, positions->GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        const ParticleInstance& instance = mInstances[static_cast<size_t>(i)];
        positions->GetData()[i] = instance.position;
        if (sizes != nullptr && i < sizes->GetQuantity())
            sizes->GetData()[i] = instance.size;
        if (alphas != nullptr && i < alphas->GetQuantity())
            alphas->GetData()[i] = instance.alpha;
        // The brightness picks the colour between the mesh's two colours.
        if (shades != nullptr && i < shades->GetQuantity())
            shades->GetData()[i] = instance.brightness;
        if (frames != nullptr && i < frames->GetQuantity())
            frames->GetData()[i] = instance.frame;
        if (motions != nullptr && i < motions->GetQuantity())
            motions->GetData()[i] = instance.motion;
    }
    SetActiveQuantity(count);
}

} // namespace Ro3
