#pragma once
// What the game's achievement manager reaches through the game: the running
// race's server game (the credit the achievements are sent under), the common
// mode (its send state and its queued popups), the string table, the
// edition's configuration and the active player's profile. The game installs
// one at start-up; it holds no state of its own, so it may outlive nothing.
#include "profile/achievements/ProfileAchievementHost.h"

namespace Ro3 {

class Game;

class GameAchievementHost : public ProfileAchievementHost {
public:
    explicit GameAchievementHost(Game* game) : mGame(game) {}

    GameProfile* GetActiveProfile() override;
    // The server game of the race mode that exists; false without one.
    bool GetRaceCredit(int32_t& credit) override;
    // 1 when the common mode took the send state, else 0.
    int32_t PushSendAchievementsState() override;
    GameAppConfig* GetGameConfig() override;
    bool GetText(const String& key, std::wstring& text) override;
    void QueuePopup(const std::wstring& text, const String& icon, const String& dialog) override;

private:
    Game* mGame;
};

} // namespace Ro3
