#include "ads/AdStatItemBase.h"

#include "core/system/LogCategories.h"

namespace Ro3 {

AdStatItemBase::AdStatItemBase(int32_t slotId, int32_t bannerId, int32_t groupId)
    : mSlotId(slotId), mBannerId(bannerId), mGroupId(groupId)
{
}

AdStatItemBase::~AdStatItemBase() = default;

float AdStatItemBase::GetIntegralSum() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < kClassCount; ++i)
        sum += GetIntegral(i);
    return sum;
}

float AdStatItemBase::GetTimeSum() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < kClassCount; ++i)
        sum += GetTime(i);
    return sum;
}

bool AdStatItemBase::IsSameKey(const AdStatItemBase& other) const
{
    return mSlotId == other.mSlotId && mBannerId == other.mBannerId && mGroupId == other.mGroupId;
}

bool AdStatItemBase::Add(const AdStatItemBase& other, bool force)
{
    if (!force && !IsSameKey(other))
        return false;
    AddCount(other.GetCount());
    for (int32_t i = 0; i < kClassCount; ++i) {
        AddTime(i, other.GetTime(i));
        AddIntegral(i, other.GetIntegral(i));
    }
    return true;
}

void AdStatItemBase::Dump() const
{
    LogInfoTo(gLogOmraoutput,
              "Slot: %d, Banner: %d, Group: %d, T1: %f, T2: %f, T3: %f, T4: %f, T5:%f, C1: %f, C2: %f, C3: %f, "
              "C4: %f, C5: %f",
              mSlotId, mBannerId, mGroupId, GetTime(0), GetTime(1), GetTime(2), GetTime(3), GetTime(4),
              GetIntegral(0), GetIntegral(1), GetIntegral(2), GetIntegral(3), GetIntegral(4));
}

} // namespace Ro3
