/*
 * Serves the achievement manager by looking up the game's objects afresh on every call, so a race
 * or common mode replaced in between is never used stale. A missing game, mode or table is an
 * ordinary case: the getters then answer null or false, and the senders do nothing.
 */
#include "game/GameAchievementHost.h"

#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "modestates/CommonMode.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/GameProfile.h"
#include "race/base/RaceModeBase.h"

namespace Ro3 {

GameProfile* GameAchievementHost::GetActiveProfile()
{
    return mGame != nullptr ? dynamic_cast<GameProfile*>(mGame->GetActiveProfile()) : nullptr;
}

// Leaves credit untouched when it returns false, so the caller must check the result first.
bool GameAchievementHost::GetRaceCredit(int32_t& credit)
{
    auto* race = mGame != nullptr ? dynamic_cast<RaceModeBase*>(mGame->GetCurrentRaceMode()) : nullptr;
    if (race == nullptr)
        return false;
    credit = race->GetServerGameId();
    return true;
}

// A 1 says only that SendAchievements was called; its outcome is not looked at here.
int32_t GameAchievementHost::PushSendAchievementsState()
{
    auto* common = mGame != nullptr ? dynamic_cast<CommonModeBase*>(mGame->GetCommonMode()) : nullptr;
    if (common == nullptr || common->GetSendAchievements() == nullptr)
        return 0;
    common->SendAchievements();
    return 1;
}

GameAppConfig* GameAchievementHost::GetGameConfig() { return mGame != nullptr ? mGame->GetGameAppConfig() : nullptr; }

bool GameAchievementHost::GetText(const String& key, std::wstring& text)
{
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    return table != nullptr && table->GetString(text, key);
}

void GameAchievementHost::QueuePopup(const std::wstring& text, const String& icon, const String& dialog)
{
    // This needs a full CommonMode, while the send state above is content with a CommonModeBase.
    // Without one the popup is dropped, not kept for later.
    auto* common = mGame != nullptr ? dynamic_cast<CommonMode*>(mGame->GetCommonMode()) : nullptr;
    if (common == nullptr) {
        LogWarning("GameAchievementHost: no common mode for the popup of '%s'", dialog.GetText());
        return;
    }
    PopupEntry entry;
    entry.line1 = text;
    entry.image = icon;
    entry.dialogName = dialog;
    common->QueuePopup(entry);
}

} // namespace Ro3
