#pragma once
// The game's achievement manager: a triggered achievement is also kept in the
// player's profile and announced by a popup; the badge (the one achievement
// the skier wears) is chosen by the ratings of the edition's icon mappings;
// every 10th race triggers achievement 47 and every 50th achievement 48.
#include "core/text/String.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class AchievementManagerQV : public AchievementManager {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t TEN_RACES_ACHIEVEMENT = 47;
    static constexpr int32_t FIFTY_RACES_ACHIEVEMENT = 48;

    AchievementManagerQV();
    ~AchievementManagerQV() override;

    // Nothing in an edition without achievements; else counts the id, keeps it
    // in the profile and queues its popup.
    void TriggerAchievement(int32_t id) override;
    // Copies the lists, then lets the profile merge its own triggered ids
    // (which updates the badge).
    bool SetAchievementLists(const AchievementPairList& triggered, const TournamentAchievementList& level,
                             const AchievementRecordList& collectible) override;
    // Chooses the badge for the active profile's appearance and keeps that
    // appearance as the cached one while it differs from the online profile's.
    void UpdateAchievementBadge() override;
    virtual void CountRace();
    virtual void ResetRaceCounters();
    // The image names of a skier appearance's badge (both empty for null).
    virtual void GetAchievementImageNames(String& front, String& back, Object* skierAppearance);
    // Only with both images in the dialog; an image whose name is empty is
    // left as it is.
    void ShowProfileAchievementImage(GuiDialog* dialog) override;
    // A new race count starts with the menu; the pending achievements go out.
    void OnMenuOpened() override
    {
        ResetRaceCounters();
        AchievementManager::OnMenuOpened();
    }

    int32_t GetRaceCount() const { return mRaceCount; }
    int32_t GetLongRaceCount() const { return mLongRaceCount; }

    // The badge the three lists earn under the mappings: the lowest rating
    // wins, the earlier on a tie; a level or triggered mapping without a
    // rating counts as -1, a collectible needs a level rating of 0 or more.
    static AchievementBadge ChooseBadge(const TournamentAchievementList& level,
                                        const AchievementRecordList& collectible,
                                        const AchievementPairList& triggered,
                                        const std::vector<AchievementDefinition>& levelIcons,
                                        const std::vector<AchievementDefinition>& collectibleIcons,
                                        const std::vector<AchievementDefinition>& triggeredIcons);
    static void ImageNames(const AchievementBadge& badge, const std::vector<AchievementDefinition>& levelIcons,
                           const std::vector<AchievementDefinition>& collectibleIcons,
                           const std::vector<AchievementDefinition>& triggeredIcons, String& front, String& back);
    // Every "[a]" of the popup text replaced by the achievement's text.
    static std::wstring PopupText(const std::wstring& popup, const std::wstring& achievement);

private:
    int32_t mRaceCount;
    int32_t mLongRaceCount;
};

} // namespace Ro3
