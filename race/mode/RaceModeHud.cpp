#include "app/application/SoundChannelAccess.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceMode.h"
#include "race/states/StateStarting.h"

namespace Ro3 {

Mode* RaceMode::CreateHudMode() { return new HudMode(this); }

StateMachineState* RaceMode::CreateStateStarting()
{
    auto* starting = new StateStarting();
    starting->SetCountdownLength(3.0);
    return starting;
}

void RaceMode::CreateMenuBackAds()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack == nullptr)
        return;
    // Name and placement (horizontal, vertical) of each banner.
    struct MenuBackAd {
        const char* id;
        int32_t horizontal;
        int32_t vertical;
    };
    static const MenuBackAd kMenuBackAds[MENU_BACK_AD_COUNT] = {
        {"ad_menuback_top", 1, 0}, {"ad_menuback_bottom", 2, 2}, {"ad_menuback_skier", 0, 2}};
    for (int32_t i = 0; i < MENU_BACK_AD_COUNT; ++i)
        if (mMenuBackAds[i] == nullptr)
            mMenuBackAds[i] = stack->OpenHud(String(kMenuBackAds[i].id), 0, kMenuBackAds[i].horizontal,
                                             kMenuBackAds[i].vertical, 0.0f);
}

void RaceMode::RemoveMenuBackAds()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    for (GuiDialog*& ad : mMenuBackAds) {
        if (ad != nullptr && stack != nullptr)
            stack->CloseDialog(ad, 0);
        ad = nullptr;
    }
}

void RaceMode::ShowFinishLineAd()
{
    if (mFinishLineAd != nullptr)
        return;
    if (auto* stack = dynamic_cast<GuiStack*>(GetGuiStack()))
        mFinishLineAd = stack->OpenHud(String("ad_finish_line"), 0, 0, 2, 0.0f);
    LogInfo("RaceMode: the finish-line ad %s", mFinishLineAd != nullptr ? "opens" : "could not open");
    if (mEditionSound)
        mEditionSound->SendCommand(SoundChannelAccess::COMMAND_PLAY);
}

void RaceMode::CloseFinishLineAd()
{
    if (mFinishLineAd == nullptr)
        return;
    // Only while the stack still lists it: a HUD that went by itself is gone.
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack != nullptr && stack->FindDialog(String("ad_finish_line")) == mFinishLineAd)
        stack->CloseDialog(mFinishLineAd, 0);
    mFinishLineAd = nullptr;
}

} // namespace Ro3
