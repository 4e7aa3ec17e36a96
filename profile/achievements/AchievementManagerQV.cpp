#include "profile/achievements/AchievementManagerQV.h"

#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiImage.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/SkierAppearance.h"

#include <limits>
#include <utility>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AchievementManagerQV, "AchievementManagerQV", AchievementManager);

namespace {

const std::vector<AchievementDefinition>& NoIcons()
{
    static const std::vector<AchievementDefinition> none;
    return none;
}

const AchievementDefinition* FirstWithId(const std::vector<AchievementDefinition>& icons, int32_t id)
{
    for (const AchievementDefinition& icon : icons)
        if (icon.id == id)
            return &icon;
    return nullptr;
}

const AchievementDefinition* FirstWithIdAndWeather(const std::vector<AchievementDefinition>& icons, int32_t id,
                                                   int32_t weather)
{
    for (const AchievementDefinition& icon : icons)
        if (icon.id == id && icon.weather == weather)
            return &icon;
    return nullptr;
}

String IconOf(const AchievementDefinition* icon) { return icon != nullptr ? icon->icon : String(); }

} // namespace

AchievementManagerQV::AchievementManagerQV() : mRaceCount(0), mLongRaceCount(0) {}

AchievementManagerQV::~AchievementManagerQV() = default;

void AchievementManagerQV::TriggerAchievement(int32_t id)
{
    GameAppConfig* config = mHost != nullptr ? mHost->GetGameConfig() : nullptr;
    if (config == nullptr || !HasEditionAchievements(config))
        return;
    AchievementManager::TriggerAchievement(id);
    mHost->AddProfileAchievement(id);
    const std::vector<AchievementDefinition>& icons = config->GetTriggeredIconMappings();
    if (icons.empty())
        LogError("AchievementManagerQV::TriggerAchievement: failed to get icons");
    const String icon = IconOf(FirstWithId(icons, id));
    std::wstring popup;
    std::wstring achievement;
    mHost->GetText("achievement_popup_text", popup);
    mHost->GetText(String("achievement_triggered_") + String(std::to_string(id).c_str()), achievement);
    mHost->QueuePopup(PopupText(popup, achievement), icon, "achievements_popup");
}

bool AchievementManagerQV::SetAchievementLists(const AchievementPairList& triggered,
                                               const TournamentAchievementList& level,
                                               const AchievementRecordList& collectible)
{
    CopyLists(triggered, level, collectible);
    if (mHost != nullptr)
        mHost->MergeProfileAchievements();
    else
        UpdateAchievementBadge();
    return true;
}

void AchievementManagerQV::UpdateAchievementBadge()
{
    if (mHost == nullptr)
        return;
    Ptr<Object> appearance = mHost->GetProfileAppearance();
    mCachedAppearance = appearance;
    if (!appearance)
        return;
    GameAppConfig* config = mHost->GetGameConfig();
    const AchievementBadge badge =
        config != nullptr ? ChooseBadge(mLevel, mCollectible, mTriggered, config->GetLevelIconMappings(),
                                        config->GetCollectibleIconMappings(), config->GetTriggeredIconMappings())
                          : ChooseBadge(mLevel, mCollectible, mTriggered, NoIcons(), NoIcons(), NoIcons());
    mHost->SetBadge(appearance.Get(), badge);
    // The cached appearance stands for a badge the online profile does not
    // know yet; once both agree there is nothing to keep.
    if (mHost->MatchesOnlineAppearance(appearance.Get()))
        mCachedAppearance = nullptr;
}

