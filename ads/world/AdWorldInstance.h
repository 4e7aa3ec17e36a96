#pragma once
// One copy of a banner in the world: four corners in space, its sphere (as a
// cluster member), the frame of a rotating mesh it belongs to (-1 for none)
// and what it has been seen.
#include "ads/world/AdCluster.h"
#include "ads/world/AdExposure.h"
#include "core/math/MathTypes.h"
#include "scene/Transform.h"

#include <array>
#include <cstdint>

namespace Ro3 {

class AdWorldInstance {
public:
    // Centre: the mean of the corners; radius: its distance to corner 0.
    AdWorldInstance(const std::array<Vector3f, 4>& corners, int32_t frame);
    // Leaves its cluster.
    ~AdWorldInstance();
    AdWorldInstance(const AdWorldInstance&) = delete;
    AdWorldInstance& operator=(const AdWorldInstance&) = delete;

    const std::array<Vector3f, 4>& GetCorners() const { return mCorners; }
    const std::array<Vector3f, 4>& GetMeshCorners() const { return mMeshCorners; }
    // The corners given at construction taken through the mesh's transform
    // into the world (a rectangle of a moving scene follows its mesh); the
    // sphere's centre follows, its radius stays.
    void UpdateWorldCorners(const Transform& meshToWorld);
    Vector3f GetCenter() const;
    int32_t GetFrame() const { return mFrame; }
    AdClusterMember& GetClusterMember() { return mMember; }
    AdExposure& GetExposure() { return mExposure; }
    const AdExposure& GetExposure() const { return mExposure; }

private:
    std::array<Vector3f, 4> mCorners;
    std::array<Vector3f, 4> mMeshCorners;
    AdClusterMember mMember;
    AdExposure mExposure;
    int32_t mFrame;
};

} // namespace Ro3
