#pragma once
// One counted ad exposure key (slot, banner, slot group) with its visibility
// numbers: how long and how large the ad was seen, in five visibility classes.
// Collections hold AdStatItem; the world slots count through the same base.
#include <cstdint>

namespace Ro3 {

class AdStatItemBase {
public:
    static constexpr int32_t kClassCount = 5;

    AdStatItemBase(int32_t slotId, int32_t bannerId, int32_t groupId);
    virtual ~AdStatItemBase();

    virtual float GetTime(int32_t classIndex) const = 0;
    virtual int32_t GetCount() const = 0;
    // Added up in float, class 0 first.
    virtual float GetIntegralSum() const;
    virtual float GetIntegral(int32_t classIndex) const = 0;
    virtual float GetTimeSum() const;
    virtual void GetSize(float& x, float& y) const = 0;
    virtual void SetSize(float x, float y) = 0;
    virtual void AddTime(int32_t classIndex, float value) = 0;
    virtual void AddCount(int32_t count) = 0;
    virtual void AddIntegral(int32_t classIndex, float value) = 0;
    virtual bool IsSameKey(const AdStatItemBase& other) const;
    // Adds other's count, times and integrals when the keys match or force is
    // set; the size stays. Whether it added.
    virtual bool Add(const AdStatItemBase& other, bool force);
    virtual void Clear() = 0;
    // Logs the ids, the five times and the five integrals.
    virtual void Dump() const;

    int32_t GetSlotId() const { return mSlotId; }
    int32_t GetBannerId() const { return mBannerId; }
    int32_t GetGroupId() const { return mGroupId; }

protected:
    int32_t mSlotId;
    int32_t mBannerId;
    int32_t mGroupId;
};

} // namespace Ro3