AchievementBadge AchievementManagerQV::ChooseBadge(const TournamentAchievementList& level,
                                                   const AchievementRecordList& collectible,
                                                   const AchievementPairList& triggered,
                                                   const std::vector<AchievementDefinition>& levelIcons,
                                                   const std::vector<AchievementDefinition>& collectibleIcons,
                                                   const std::vector<AchievementDefinition>& triggeredIcons)
{
    AchievementBadge badge;
    int32_t best = 1000000;
    for (const TournamentAchievementList::Entry& entry : level.GetEntries()) {
        const AchievementDefinition* icon = FirstWithId(levelIcons, entry[0]);
        if (icon != nullptr && icon->rating < best) {
            best = icon->rating;
            badge = AchievementBadge{0, -1, -1, icon->id};
        }
    }
    for (const AchievementRecordList::Entry& entry : collectible.GetEntries()) {
        const AchievementDefinition* levelIcon = FirstWithId(levelIcons, entry[2]);
        if (levelIcon == nullptr || levelIcon->rating < 0 || levelIcon->rating >= best)
            continue;
        best = levelIcon->rating;
        badge.type = 1;
        badge.level = levelIcon->id;
        if (const AchievementDefinition* icon = FirstWithIdAndWeather(collectibleIcons, entry[0], entry[3])) {
            badge.id = icon->id;
            badge.weather = icon->weather;
        }
    }
    for (const AchievementPairList::Entry& entry : triggered.GetEntries()) {
        const AchievementDefinition* icon = FirstWithId(triggeredIcons, entry[0]);
        if (icon != nullptr && icon->rating < best) {
            best = icon->rating;
            badge = AchievementBadge{2, icon->id, -1, -1};
        }
    }
    return badge;
}

void AchievementManagerQV::ImageNames(const AchievementBadge& badge,
                                      const std::vector<AchievementDefinition>& levelIcons,
                                      const std::vector<AchievementDefinition>& collectibleIcons,
                                      const std::vector<AchievementDefinition>& triggeredIcons, String& front,
                                      String& back)
{
    front = String();
    back = String();
    switch (badge.type) {
    case 0:
        front = IconOf(FirstWithId(levelIcons, badge.level));
        break;
    case 1:
        front = IconOf(FirstWithIdAndWeather(collectibleIcons, badge.id, badge.weather));
        back = IconOf(FirstWithId(levelIcons, badge.level));
        break;
    case 2:
        back = IconOf(FirstWithId(triggeredIcons, badge.id));
        break;
    default:
        break;
    }
}

void AchievementManagerQV::GetAchievementImageNames(String& front, String& back, Object* skierAppearance)
{
    front = String();
    back = String();
    if (skierAppearance == nullptr || mHost == nullptr)
        return;
    GameAppConfig* config = mHost->GetGameConfig();
    if (config == nullptr)
        return;
    ImageNames(mHost->GetBadge(skierAppearance), config->GetLevelIconMappings(),
               config->GetCollectibleIconMappings(), config->GetTriggeredIconMappings(), front, back);
}

void AchievementManagerQV::ShowProfileAchievementImage(GuiDialog* dialog)
{
    if (dialog == nullptr)
        return;
    auto* front = dynamic_cast<GuiImage*>(dialog->FindElement("profile_achievement_front", GuiImage::TYPE, false));
    auto* back = dynamic_cast<GuiImage*>(dialog->FindElement("profile_achievement_back", GuiImage::TYPE, false));
    if (front == nullptr || back == nullptr || mHost == nullptr)
        return;
    Ptr<Object> settings = mHost->GetProfileAppearance();
    auto* appearance = dynamic_cast<AppearanceSettings*>(settings.Get());
    Ptr<SkierAppearance> skier = appearance != nullptr ? appearance->GetSkierAppearance() : Ptr<SkierAppearance>();
    String frontName;
    String backName;
    GetAchievementImageNames(frontName, backName, skier.Get());
    for (const auto& [image, name] : {std::pair<GuiImage*, String>(front, frontName), {back, backName}}) {
        if (name.IsEmpty())
            continue;
        image->SetVisible(true);
        image->SetSource(name);
    }
}

std::wstring AchievementManagerQV::PopupText(const std::wstring& popup, const std::wstring& achievement)
{
    std::wstring text;
    size_t start = 0;
    for (size_t found = popup.find(L"[a]"); found != std::wstring::npos; found = popup.find(L"[a]", start)) {
        text.append(popup, start, found - start);
        text.append(achievement);
        start = found + 3;
    }
    text.append(popup, start, std::wstring::npos);
    return text;
}

void AchievementManagerQV::CountRace()
{
    ++mRaceCount;
    ++mLongRaceCount;
    if (mRaceCount >= 10) {
        mRaceCount = 0;
        TriggerAchievement(TEN_RACES_ACHIEVEMENT);
    }
    if (mLongRaceCount >= 50) {
        mLongRaceCount = 0;
        TriggerAchievement(FIFTY_RACES_ACHIEVEMENT);
    }
}

void AchievementManagerQV::ResetRaceCounters()
{
    mRaceCount = 0;
    mLongRaceCount = 0;
}

} // namespace Ro3
