/*
 * Lists private tournaments in a fixed set of dialog rows and starts a race for a chosen one. On
 * activation the engine page runs first, then ShowPt fills a row for each tournament that fits and
 * hides the rest. Track names come from the configuration and the string table, and the weather
 * value selects an icon and tooltip. The start itself is handed to the game.
 */
#include "game/StateMenuPtSelection.h"

#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "modestates/ModeStateHelp.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuPtSelection, "StateMenuPtSelection", Menu::StatePtSelection);

namespace {

Game* PtSelectionGame()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
}

// A key without an entry in the string table is shown itself, copied character by character into
// wide text, so the label is not left blank.
std::wstring PtSelectionText(const String& key)
{
    std::wstring text;
    if (!LookUpString(text, key))
        text.assign(key.GetText(), key.GetText() + key.GetLength());
    return text;
}

} // namespace

void StateMenuPtSelection::OnActivation(StateMachineState* previous)
{
    Menu::StatePtSelection::OnActivation(previous);
    if (GetMainDialog() != nullptr)
        ShowPt();
}

void StateMenuPtSelection::ShowPt()
{
    // Called before the dialog is checked, so the message is handled even if there are no rows to
    // fill.
    ShowMessage();
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    const int32_t count = static_cast<int32_t>(mTournaments.size());
    // Runs over the dialog's rows, not the tournaments. With 2 tournaments, "pt0" and "pt1" are
    // filled and "pt2" to "pt4" hidden; with 7, the last two do not appear.
    for (int32_t row = 0; row < kRows; ++row) {
        const std::string index = std::to_string(row);
        if (row >= count) {
            dialog->SetElementHidden(("pt" + index).c_str(), true, GuiElement::TYPE);
            continue;
        }
        // Shown explicitly, because an earlier call with fewer tournaments may have hidden this
        // row.
        dialog->SetElementHidden(("pt" + index).c_str(), false, GuiElement::TYPE);
        const PrivateTournamentInfo& tournament = mTournaments[static_cast<size_t>(row)];
        // value1 is the track number here. Without a configuration the name is empty, and the key
        // looked up is just "dialog_track_".
        const String trackName = config != nullptr ? config->GetTrackName(tournament.value1) : String();
        dialog->SetElementText(("track" + index).c_str(), PtSelectionText(String("dialog_track_") + trackName),
                               GuiText::TYPE);
        // The group's name comes from the server: shown as it stands.
        SetPlainElementText(dialog, ("group" + index).c_str(), tournament.name);
        const char* image = nullptr;
        const char* tooltip = nullptr;
        // value2 selects the weather. A value other than 2, 3 or 4 is logged and leaves the row's
        // icon and tooltip untouched; the rest of the row is still filled.
        switch (tournament.value2) {
        case 2:
            image = "icon_weather_ice";
            tooltip = "track_ice";
            break;
        case 3:
            image = "icon_weather_sun";
            tooltip = "track_sun";
            break;
        case 4:
            image = "icon_weather_snow";
            tooltip = "track_snow";
            break;
        default:
            LogError("StateMenuPtSelection::ShowPt(): unknown weather");
            break;
        }
        if (image != nullptr) {
            dialog->SetElementImage(("weather" + index).c_str(), image);
            dialog->SetElementTooltip(("weather" + index).c_str(), tooltip, GuiElement::TYPE);
        }
        // The button carries the row number as text, not the tournament's id. It equals the
        // tournament's index in mTournaments, so the rows must keep the order of that list.
        dialog->SetElementUserId(("race" + index).c_str(), index.c_str());
    }
    // Without a tournament the race buttons stand in hidden rows: the focus
    // goes to the way back, where the player sees it.
    if (count == 0)
        dialog->FocusButtonById("back");
}

void StateMenuPtSelection::StartPt(const PrivateTournamentInfo& tournament)
{
    // Nothing is started when the running application is not a Game.
    if (Game* game = PtSelectionGame())
        game->StartRaceKind8(tournament.id, tournament);
}

} // namespace Ro3
