/*
 * These are the game's own versions of the menu screens: most run their base screen's step first
 * and then add what needs the running game, its profile or its config. The track selection does
 * the most. Its weather choice lives in the profile, its tournament markers leave a tournament id
 * in the user id of a weather button, and the "race" button reads both back to start the race.
 * Application, profile, config and menu are looked up afresh at each use and may be null, in which
 * case the step that needs them is skipped or a default is used.
 */
#include "game/GameMenuStates.h"

#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/MenuMode.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/widgets/GuiInput.h"
#include "net/protocol/Protocol.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/store/Appearance.h"
#include "profile/store/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace Ro3 {

// An input script's "until <type>" waits for these run-time type names, so renaming one leaves
// such a script waiting until its time limit.
RO3_IMPLEMENT_RTTI(StateMenuMain, "StateMenuMain", Menu::StateMain);
RO3_IMPLEMENT_RTTI(StateMenuPtMain, "StateMenuPtMain", Menu::StatePtMain);
RO3_IMPLEMENT_RTTI(StateMenuCredits, "StateMenuCredits", Menu::StateCredits);
RO3_IMPLEMENT_RTTI(StateMenuLogin, "StateMenuLogin", Menu::StateLogin);
RO3_IMPLEMENT_RTTI(StateMenuOptions, "StateMenuOptions", Menu::StateOptions);
RO3_IMPLEMENT_RTTI(StateMenuTrackSelection, "StateMenuTrackSelection", Menu::StateTrackSelection);
RO3_IMPLEMENT_RTTI(StateMenuTrackSelectionVideo, "StateMenuTrackSelectionVideo", StateMenuTrackSelection);

namespace {

// Null without a system, and also when the running application is not a Game, as in a test;
// callers check before they start a race.
Game* RunningGame()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
}

// The active profile of the running application (the game, or a test's).
Profile* GameScreenProfile()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

AppConfig* GameScreenConfig()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    return application != nullptr ? application->GetAppConfig() : nullptr;
}

} // namespace

// Null when the owning menu is another kind of MenuModeBase; OnActivation then leaves the ads
// alone.
MenuMode* StateMenuMain::GetMenuMode() const { return dynamic_cast<MenuMode*>(Menu::OwningMenu(this)); }

void StateMenuMain::OnActivation(StateMachineState* previous)
{
    Menu::StateMain::OnActivation(previous);
    // Every return to the main menu shows fresh ads.
    if (MenuMode* menu = GetMenuMode()) {
        // Taken down and put up in mirrored order: banners go before the HUD closes and come back
        // once it is open again.
        menu->HideAdBanners();
        menu->CloseSkierAdHud();
        menu->OpenSkierAdHud();
        menu->ShowAdBanners();
    }
    SetTextKey("mainmenu_vantor_website", "mainmenu_website");
    SetTextKey("mainmenu_vantor_website_href", "mainmenu_website_href");
    int32_t onlineModes = 0;
    AppConfig* config = GameScreenConfig();
    // Only a value that was read and equals 2 sets the play entry to the training text; a missing
    // config or a failed read changes nothing here.
    if (config != nullptr && config->GetOnlineModes(onlineModes) && onlineModes == 2)
        SetTextKey("mainmenu_vantor_play", "playmenu_training");
}

