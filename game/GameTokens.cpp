// The game's text tokens: while the string table expands a text, the game
// puts the player's keys, nickname, track texts and a few labels in place of
// their bracketed tokens. It takes the place of the framework's replacement
// (by the open modes and the property container) entirely.
#include "game/Game.h"

#include "app/modes/Mode.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/objects/Rtti.h"
#include "core/text/TextConversion.h"
#include "profile/settings/ControlSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Controls.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"

namespace Ro3 {

namespace {

// The key tokens and the actions of the key bindings they show, in the order
// they are replaced.
struct KeyToken {
    const wchar_t* token;
    int32_t action;
};
const KeyToken kKeyTokens[] = {
    {L"[left]", 0},  {L"[right]", 1}, {L"[up]", 2},     {L"[down]", 3},    {L"[accel]", 2},   {L"[break]", 3},
    {L"[jump]", 4},  {L"[camera]", 5}, {L"[ghost]", 6}, {L"[rewind]", 7}, {L"[restart]", 8},
};

struct PairToken {
    const wchar_t* token;
    const char* group;
    const char* name;
};
const PairToken kTrackTokens[] = {
    {L"[track_start]", "track", "start"},       {L"[track_goal]", "track", "goal"},
    {L"[track_length]", "track", "length"},     {L"[track_incline]", "track", "incline"},
    {L"[track_lastyear]", "track", "lastyear"}, {L"[track_winner]", "dialog", "winner"},
    {L"[track_weather]", "track", "weather"},   {L"[track_sun]", "track", "sun"},
    {L"[track_snow]", "track", "snow"},         {L"[track_ice]", "track", "ice"},
};
const PairToken kCashTokens[] = {
    {L"[cash_race]", "startmenu_cash", "race"},
    {L"[cash_challenge]", "startmenu_cash", "challenge"},
};

constexpr int32_t kQualifyingRace = 2;
constexpr int32_t kTournamentRace = 3;

bool Holds(const std::wstring& text, const wchar_t* token) { return text.find(token) != std::wstring::npos; }

} // namespace

void Game::ReplaceTokensWide(std::wstring& text)
{
    if (!IsStartedFlag() || text.find(L'[') == std::wstring::npos)
        return;
    System* system = GetSystem();
    auto* profile = dynamic_cast<Profile*>(GetActiveProfile());

    for (const KeyToken& key : kKeyTokens) {
        if (!Holds(text, key.token) || profile == nullptr || system == nullptr)
            continue;
        // The player's stored bindings: the profile's factory only makes new default ones.
        auto* player = dynamic_cast<GameProfile*>(profile);
        Ptr<ControlSettings> controls = player != nullptr ? player->GetControlSettings() : Ptr<ControlSettings>();
        if (controls)
            WideReplaceAll(text, key.token, system->GetKeyDisplayName(controls->GetKey(key.action, 0)));
    }
    if (Holds(text, L"[nickname]") && profile != nullptr)
        WideReplaceAll(text, L"[nickname]", profile->GetNickname());
    if (Holds(text, L"[track_")) {
        for (const PairToken& row : kTrackTokens)
            ReplaceTokenByKey(text, row.token, row.group, row.name);
    }
    const wchar_t* const helpToken = L"[helpstring_stateracelivestartmenu]";
    if (Holds(text, helpToken) && mCurrentRaceMode != nullptr) {
        const Rtti* raceModeType = Rtti::Find("RaceMode");
        auto* raceMode = dynamic_cast<RaceModeBase*>(mCurrentRaceMode);
        if (raceModeType != nullptr && raceMode != nullptr && raceMode->IsDerived(*raceModeType)) {
            std::wstring replacement;
            const int32_t raceType = raceMode->GetRaceType();
            if (raceType == kQualifyingRace || raceType == kTournamentRace) {
                std::wstring favourites = L"helpstring_favorites";
                StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
                if (table != nullptr)
                    table->GetString(favourites, "helpstring_favorites");
                replacement = L"<br/><br/>" + favourites;
            }
            WideReplaceAll(text, helpToken, replacement);
        }
    }
    ReplaceTokenFromStrings(text, L"[windowtitle]", "windowtitle");
    for (const PairToken& row : kCashTokens)
        ReplaceTokenByKey(text, row.token, row.group, row.name);
    WideReplaceAll(text, L"[pelmcode]", mSponsorCode);
}

} // namespace Ro3
