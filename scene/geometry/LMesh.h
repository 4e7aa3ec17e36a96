#pragma once
// The lockable triangle mesh: a lockable geometry whose indices form a
// triangle list. Scene files, text, decals, shadows and the vegetation
// create it or derive from it.
#include "scene/geometry/LockableGeometry.h"

namespace Ro3 {

class LMesh : public LockableGeometry {
    RO3_DECLARE_RTTI
public:
    LMesh();
    LMesh(IndexInterface* indices, VertexInterface* vertices);
    LMesh(int32_t indexCount, int32_t vertexCount, int32_t indexHint, int32_t positionHint, int32_t normalHint);
    // Converts a plain mesh (see LockableGeometry).
    LMesh(Geometry* geometry, int32_t vertexHint, int32_t indexHint);
    ~LMesh() override;
};

} // namespace Ro3
