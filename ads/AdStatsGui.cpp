#include "ads/AdStatsGui.h"

#include "ads/AdCollection.h"
#include "ads/AdResource.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"

#include <algorithm>

namespace Ro3 {

namespace {

const char* const kGuiStatsDashes = "----------------------------------------------";

} // namespace

AdStatsGui::AdStatsGui(AdProfile* profile) : AdStatsBase(profile), mDebugDisplay(false), mPreviousTime(0.0) {}

AdStatsGui::~AdStatsGui() = default;

int32_t AdStatsGui::BannerIdOf(int32_t bannerIndex) const
{
    const AdResource* resource = mProfile ? mProfile->GetResource() : nullptr;
    const AdBanner* banner = resource != nullptr ? resource->GetBanner(bannerIndex) : nullptr;
    return banner != nullptr ? banner->bannerId : -1;
}

void AdStatsGui::GuiAdBegin(int32_t slotId, float width, float height)
{
    LogInfoTo(gLogOmrageneral, "AdStatsGui::GuiAdBegin() slotId %d size (%f, %f)", slotId, width, height);
    int32_t itemIndex = -1;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetSlotId() == slotId) {
            itemIndex = static_cast<int32_t>(i);
            break;
        }
    GuiAd* ad = mProfile ? mProfile->FindGuiAdBySlot(slotId) : nullptr;
    if (ad == nullptr) {
        LogErrorTo(gLogOmrageneral, "AdStatsGui::Begin: slot id %d not found in definitions list", slotId);
        return;
    }
    if (itemIndex < 0) {
        auto item = std::make_unique<AdStatItem>(slotId, BannerIdOf(ad->GetBannerIndex()), ad->GetGroupId());
        item->SetSize(0.0f, 0.0f);
        mItems.push_back(std::move(item));
        itemIndex = static_cast<int32_t>(mItems.size()) - 1;
    }
    mItems[static_cast<size_t>(itemIndex)]->AddCount(1);
    const int32_t bannerIndex = ad->GetBannerIndex();
    const bool running = std::any_of(mActive.begin(), mActive.end(), [&](const ActiveGuiAd& active) {
        return active.bannerIndex == bannerIndex && active.itemIndex == itemIndex;
    });
    if (!running) {
        const double area = static_cast<double>(width) * static_cast<double>(height);
        mActive.push_back({area, area, 0.0, 0.0, bannerIndex, itemIndex, false, 0.0});
        if (bannerIndex >= 0 && mShareSums.size() < static_cast<size_t>(bannerIndex) + 1)
            mShareSums.resize(static_cast<size_t>(bannerIndex) + 1, 0.0);
    }
    LogInfoTo(gLogOmrageneral, "AdStatsGui::GuiAdBegin() id %d group %d, banner %d, size (%f, %f)", slotId,
              ad->GetGroupId(), BannerIdOf(bannerIndex), width, height);
}

void AdStatsGui::AdStop(int32_t slotId)
{
    LogInfoTo(gLogOmrageneral, "AdStatsGui::AdStop: slot %d", slotId);
    for (ActiveGuiAd& active : mActive) {
        const int32_t index = active.itemIndex;
        if (index >= 0 && index < static_cast<int32_t>(mItems.size()) &&
            mItems[static_cast<size_t>(index)]->GetSlotId() == slotId) {
            active.stop = true;
            return;
        }
    }
    LogInfoTo(gLogOmrageneral, "AdStatsGui::Stop: slot %d not found in active ads list", slotId);
}

void AdStatsGui::GuiInstantCount(int32_t slotId, float time, float integral)
{
    LogInfoTo(gLogOmrageneral, "AdStatsGui::GuiInstantCount() slotId %d time %f, integral %f", slotId, time, integral);
    GuiAd* ad = mProfile ? mProfile->FindGuiAdBySlot(slotId) : nullptr;
    if (ad == nullptr) {
        LogErrorTo(gLogOmrageneral, "AdStatsGui::GuiInstantCount: slot id %d not found in definitions list", slotId);
        return;
    }
    auto item = std::make_unique<AdStatItem>(slotId, BannerIdOf(ad->GetBannerIndex()), ad->GetGroupId());
    item->SetSize(0.0f, 0.0f);
    item->SetCount(1);
    item->SetTime(0, time);
    item->SetIntegral(0, integral);
    mItems.push_back(std::move(item));
}

