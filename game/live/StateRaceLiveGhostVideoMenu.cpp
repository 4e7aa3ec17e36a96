/*
 * Fills the rows of the ghost video menu from the mode's race data. Refresh hides the unused rows
 * and passes each remaining record to ShowGhostRow, which gets the time text from GhostRowTime
 * after IsLiveRecord has decided whether the run is being broadcast. The row helpers are called
 * without a menu instance, so the replay's ghost list uses ShowGhostRow as well.
 */
#include "game/live/StateRaceLiveGhostVideoMenu.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "game/RaceLiveMode.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "net/records/PlayerInfo.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceDataBase.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveGhostVideoMenu, "StateRaceLiveGhostVideoMenu", StateGhostVideoMenu);

// True only on a broadcast client in a RaceLiveMode, when the record's nick is among the followed
// broadcasts. Empty followed nicks are skipped, since they would match a player without a name.
bool StateRaceLiveGhostVideoMenu::IsLiveRecord(RaceDataBase* record, RaceModeBase* mode)
{
    Application* application = GetSystemApplication();
    auto* live = dynamic_cast<RaceLiveMode*>(mode);
    auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr;
    if (application == nullptr || !application->IsBroadcastClient() || live == nullptr || player == nullptr)
        return false;
    for (const LiveBroadcastPoll::Followed& followed : live->GetFollowedBroadcasts()) {
        if (!followed.nick.empty() && followed.nick == player->GetNick())
            return true;
    }
    return false;
}

std::wstring StateRaceLiveGhostVideoMenu::GhostRowTime(RaceDataBase* record, bool live)
{
    // Live is tested first, so a followed run shows "live" even if its record already has a final
    // time. A missing record or a time of 0 or less gives the dashes.
    if (live)
        return L"live";
    if (record != nullptr && record->GetFinalTime() > 0)
        return RaceModeBase::FormatTime(record->GetFinalTime(), 3);
    return L"-:--.---";
}

void StateRaceLiveGhostVideoMenu::ShowGhostRow(GuiDialog* dialog, int32_t index, RaceDataBase* record,
                                               RaceModeBase* mode)
{
    if (dialog == nullptr || mode == nullptr)
        return;
    const std::string n = std::to_string(index);
    // A null record is allowed: the name is then empty and the time shows dashes.
    auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr;
    RaceMenuSetText(dialog, ("name" + n).c_str(), player != nullptr ? player->GetNick() : std::wstring());
    RaceMenuSetText(dialog, ("time" + n).c_str(), GhostRowTime(record, IsLiveRecord(record, mode)));
    String icon;
    String key;
    mode->GetRaceDataIcon(Ptr<RaceDataBase>(record), icon, key);
    const String raceMode(("racemode" + n).c_str());
    dialog->SetElementImage(raceMode, icon);
    dialog->SetElementTooltip(raceMode, key, GuiElement::TYPE);
}

void StateRaceLiveGhostVideoMenu::Refresh()
{
    RaceModeBase* mode = GetMode();
    GuiDialog* dialog = GetMainDialog();
    if (mode != nullptr && dialog != nullptr) {
        for (int32_t i = 0; i < kGhostRows; ++i) {
            // The test against the ghost count also guards GetRaceData: with two ghosts only
            // indices 0 and 1 are read, and the other rows are hidden.
            const bool shown = i < GetGhostCount();
            RaceMenuSetHidden(dialog, ("ghostentry" + std::to_string(i)).c_str(), !shown);
            if (shown)
                ShowGhostRow(dialog, i, mode->GetRaceData(i), mode);
        }
    }
    StateGhostVideoMenu::Refresh();
}

} // namespace Ro3
