#pragma once
// Picks the visible child of a switch node by the camera's distance to the
// node's world bound (plus an offset), each child shown for its own range
// [min, max) of distances, the ranges scaled by the node's largest world
// scale component. It acts when the node passes culling; on anything but a
// switch node it does nothing.
#include "core/scene/Controller.h"
#include "scene/LodDistanceTable.h"

#include <cstdint>

namespace Ro3 {

class LodController : public Controller {
    RO3_DECLARE_RTTI
public:
    LodController();
    ~LodController() override;

    float GetDistanceOffset() const { return mDistanceOffset; }
    void SetDistanceOffset(float offset) { mDistanceOffset = offset; }
    float GetLastDistance() const { return mLastDistance; }
    // Sets entry i of the model and world ranges (the arrays grow to cover i).
    void SetModelDistance(int32_t index, float minimum, float maximum);
    float GetWorldMinDistance(int32_t index) const;
    float GetWorldMaxDistance(int32_t index) const;

    bool OnVisible(Camera* camera) override;

    // Record after the controller part: DistanceOffset, the entry counts of
    // the world ranges (values not stored), the model minima and maxima
    // (count and values each).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    float mDistanceOffset;
    float mLastDistance;
    LodDistanceTable mRanges;
};

} // namespace Ro3
