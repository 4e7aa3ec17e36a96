#pragma once
// The triangles of an ad mesh as plain arrays: indices, positions and the
// texture coordinates of one layer of its first effect. Only lockable meshes
// are drawn (loaded scenes are converted to them), so only they are read;
// anything else is logged and gives nothing.
#include "core/math/MathTypes.h"
#include "core/text/String.h"
#include "scene/Transform.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class LockableGeometry;
class Spatial;

class AdMeshGeometry {
public:
    std::vector<int32_t> indices;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    // The definition layer of a locator mesh, when read.
    std::vector<Vector2f> definitionUvs;

    // The coordinates of the first effect's texture-coordinate element named
    // layerName (the first coordinate set when none has that name). False,
    // logged, when the mesh cannot be read.
    bool ReadByName(Spatial* mesh, const String& layerName);
    // The coordinates of that texture-coordinate usage index.
    bool ReadByUsageIndex(Spatial* mesh, int32_t usageIndex);
    // The uv layer and, beside it, the definition layer of a locator mesh.
    bool ReadLocator(Spatial* mesh, int32_t uvUsageIndex, int32_t definitionUsageIndex);

    // The mesh's transform into the world: its own world transform when that
    // is current, otherwise the local transforms of the mesh and of every
    // ancestor up to the one whose world is current (or the root).
    static Transform GetMeshToWorld(const Spatial* mesh);

private:
    bool Read(LockableGeometry* mesh, int32_t usageIndex);
    static std::vector<Vector2f> ReadCoordinates(LockableGeometry* mesh, int32_t usageIndex);
};

} // namespace Ro3
