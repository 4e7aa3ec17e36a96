#pragma once
// Counts the banners shown in GUI dialogs: how long each was on screen,
// weighted by its on-screen area, in five classes by its share of all GUI ad
// exposure of the moment (class 4: 80 % or more). The dialog stacks start and
// stop a slot as dialogs open and close; a start is counted for at most 30 s.
#include "ads/AdStatItem.h"
#include "ads/AdStatsBase.h"
#include "app/application/AdStatsGuiAccess.h"
#include "core/text/String.h"

#include <memory>
#include <vector>

namespace Ro3 {

class AdStatsGui : public AdStatsBase, public AdStatsGuiAccess {
public:
    // Seconds a GUI ad is counted after each start.
    static constexpr double kTimeLimit = 30.0;

    struct ActiveGuiAd {
        double previousArea;
        double area;
        double frameIntegral;
        double frameTime;
        int32_t bannerIndex;
        int32_t itemIndex;
        bool stop;
        double activeTime;
    };

    explicit AdStatsGui(AdProfile* profile);
    ~AdStatsGui() override;

    void GuiAdBegin(int32_t slotId, float width, float height) override;
    void AdStop(int32_t slotId) override;
    // A one-off exposure booked in class 0 as a new item.
    void GuiInstantCount(int32_t slotId, float time, float integral);
    void Update(double appTime, Camera* camera) override;
    void SetDebugDisplay(bool on) override;
    void Dump() override;
    void GetData(AdCollection& collection, bool clear) override;

    const std::vector<ActiveGuiAd>& GetActiveAds() const { return mActive; }
    const std::vector<std::unique_ptr<AdStatItem>>& GetItems() const { return mItems; }
    // One line per active ad (slot, banner, time, count, five integrals), each
    // closed by a backslash and n, which the text object takes as a line break.
    const String& GetDebugText() const { return mDebugText; }

private:
    void UpdateDebugText();
    int32_t BannerIdOf(int32_t bannerIndex) const;

    std::vector<ActiveGuiAd> mActive;
    std::vector<std::unique_ptr<AdStatItem>> mItems;
    std::vector<double> mShareSums;
    String mDebugText;
    bool mDebugDisplay;
    double mPreviousTime;
};

} // namespace Ro3
