#include "game/live/StateRaceLiveStarting.h"

#include "ads/AdManager.h"
#include "app/application/Application.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "game/RaceLiveMode.h"
#include "gui/stack/GuiStack.h"
#include "net/records/PlayerInfo.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "race/resources/SkierNodes.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"
#include "skier/avatar/Avatar.h"

#include <cmath>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveStarting, "StateRaceLiveStarting", StateStarting);

RaceLiveMode* StateRaceLiveStarting::GetMode() const { return dynamic_cast<RaceLiveMode*>(GetRaceMode()); }

void StateRaceLiveStarting::CreateRacers()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    Ptr<PlayerInfo> player = new PlayerInfo();
    if (profile != nullptr) {
        std::wstring nick = profile->GetNickname();
        if (nick.empty())
            nick = WideFromUtf8(profile->GetId().GetText());
        player->SetNick(nick);
    }
    if (AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr)
        player->SetEdition(config->GetEdition());
    // The player's own look and ski settings, not a new default appearance.
    auto* gameProfile = dynamic_cast<GameProfile*>(profile);
    Ptr<AppearanceSettings> appearance =
        gameProfile != nullptr ? gameProfile->GetAppearanceSettings() : Ptr<AppearanceSettings>();
    if (mode->CreatePlayerAvatar(player.Get(), appearance.Get(), GetTimeToBeat()) == nullptr)
        LogError("StateRaceLiveStarting: the player's skier could not be made");
    CountSkierAds();
}

void StateRaceLiveStarting::CountSkierAds()
{
    Application* application = GetSystemApplication();
    if (application == nullptr)
        return;
    auto* ads = dynamic_cast<AdManager*>(application->GetAdManager());
    AdStatsGui* stats = ads != nullptr ? ads->GetGuiStats() : nullptr;
    auto* profile = dynamic_cast<GameProfile*>(application->GetActiveProfile());
    PropertyContainer* properties = application->GetProperties();
    if (stats == nullptr || profile == nullptr || properties == nullptr)
        return;
    const String edition = properties->GetString("edition");
    // Without an edition no sponsor's suit is known.
    if (edition.IsEmpty())
        return;
    Ptr<AppearanceSettings> settings = profile->GetAppearanceSettings();
    if (!settings)
        return;
    Ptr<SkierAppearance> look = settings->GetSkierAppearance();
    // A copy takes the correction, so the profile keeps what the player chose.
    SkierAppearance worn;
    worn.SetDressStyle(look->GetDressStyle());
    worn.SetHelmetStyle(look->GetHelmetStyle());
    if (const SkierNodes* nodes = SkierNodes::Get()) {
        nodes->CorrectAppearance(worn, true);
    } else {
        if (worn.GetDressStyle() < 0)
            worn.SetDressStyle(0);
        if (worn.GetHelmetStyle() < 0)
            worn.SetHelmetStyle(0);
    }
    const std::string suffix = std::string("_") + edition.GetText() + "_";
    const std::string ids[] = {"skier_ads" + suffix + std::to_string(worn.GetDressStyle()),
                               "helmet_ads" + suffix + std::to_string(worn.GetHelmetStyle())};
    for (const std::string& id : ids) {
        if (GuiAdAccess* ad = ads->FindGuiAd(String(id.c_str())))
            stats->GuiInstantCount(ad->GetSlotId(), 1.0f, 1.0f);
    }
}

void StateRaceLiveStarting::OnActivation(StateMachineState* previous)
{
    StateStarting::OnActivation(previous);
    mTimeSinceActivation = 0.0;
    mStartKey = -1;
    mDeadline = 0;
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->SetRestartKeyEnabled(false);
    mode->SetFocusAvatar(mode->GetPlayerAvatar());
    mode->RestoreCameraChoice();
    mode->Resume();
    mode->StartBeep();
    mStartKey = mode->GetControlKey(RaceLiveMode::kControlStart);
    mDeadline = mode->GetServerGameDeadline();
    // A private tournament's starts are counted in the profile.
    const int32_t starts = mode->GetAllowedStarts();
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<GameProfile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    if (starts >= 1 && profile != nullptr && profile->GetPtData(mode->GetRaceExtra(), starts) <= 0) {
        mode->ChangeToFinishPt();
        return;
    }
    const bool fromResult = previous != nullptr && (previous == mode->GetStateFinished() ||
                                                    previous == mode->GetStateStartMenu());
    if (!fromResult) {
        if (auto* achievements = dynamic_cast<AchievementManagerQV*>(
                application != nullptr ? application->GetAchievementManager() : nullptr))
            achievements->ResetRaceCounters();
    }
}

void StateRaceLiveStarting::OnDeactivation(StateMachineState* next)
{
    if (RaceLiveMode* mode = GetMode()) {
        mode->SetRestartKeyEnabled(true);
        mode->Resume();
    }
    StateStarting::OnDeactivation(next);
}

void StateRaceLiveStarting::Update(double frameTime)
{
    StateStarting::Update(frameTime);
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    Application* application = GetSystemApplication();
    const double now = application != nullptr ? application->GetTime() : 0.0;
    if (!mode->IsTrainingRace() &&
        static_cast<int64_t>(mDeadline) - static_cast<int64_t>(RaceModeBase::ToWholeSeconds(now)) < 0) {
        if (mode->IsRaceType8()) {
            mode->ChangeToFinishPt();
        } else {
            if (GuiStack* stack = GetDialogStack())
                stack->SetTokenAlias(String("race_disqualified_title"), String("message_passed_timeout"));
            mode->ChangeToDisqualified();
        }
        return;
    }
    mTimeSinceActivation += frameTime;
    System* system = GetSystem();
    const bool keyDown = system != nullptr && mStartKey >= 0 && mStartKey <= 0xFFFF && system->IsKeyDown(mStartKey);
    if (!keyDown || mode->GetTopState() != this)
        return;
    Renderer* renderer = system->GetRenderer();
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;
    const bool texturesReady = textures == nullptr || textures->AreAllTexturesLoaded();
    if (texturesReady || mTimeSinceActivation > kTextureWaitSeconds)
        PushOff();
}

void StateRaceLiveStarting::PushOff()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<GameProfile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    const int32_t starts = mode->GetAllowedStarts();
    if (starts > 0 && profile != nullptr) {
        const int32_t left = profile->GetPtData(mode->GetRaceExtra(), starts);
        if (left > 0) {
            profile->SetPtData(mode->GetRaceExtra(), left - 1);
            if (ProfileConfigAccess* config = application->GetProfileConfig())
                config->Save();
        }
    }
    LogInfo("StateRaceLiveStarting: the player pushes off");
    mode->StartPhysics();
    mode->ClearControls();
    mode->PollControls();
    mode->ChangeToRacing();
}

} // namespace Ro3