// Handles the "cashgame" button alone; every other element, null included, goes to the base
// screen.
void StateMenuMain::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr || element->GetId() != String("cashgame")) {
        Menu::StateMain::OnGuiEvent(element);
        return;
    }
    MenuModeBase* menu = Menu::OwningMenu(this);
    if (menu == nullptr)
        return;
    // Set ahead of the checks below, so the race type is already in place when one of the next
    // screens is entered.
    menu->SetRaceType(6);
    if (Application::IsTvMode())
        return;
    Application* application = GetSystemApplication();
    // An empty version hash sends the player to the updater, except in developer mode, where the
    // cash games open without one.
    if (!Application::IsDeveloperMode() && application != nullptr && application->GetVersionHash().IsEmpty()) {
        menu->GoToUpdater();
        return;
    }
    // A version the server knows (or a developer's build): on into the cash
    // games, through the login when the player is not logged in yet.
    auto* game = dynamic_cast<MenuMode*>(menu);
    if (game == nullptr)
        return;
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    // No protocol counts as not logged in: the way then leads through GoToGoOnline, which is
    // handed the start-cash state and this screen.
    if (protocol != nullptr && protocol->IsLoggedIn())
        game->GoToStartCash();
    else
        game->GoToGoOnline(game->GetStartCash(), this, true, String());
}

namespace {

// Weather ids by button number: "weather0" stores 3, "weather1" 4 and "weather2" 2. This is the
// inverse of TrackSelectionWeatherButton and of the same mapping in OnActivation and OnGuiEvent,
// so a change to one has to be made in all.
const int32_t kWeatherButtons[] = {3, 4, 2};

bool IsVipTrack(Profile* profile) { return profile != nullptr && profile->GetTrack() == String("schl_vip"); }

} // namespace

void StateMenuTrackSelection::OnActivation(StateMachineState* previous)
{
    Menu::StateTrackSelection::OnActivation(previous);
    Profile* profile = GameScreenProfile();
    if (profile == nullptr)
        return;
    const bool vip = IsVipTrack(profile);
    const int32_t weather = profile->GetWeather();
    int32_t index = 0;
    // Brings the stored weather and the selected button into agreement. Weather 4 selects button
    // 1, and 2 selects button 2 unless the track is the VIP one. Anything else, such as 2 on the
    // VIP track, is stored as 3 with button 0.
    if (weather == 4)
        index = 1;
    else if (weather == 2 && !vip)
        index = 2;
    else
        profile->SetWeather(3);
    if (GuiDialog* dialog = GetMainDialog()) {
        char id[32]; // room for any int: no truncation for the compiler to warn of
        std::snprintf(id, sizeof(id), "weather%d", index);
        dialog->SetButtonSelected(id, true);
        // Called with false as well, so the button is enabled again after a visit with the VIP
        // track.
        dialog->SetButtonDisabled("weather2", vip);
    }
    ShowTournamentMarkers();
    MenuModeBase* menu = Menu::OwningMenu(this);
    // Comes last because it leaves this screen; OnStatePopped takes over the fetched lists when
    // that state is popped.
    if (menu != nullptr && menu->GetRaceType() == 2 && Menu::NeedsAchievementRefresh())
        menu->GoToGetAchievements(profile->GetNickname());
}

namespace {

// The weather button of a weather id: snow 1, ice 2, every other 0.
int32_t TrackSelectionWeatherButton(int32_t weather) { return weather == 4 ? 1 : weather == 2 ? 2 : 0; }

} // namespace

void StateMenuTrackSelection::ShowTournamentMarkers()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    // All three markers and ids are cleared before any early return below, so that a tournament of
    // the previously selected track can't stay on a button and be started with the new track.
    for (int32_t i = 0; i < 3; ++i) {
        char id[32];
        std::snprintf(id, sizeof(id), "tournament%d", i);
        dialog->SetElementHidden(id, true, GuiElement::TYPE);
        std::snprintf(id, sizeof(id), "weather%d", i);
        dialog->SetElementUserId(id, String());
    }
    MenuModeBase* menu = Menu::OwningMenu(this);
    Profile* profile = GameScreenProfile();
    if (menu == nullptr || profile == nullptr || menu->GetRaceType() != 5 || !profile->CanAutoLogin())
        return;
    auto* video = dynamic_cast<Menu::StateStartVideo*>(menu->GetStartVideo());
    if (video == nullptr)
        return;
    // A copy: the list must not change under the loop.
    const Array<Ptr<GhostTournamentInfo>> entries = video->GetVideoEntries();
    const int32_t trackId = GetSelectedTrackId();
    for (int32_t i = 0; i < entries.GetQuantity(); ++i) {
        const GhostTournamentInfo* entry = entries[i].Get();
        if (entry == nullptr || entry->GetTrackId() != trackId)
            continue;
        // For example, an entry with weather 4 and tournament 17 shows "tournament1" and gives
        // "weather1" the user id "17". When two entries share track and weather, the later one's
        // id remains.
        const int32_t index = TrackSelectionWeatherButton(entry->GetWeatherId());
        char id[32];
        std::snprintf(id, sizeof(id), "tournament%d", index);
        dialog->SetElementHidden(id, false, GuiElement::TYPE);
        std::snprintf(id, sizeof(id), "weather%d", index);
        dialog->SetElementUserId(id, std::to_string(entry->GetTournamentId()).c_str());
    }
}

