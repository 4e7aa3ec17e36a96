#pragma once
// Many small eco meshes of one cell that share texture and shader, merged
// into one lockable mesh so that they cost one draw. Each source keeps its
// record (geometry and transform), because billboards are turned toward the
// camera at every draw and animated billboards copy their sources' texture
// coordinates at every update.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Transform.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>

namespace Ro3 {

class Camera;

struct EcoMeshInstance {
    Ptr<LockableGeometry> Geometry;
    Ro3::Transform Transform;
};

class EcoMesh : public LMesh {
    RO3_DECLARE_RTTI
public:
    // For the factory: neither billboard nor animated.
    EcoMesh();
    // Animated only when both are set: texture animation is for billboards.
    EcoMesh(bool billboard, bool animated);
    ~EcoMesh() override;

    void AddInstance(LockableGeometry* geometry, const Transform& transform);
    // Builds the merged vertices and indices: positions moved by each
    // record's transform, normals, texture coordinates and colours copied,
    // indices offset by the vertices before them. Past 65536 vertices a line
    // is logged and the mesh is built all the same (its indices are 32-bit
    // in memory and the renderer picks 32-bit hardware indices).
    void GenerateInstances();
    // Turns every source about the vertical axis toward the camera's view
    // direction (seen in the mesh's frame) and places it at its record's
    // translation.
    void FaceCamera(const Camera& camera);
    // Copies the texture coordinates of every source whose single animation
    // controller moved on at this time; whether any did.
    bool AnimateTextureCoordinates(double time);

    bool IsDirty() const { return mDirty; }
    bool IsBillboard() const { return mBillboard; }
    bool IsAnimated() const { return mAnimated; }
    const Array<EcoMeshInstance>& GetInstances() const { return mInstances; }

    void UpdateWorldData(double appTime) override;
    void Draw(Renderer* renderer, bool noCull) override;

private:
    void WriteInstance(const EcoMeshInstance& instance, int32_t vertexBase, int32_t indexBase, bool copyNormals,
                       LockableEffect* effect);

    Array<EcoMeshInstance> mInstances;
    bool mDirty;
    bool mBillboard;
    bool mAnimated;
};

} // namespace Ro3