void AdStatsGui::Update(double appTime, Camera* /*camera*/)
{
    if (mPreviousTime == 0.0) {
        mPreviousTime = appTime;
        return;
    }
    const double dt = appTime - mPreviousTime;
    std::fill(mShareSums.begin(), mShareSums.end(), 0.0);
    double total = 0.0;
    for (ActiveGuiAd& active : mActive) {
        active.frameIntegral = dt * (active.previousArea + active.area) / 2.0;
        active.previousArea = active.area;
        active.frameTime = dt;
        active.activeTime += dt;
        if (active.bannerIndex >= 0 && static_cast<size_t>(active.bannerIndex) < mShareSums.size())
            mShareSums[static_cast<size_t>(active.bannerIndex)] += active.frameIntegral;
        total += active.frameIntegral;
    }
    for (ActiveGuiAd& active : mActive) {
        const bool hasItem = active.itemIndex >= 0 && active.itemIndex < static_cast<int32_t>(mItems.size());
        if (active.activeTime >= kTimeLimit) {
            active.stop = true;
            LogInfoTo(gLogOmrageneral, "Gui ad %d timelimit reached, stopped",
                      hasItem ? mItems[static_cast<size_t>(active.itemIndex)]->GetSlotId() : -1);
            continue;
        }
        // With no exposure at all in this frame (no time passed, or every area
        // 0) there is no share to class by, and nothing to count.
        if (!hasItem || !(total > 0.0))
            continue;
        int32_t visibilityClass = 0;
        if (active.bannerIndex >= 0 && static_cast<size_t>(active.bannerIndex) < mShareSums.size()) {
            const double share = mShareSums[static_cast<size_t>(active.bannerIndex)] / total;
            visibilityClass = static_cast<int32_t>(std::clamp(share * 5.0, 0.0, 4.0));
        }
        AdStatItem& item = *mItems[static_cast<size_t>(active.itemIndex)];
        item.AddIntegral(visibilityClass, static_cast<float>(active.frameIntegral));
        item.AddTime(visibilityClass, static_cast<float>(active.frameTime));
    }
    for (size_t i = mActive.size(); i-- > 0;) {
        if (!mActive[i].stop)
            continue;
        const int32_t index = mActive[i].itemIndex;
        if (index >= 0 && index < static_cast<int32_t>(mItems.size()))
            mItems[static_cast<size_t>(index)]->Dump();
        mActive[i] = mActive.back();
        mActive.pop_back();
    }
    mPreviousTime = appTime;
    if (mDebugDisplay)
        UpdateDebugText();
}

void AdStatsGui::SetDebugDisplay(bool on)
{
    mDebugDisplay = on;
    if (!on)
        mDebugText = String();
}

void AdStatsGui::UpdateDebugText()
{
    String text;
    for (const ActiveGuiAd& active : mActive) {
        if (active.itemIndex < 0 || active.itemIndex >= static_cast<int32_t>(mItems.size()))
            continue;
        const AdStatItem& item = *mItems[static_cast<size_t>(active.itemIndex)];
        text += FormatString("%d %d %f %d %f %f %f %f %f\\n", item.GetSlotId(), item.GetBannerId(), item.GetTimeSum(),
                             item.GetCount(), item.GetIntegral(0), item.GetIntegral(1), item.GetIntegral(2),
                             item.GetIntegral(3), item.GetIntegral(4));
    }
    mDebugText = text;
}

void AdStatsGui::Dump()
{
    LogInfoTo(gLogOmraoutput, "%s", kGuiStatsDashes);
    LogInfoTo(gLogOmraoutput, "AdStatsGui, currently counting ads:");
    LogInfoTo(gLogOmraoutput, "%s", kGuiStatsDashes);
    for (const ActiveGuiAd& active : mActive)
        if (active.itemIndex >= 0 && active.itemIndex < static_cast<int32_t>(mItems.size()))
            mItems[static_cast<size_t>(active.itemIndex)]->Dump();
    LogInfoTo(gLogOmraoutput, "%s", kGuiStatsDashes);
    LogInfoTo(gLogOmraoutput, "AdStatsGui, all collected statistics:");
    LogInfoTo(gLogOmraoutput, "%s", kGuiStatsDashes);
    for (const auto& item : mItems)
        item->Dump();
    LogInfoTo(gLogOmraoutput, "%s", kGuiStatsDashes);
}

void AdStatsGui::GetData(AdCollection& collection, bool clear)
{
    for (const auto& item : mItems)
        collection.AppendItem(*item);
    if (!clear)
        return;
    std::vector<std::unique_ptr<AdStatItem>> kept;
    for (size_t i = 0; i < mActive.size(); ++i) {
        ActiveGuiAd& active = mActive[i];
        if (active.itemIndex < 0 || active.itemIndex >= static_cast<int32_t>(mItems.size()) ||
            !mItems[static_cast<size_t>(active.itemIndex)]) {
            LogErrorTo(gLogOmrageneral, "AdStatsGui::GetData: cleardata error: i:%d StatIndex:%d",
                       static_cast<int>(i), active.itemIndex);
            active.itemIndex = -1;
            continue;
        }
        std::unique_ptr<AdStatItem> item = std::move(mItems[static_cast<size_t>(active.itemIndex)]);
        item->Clear();
        active.itemIndex = static_cast<int32_t>(kept.size());
        kept.push_back(std::move(item));
    }
    mItems = std::move(kept);
}

} // namespace Ro3
