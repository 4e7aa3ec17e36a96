#include "ads/AdStatItem.h"

namespace Ro3 {

namespace {

// Class indexes come from callers and stored data; out of range touches nothing.
bool IsAdClassIndex(int32_t classIndex) { return classIndex >= 0 && classIndex < AdStatItemBase::kClassCount; }

} // namespace

AdStatItem::AdStatItem(int32_t slotId, int32_t bannerId, int32_t groupId)
    : AdStatItemBase(slotId, bannerId, groupId), mTime{}, mCount(0), mIntegral{}, mSize{}
{
}

AdStatItem::AdStatItem(const AdStatItemBase& other)
    : AdStatItemBase(other.GetSlotId(), other.GetBannerId(), other.GetGroupId()), mTime{},
      mCount(other.GetCount()), mIntegral{}, mSize{}
{
    for (int32_t i = 0; i < kClassCount; ++i) {
        mTime[i] = other.GetTime(i);
        mIntegral[i] = other.GetIntegral(i);
    }
    other.GetSize(mSize[0], mSize[1]);
}

float AdStatItem::GetTime(int32_t classIndex) const { return IsAdClassIndex(classIndex) ? mTime[classIndex] : 0.0f; }

float AdStatItem::GetIntegral(int32_t classIndex) const
{
    return IsAdClassIndex(classIndex) ? mIntegral[classIndex] : 0.0f;
}

void AdStatItem::GetSize(float& x, float& y) const
{
    x = mSize[0];
    y = mSize[1];
}

void AdStatItem::SetSize(float x, float y)
{
    mSize[0] = x;
    mSize[1] = y;
}

void AdStatItem::AddTime(int32_t classIndex, float value)
{
    if (IsAdClassIndex(classIndex))
        mTime[classIndex] += value;
}

void AdStatItem::AddIntegral(int32_t classIndex, float value)
{
    if (IsAdClassIndex(classIndex))
        mIntegral[classIndex] += value;
}

void AdStatItem::SetTime(int32_t classIndex, float value)
{
    if (IsAdClassIndex(classIndex))
        mTime[classIndex] = value;
}

void AdStatItem::SetIntegral(int32_t classIndex, float value)
{
    if (IsAdClassIndex(classIndex))
        mIntegral[classIndex] = value;
}

void AdStatItem::Clear()
{
    mCount = 0;
    for (int32_t i = 0; i < kClassCount; ++i) {
        mTime[i] = 0.0f;
        mIntegral[i] = 0.0f;
    }
}

} // namespace Ro3
