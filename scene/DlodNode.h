#pragma once
// Distance level of detail: each child is a version of one object for a
// range of distances from a camera, the most detailed first. Every update
// measures the distance from the camera to the node's centre (scaled by the
// camera's field-of-view scale, plus an offset) and activates the first
// child whose range [min, max) holds it, or none. The ranges scale with the
// node's largest world scale component. A node without a camera selects
// nothing (logged once); a child without a range is never selected.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/Camera.h"
#include "scene/LodDistanceTable.h"
#include "scene/SwitchNode.h"

#include <cstdint>

namespace Ro3 {

class DlodNode : public SwitchNode {
    RO3_DECLARE_RTTI
public:
    explicit DlodNode(int32_t capacity = 1, int32_t growStep = 1);
    ~DlodNode() override;

    // Sets entry i of the model and world ranges (the arrays grow to cover i).
    void SetModelDistance(int32_t index, float minimum, float maximum);
    int32_t GetRangeCount() const { return mRanges.GetModelCount(); }
    float GetModelMinDistance(int32_t index) const;
    float GetModelMaxDistance(int32_t index) const;
    float GetWorldMinDistance(int32_t index) const;
    float GetWorldMaxDistance(int32_t index) const;
    const Vector3f& GetModelCenter() const { return mModelCenter; }
    void SetModelCenter(const Vector3f& center) { mModelCenter = center; }
    const Vector3f& GetWorldCenter() const { return mWorldCenter; }
    float GetDistanceOffset() const { return mDistanceOffset; }
    void SetDistanceOffset(float offset) { mDistanceOffset = offset; }
    Camera* GetLodCamera() const { return mLodCamera.Get(); }
    void SetLodCamera(Camera* camera) { mLodCamera = camera; }
    // The last measured value (scaled, offset, at least 0).
    float GetDistance() const { return mCurrentDistance; }
    // The children that are levels (all of them here); a coarser level
    // than l exists while l + 1 is below it.
    virtual int32_t GetLevelCount() const { return GetQuantity(); }

    virtual void SelectLevelOfDetail(Camera* camera);

    // Every child, then the level by the node's camera.
    void UpdateWorldData(double appTime) override;

    // Record after the switch-node part: ModelCenter, DistanceOffset, the
    // entry counts of the world ranges (their values are not stored), the
    // model minima (count and values), the model maxima (count and
    // values), the camera's reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

protected:
    // Logs once per node that it has no camera.
    void ReportNoCamera(const char* operation);

private:
    Vector3f mModelCenter;
    Vector3f mWorldCenter;
    float mDistanceOffset;
    Ptr<Camera> mLodCamera;
    float mCurrentDistance;
    LodDistanceTable mRanges;
    bool mNoCameraReported;
};

} // namespace Ro3