void StateMenuTrackSelection::SelectTrack(int32_t trackId)
{
    Menu::StateTrackSelection::SelectTrack(trackId);
    AppConfig* config = GameScreenConfig();
    Profile* profile = GameScreenProfile();
    // Judged by the config's name for the given track id, not by the profile's track as in
    // IsVipTrack. Without a config the track counts as not VIP.
    const bool vip = config != nullptr && config->GetTrackName(trackId) == String("schl_vip");
    GuiDialog* dialog = GetMainDialog();
    if (dialog != nullptr)
        dialog->SetButtonDisabled("weather2", vip);
    // Weather 2 is not offered on the VIP track, so a stored 2 becomes 3 and button 0 is selected;
    // weathers 3 and 4 stay as they are.
    if (vip && profile != nullptr && profile->GetWeather() == 2) {
        profile->SetWeather(3);
        if (dialog != nullptr)
            dialog->SetButtonSelected("weather0", true);
    }
}

void StateMenuTrackSelection::OnStatePopped(StateMachineState* popped)
{
    Menu::StateTrackSelection::OnStatePopped(popped);
    // Runs for whichever state was popped; the cast is null for all but the achievement fetch, and
    // those return below.
    auto* fetch = dynamic_cast<Menu::StateGetAchievements*>(popped);
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    auto* manager = dynamic_cast<AchievementManager*>(application != nullptr ? application->GetAchievementManager()
                                                                               : nullptr);
    if (fetch == nullptr || manager == nullptr)
        return;
    manager->SetAchievementLists(fetch->GetFirstList(), fetch->GetSecondList(), fetch->GetThirdList());
    // A badge the new lists earned changed the look: the page stores it
    // (and uploads it when logged in) by entering itself again.
    Ptr<Appearance> changed(dynamic_cast<Appearance*>(manager->GetCachedAppearance()));
    if (!changed)
        return;
    // Cleared before this screen is entered again, or the next fetch could find the same
    // appearance and repeat the change. The pointer was taken beforehand because the next call
    // still needs it.
    manager->ClearCachedAppearance();
    SetAppearanceObject(changed);
    GoToStateWithProfile(this, nullptr);
}

void StateMenuPtMain::StartPrivateTournament(int32_t tournamentId, const PrivateTournamentInfo& data)
{
    if (Game* game = RunningGame())
        game->StartRaceKind8(tournamentId, data);
}

void StateMenuCredits::OnActivation(StateMachineState* previous)
{
    Menu::StateCredits::OnActivation(previous);
    std::wstring second;
    // A missing text falls back to its key, which is not empty, so the two-column dialog opens
    // then too. Only a text that exists but is empty keeps the base screen's dialog.
    if (!LookUpString(second, "credits_message_zeb"))
        second = L"credits_message_zeb";
    if (second.empty())
        return;
    // The base activation has already run, so its dialog is closed first; the text keys are set
    // before the new dialog opens.
    CloseMainDialog();
    SetTextKey("credits_columns_message1", "credits_message");
    SetTextKey("credits_columns_message2", "credits_message_zeb");
    if (OpenMainDialog("credits_columns", 0, 3, true) == nullptr)
        LogInfo("StateMenuCredits: dialog 'credits_columns' missing");
}

