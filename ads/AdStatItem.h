#pragma once
// The statistic item that collections hold: times and integrals per visibility
// class, how often the ad was started, and its size (0, 0 marks a GUI ad; a
// world ad carries the size its slot reports).
#include "ads/AdStatItemBase.h"

namespace Ro3 {

class AdStatItem : public AdStatItemBase {
public:
    // Every value 0.
    AdStatItem(int32_t slotId, int32_t bannerId, int32_t groupId);
    // Ids, count, the five times and integrals, and the size of any item.
    explicit AdStatItem(const AdStatItemBase& other);

    float GetTime(int32_t classIndex) const override;
    int32_t GetCount() const override { return mCount; }
    float GetIntegral(int32_t classIndex) const override;
    void GetSize(float& x, float& y) const override;
    void SetSize(float x, float y) override;
    void AddTime(int32_t classIndex, float value) override;
    void AddCount(int32_t count) override { mCount += count; }
    void AddIntegral(int32_t classIndex, float value) override;
    void Clear() override;

    virtual float GetIntegralTotal() const { return GetIntegralSum(); }
    virtual void SetSlot(int32_t slotId) { mSlotId = slotId; }
    virtual void SetBanner(int32_t bannerId) { mBannerId = bannerId; }
    virtual void SetGroup(int32_t groupId) { mGroupId = groupId; }
    virtual void SetTime(int32_t classIndex, float value);
    virtual void SetCount(int32_t count) { mCount = count; }
    virtual void SetIntegral(int32_t classIndex, float value);

    // A GUI ad's item has the size 0, 0.
    bool IsGuiItem() const { return mSize[0] == 0.0f && mSize[1] == 0.0f; }

private:
    float mTime[kClassCount];
    int32_t mCount;
    float mIntegral[kClassCount];
    float mSize[2];
};

} // namespace Ro3
