#pragma once
// One ad slot on one mesh in a 3D scene: the statistic item whose numbers are
// the sums over its rectangles (world instances). Its size is the mean x and
// z of the rectangles' centres, (0, 0) for a slot without rectangles; the
// numbers are only ever added through the rectangles, so the setters of the
// item do nothing.
#include "ads/AdStatItemBase.h"
#include "ads/world/AdWorldInstance.h"
#include "core/objects/Ptr.h"
#include "scene/Spatial.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class AdWorldSlot : public AdStatItemBase {
public:
    AdWorldSlot(int32_t slotId, int32_t bannerId, int32_t bannerIndex, int32_t groupId);
    ~AdWorldSlot() override;

    void AddInstance(std::unique_ptr<AdWorldInstance> instance);
    int32_t GetInstanceCount() const { return static_cast<int32_t>(mInstances.size()); }
    AdWorldInstance* GetInstance(int32_t index) const { return mInstances[static_cast<size_t>(index)].get(); }
    int32_t GetBannerIndex() const { return mBannerIndex; }
    // The mesh whose rectangles these are (kept while the slot lives).
    void SetMesh(Spatial* mesh) { mMesh = mesh; }
    Spatial* GetMesh() const { return mMesh.Get(); }

    // The integral its rectangles added in the last frame.
    float GetFrameIntegral() const;
    // Every rectangle adds its last frame to the share class.
    void AddToClass(int32_t shareClass);

    // After every rectangle of a scene measured its frame: each slot's frame
    // goes into the share class of its banner's part of all ad area counted
    // in the frame (a negative banner index counts as banner 0). Nothing
    // without any area.
    static void DistributeFrame(const std::vector<AdWorldSlot*>& slots);

    float GetTime(int32_t classIndex) const override;
    int32_t GetCount() const override;
    float GetIntegral(int32_t classIndex) const override;
    void GetSize(float& x, float& y) const override;
    void SetSize(float x, float y) override;
    void AddTime(int32_t classIndex, float value) override;
    void AddCount(int32_t count) override;
    void AddIntegral(int32_t classIndex, float value) override;
    void Clear() override;

private:
    std::vector<std::unique_ptr<AdWorldInstance>> mInstances;
    int32_t mBannerIndex;
    Ptr<Spatial> mMesh;
};

} // namespace Ro3