void StateMenuTrackSelection::OnGuiEvent(GuiElement* element)
{
    // A weather button only changes the profile's weather and is not passed to the base. A null
    // element skips this loop and the "track_" test and reaches the base further down.
    for (int32_t i = 0; element != nullptr && i < 3; ++i) {
        char id[32];
        std::snprintf(id, sizeof(id), "weather%d", i);
        if (element->GetId() != String(id))
            continue;
        if (Profile* profile = GameScreenProfile())
            profile->SetWeather(kWeatherButtons[i]);
        return;
    }
    // The prefix is compared without regard to case. The base handles the click first, since the
    // markers are worked out from the selected track.
    if (element != nullptr && strncasecmp(element->GetId().GetText(), "track_", 6) == 0) {
        Menu::StateTrackSelection::OnGuiEvent(element);
        MenuModeBase* menu = Menu::OwningMenu(this);
        if (menu != nullptr && menu->IsVideoRaceType())
            ShowTournamentMarkers();
        return;
    }
    if (element == nullptr || element->GetId() != String("race")) {
        Menu::StateTrackSelection::OnGuiEvent(element);
        return;
    }
    MenuModeBase* menu = Menu::OwningMenu(this);
    Game* game = RunningGame();
    if (menu == nullptr || game == nullptr)
        return;
    menu->HideAdBanners();
    const int32_t trackId = GetSelectedTrackId();
    auto* profile = dynamic_cast<Profile*>(game->GetActiveProfile());
    // Without a profile the race gets weather 3, the same default OnActivation stores.
    const int32_t weather = profile != nullptr ? profile->GetWeather() : 3;
    switch (menu->GetRaceType()) {
    case 0:
        game->StartTrainingRace(trackId, weather);
        break;
    case 2:
        game->StartQualifyingRace(trackId, weather);
        break;
    case 5: {
        const int32_t index = weather == 2 ? 2 : weather == 4 ? 1 : 0;
        char id[32];
        std::snprintf(id, sizeof(id), "weather%d", index);
        GuiElement* button = GetMainDialog() != nullptr ? GetMainDialog()->FindElementById(id, false) : nullptr;
        // The user id was written by ShowTournamentMarkers: "17" starts the race for tournament
        // 17, while an empty id or a missing button gives -1, no tournament.
        const int32_t tournament = button != nullptr && !button->GetUserId().IsEmpty()
                                       ? static_cast<int32_t>(std::strtol(button->GetUserId().GetText(), nullptr, 10))
                                       : -1;
        game->StartVideoRace(trackId, weather, tournament);
        break;
    }
    case 7:
        game->StartTvRace(trackId, weather);
        break;
    default:
        break;
    }
}

void StateMenuLogin::OnActivation(StateMachineState* previous)
{
    Menu::StateLogin::OnActivation(previous);
    MenuModeBase* menu = Menu::OwningMenu(this);
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (menu == nullptr || application == nullptr || !menu->IsPrivateTournamentContext() || GetMainDialog() == nullptr)
        return;
    // Fills in the application's nickname only in a private tournament's context; otherwise the
    // field keeps what the base screen put there.
    if (auto* nickname = dynamic_cast<GuiInput*>(GetMainDialog()->FindElementById("nickname", false)))
        nickname->SetText(application->GetNickname(), false);
}

void StateMenuOptions::OnActivation(StateMachineState* previous)
{
    Menu::StateOptions::OnActivation(previous);
    GuiDialog* dialog = FindDialog("optionsmenu");
    std::wstring text;
    // When the text is not found, the "player" element keeps the one it has.
    if (dialog != nullptr && LookUpString(text, "optionssound_avatar"))
        dialog->SetElementText("player", text);
}

} // namespace Ro3
