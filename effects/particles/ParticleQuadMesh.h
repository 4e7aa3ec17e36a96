#pragma once
// The geometry a particle system draws through: one instance record per pool
// slot, shown as camera-facing quads (four vertices and two triangles a
// particle) rebuilt for the camera each time the mesh is drawn. A quad of
// size s around centre c, with the camera's right and up axes r and u in the
// mesh's frame, has the corners c - s(r - u), c + s(r + u), c + s(r - u),
// c - s(r + u).
#include "core/containers/Array.h"
#include "effects/particles/ParticleInstances.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ParticleQuadMesh : public LMesh, public ParticleInstances {
    RO3_DECLARE_RTTI
public:
    // Pools above this are held to it.
    static constexpr int32_t MAX_INSTANCES = 1 << 20;

    // For loading: no instances.
    ParticleQuadMesh();
    explicit ParticleQuadMesh(int32_t capacity, int32_t frameCount = 1);
    ~ParticleQuadMesh() override;

    int32_t GetInstanceCapacity() const override { return static_cast<int32_t>(mInstances.size()); }
    int32_t GetFrameCount() const override { return mFrameCount; }
    ParticleInstance* GetInstanceData() override { return mInstances.data(); }
    int32_t GetActiveInstanceCount() const override { return mActiveCount; }
    void SetActiveInstanceCount(int32_t count) override;
    void SetInverseFrameTime(float inverse) override { mInverseFrameTime = inverse; }
    float GetInverseFrameTime() const { return mInverseFrameTime; }
    Vector3f GetInstanceOrigin() const override;
    void SetBoundCentre(const Vector3f& centre) override { mBoundCentre = centre; }
    // Rebuilds the quads with the last camera's axes and refits the bound.
    void UpdateInstances() override;
    const char* GetInstanceName() const override { return GetName().GetText(); }

    // Writes the quads of the active instances for camera axes given in the
    // world; they are brought into the mesh's frame first.
    void BuildQuads(const Vector3f& worldRight, const Vector3f& worldUp);
    void SetSizeScale(float scale) { mSizeScale = scale; }
    // The vertex position of corner (0..3) of instance k, in the mesh's frame.
    Vector3f GetCorner(int32_t instance, int32_t corner) const;

    // Faces the renderer's camera, then draws as a triangle mesh.
    void Draw(Renderer* renderer, bool noCull) override;

private:
    std::vector<ParticleInstance> mInstances;
    std::vector<Vector3f> mCorners;
    int32_t mActiveCount;
    int32_t mFrameCount;
    float mInverseFrameTime;
    float mSizeScale;
    Vector3f mBoundCentre;
    Vector3f mRight;
    Vector3f mUp;
};

} // namespace Ro3
