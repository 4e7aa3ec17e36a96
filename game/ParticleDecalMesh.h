#pragma once
// The decal instance mesh as a particle system's geometry: the system writes
// its live particles into the instance records, and each change is copied
// into the mesh's per-instance arrays (position, size, alpha, frame, motion,
// and the brightness as the parameter between the mesh's two colours),
// which the mesh turns into quads for the camera when it is drawn.
#include "effects/particles/ParticleInstances.h"
#include "scene/generated/DecalInstanceMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ParticleDecalMesh : public DecalInstanceMesh, public ParticleInstances {
    RO3_DECLARE_RTTI
public:
    // Room for count particles (held to 0..MAX_INSTANCES) drawn with the texture.
    ParticleDecalMesh(int32_t count, LTexture* texture);
    ~ParticleDecalMesh() override;

    int32_t GetInstanceCapacity() const override { return static_cast<int32_t>(mInstances.size()); }
    int32_t GetFrameCount() const override { return DecalInstanceMesh::GetFrameCount(); }
    ParticleInstance* GetInstanceData() override { return mInstances.data(); }
    int32_t GetActiveInstanceCount() const override { return mActiveCount; }
    // Held to the capacity.
    void SetActiveInstanceCount(int32_t count) override;
    void SetInverseFrameTime(float inverse) override { DecalInstanceMesh::SetInverseFrameTime(inverse); }
    Vector3f GetInstanceOrigin() const override;
    void SetBoundCentre(const Vector3f& centre) override { mBoundCentre = centre; }
    const Vector3f& GetBoundCentre() const { return mBoundCentre; }
    // Copies the active records into the mesh's arrays.
    void UpdateInstances() override;
    using DecalInstanceMesh::UpdateInstances;
    const char* GetInstanceName() const override { return GetName().GetText(); }

private:
    std::vector<ParticleInstance> mInstances;
    int32_t mActiveCount;
    Vector3f mBoundCentre;
};

} // namespace Ro3
