#include "ads/world/AdWorldSlot.h"

#include <algorithm>
#include <map>

namespace Ro3 {

AdWorldSlot::AdWorldSlot(int32_t slotId, int32_t bannerId, int32_t bannerIndex, int32_t groupId)
    : AdStatItemBase(slotId, bannerId, groupId), mBannerIndex(bannerIndex)
{
}

AdWorldSlot::~AdWorldSlot() = default;

void AdWorldSlot::AddInstance(std::unique_ptr<AdWorldInstance> instance)
{
    if (instance != nullptr)
        mInstances.push_back(std::move(instance));
}

float AdWorldSlot::GetFrameIntegral() const
{
    float sum = 0.0f;
    for (const auto& instance : mInstances)
        sum += instance->GetExposure().GetLastIntegral();
    return sum;
}

void AdWorldSlot::AddToClass(int32_t shareClass)
{
    for (const auto& instance : mInstances)
        instance->GetExposure().AddToClass(shareClass);
}

void AdWorldSlot::DistributeFrame(const std::vector<AdWorldSlot*>& slots)
{
    float sum = 0.0f;
    for (const AdWorldSlot* slot : slots)
        sum += slot->GetFrameIntegral();
    if (!(sum > 0.0f))
        return;
    // Banner indices come from downloaded definitions: totals are kept by
    // index instead of in a table sized by the largest one.
    std::map<int32_t, float> totals;
    for (const AdWorldSlot* slot : slots)
        totals[std::max(slot->GetBannerIndex(), 0)] += slot->GetFrameIntegral();
    for (AdWorldSlot* slot : slots)
        slot->AddToClass(AdExposure::GetShareClass(totals[std::max(slot->GetBannerIndex(), 0)], sum));
}

float AdWorldSlot::GetTime(int32_t classIndex) const
{
    float sum = 0.0f;
    for (const auto& instance : mInstances)
        sum += instance->GetExposure().GetTime(classIndex);
    return sum;
}

int32_t AdWorldSlot::GetCount() const
{
    int32_t sum = 0;
    for (const auto& instance : mInstances)
        sum += instance->GetExposure().GetContacts();
    return sum;
}

float AdWorldSlot::GetIntegral(int32_t classIndex) const
{
    float sum = 0.0f;
    for (const auto& instance : mInstances)
        sum += instance->GetExposure().GetIntegral(classIndex);
    return sum;
}

void AdWorldSlot::GetSize(float& x, float& y) const
{
    x = 0.0f;
    y = 0.0f;
    // A slot whose mesh gave no rectangles has no place to report.
    if (mInstances.empty())
        return;
    for (const auto& instance : mInstances) {
        const Vector3f center = instance->GetCenter();
        x += center.x;
        y += center.z;
    }
    const auto count = static_cast<float>(mInstances.size());
    x /= count;
    y /= count;
}

void AdWorldSlot::SetSize(float, float) {}
void AdWorldSlot::AddTime(int32_t, float) {}
void AdWorldSlot::AddCount(int32_t) {}
void AdWorldSlot::AddIntegral(int32_t, float) {}

void AdWorldSlot::Clear()
{
    for (const auto& instance : mInstances)
        instance->GetExposure().Clear();
}

} // namespace Ro3
