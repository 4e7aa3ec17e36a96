/*
 * Stores the kind chosen by the derived volume and turns vertex positions into plain points for
 * fitting.
 */
#include "scene/BoundingVolume.h"

#include "render/buffers/VertexAccess.h"
#include "scene/geometry/VertexDeclaration.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BoundingVolume, "Ro3.BoundingVolume", SceneObject);

BoundingVolume::BoundingVolume(int32_t kind) : mKind(kind) {}

BoundingVolume::~BoundingVolume() = default;

bool BoundingVolume::CopyPositions(const VertexAccess& positions, int32_t count, std::vector<Vector3f>& points)
{
    points.clear();
    const int32_t type = positions.GetType();
    // Only float positions of three or more components hold a point.
    if (type != VertexDeclaration::TYPE_FLOAT3 && type != VertexDeclaration::TYPE_FLOAT4)
        return false;
    // A count of 100 on an access reaching 24 gives 24; zero or negative counts leave below,
    // before the cast to size_t could make them huge.
    const int32_t reached = std::min(count, positions.GetQuantity());
    if (reached < 1)
        return false;
    points.resize(static_cast<size_t>(reached));
    for (int32_t i = 0; i < reached; ++i) {
        // The fourth component of TYPE_FLOAT4 is dropped.
        const float* values = positions.Get<float>(i);
        points[static_cast<size_t>(i)] = Vector3f(values[0], values[1], values[2]);
    }
    return true;
}

} // namespace Ro3
