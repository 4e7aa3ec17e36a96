/*
 * Runs three menu pages: the main menu, the play menu and the track selection. Each page fills its
 * dialogs when activated, then turns the ids of clicked elements into page changes on the owning
 * menu mode, handing ids it does not handle to its base class. Choices of track and weather go
 * into the active profile, and leaving the track selection saves the configuration store.
 * Application, profile and login state are looked up anew at each use and may be missing, hence
 * the null checks. The play page also continues a chain of fetches when a network state is popped.
 */
#include "menu/MenuStates.h"

#include "app/application/Application.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "modestates/ModeStateHelp.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiAHref.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "net/protocol/Protocol.h"
#include "app/console/PropertyContainer.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "menu/VideoHelpStates.h"
#include "net/records/GhostTournamentInfo.h"
#include "profile/config/WeatherNames.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <strings.h>
#include <thread>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateMain, "Ro3.Menu::StateMain", StateProfile);
RO3_IMPLEMENT_RTTI(StatePlay, "Ro3.Menu::StatePlay", StateAvatar);
RO3_IMPLEMENT_RTTI(StateTrackSelection, "Ro3.Menu::StateTrackSelection", StateProfile);

namespace {

AppConfig* Config()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetAppConfig() : nullptr;
}

Profile* ActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

bool Is(const GuiElement* element, const char* id) { return element != nullptr && element->GetId() == String(id); }

// Compares without regard to case, and only over the prefix's length, so "Track_5" starts with
// "track_".
bool StartsWith(const String& text, const char* prefix)
{
    return strncasecmp(text.GetText(), prefix, std::strlen(prefix)) == 0;
}

// Holds the one pause function that all track selection pages share. It is created on first use
// and sleeps for real until SetPause replaces it.
StateTrackSelection::Pause& PauseHook()
{
    static StateTrackSelection::Pause pause = [](int32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    return pause;
}

} // namespace

// Gives null for a null state, for a state without a manager and for a manager whose owner is not
// a MenuModeBase, so callers test the result before using it.
MenuModeBase* OwningMenu(const StateMachineState* state)
{
    StateManager* manager = state != nullptr ? state->GetStateManager() : nullptr;
    return manager != nullptr ? dynamic_cast<MenuModeBase*>(manager->GetOwner()) : nullptr;
}

// ---- main menu

void StateMain::OnActivation(StateMachineState* previous)
{
    StateProfile::OnActivation(previous);
    // Set at once if TV mode is already on, so Update rewrites the version text only when TV mode
    // starts after this activation.
    mVersionShown = Application::IsTvMode();
    mShowingLoadFailure = false;
    ShowLoadFailure();
    // Both notices use the same message box, so only one can stand at a time. While a load failure
    // is shown, the damaged profile's name is not taken yet and stays for a later activation. If
    // neither box opens, the flag is still false and the menu appears as usual.
    if (!mShowingLoadFailure)
        ShowDamagedProfile();
    if (!mShowingLoadFailure)
        OpenMenuDialog();
}

void StateMain::ShowDamagedProfile()
{
    ProfileConfig* config = RunningProfileConfig();
    const std::string kept = config != nullptr ? config->TakeDamagedFileKept() : std::string();
    if (kept.empty())
        return;
    // Told once: the name leaves the saved file too.
    config->Save();
    std::wstring markup;
    // Without a translated text, or with one that lacks the placeholder, the placeholder is
    // appended, so the file name still has a place to appear.
    if (!LookUpString(markup, "message_profile_damaged") || markup.find(L"[file]") == std::wstring::npos)
        markup += L" [file]";
    LogInfo("Ro3StateMain: the message box names '%s', the damaged player file kept aside", kept.c_str());
    // The name is shown as it stands, whatever the folder's name holds.
    SetTextWithPlainValue("messagebox_message", markup, L"[file]", WideFromUtf8(kept.c_str()));
    // Like a load failure, the box stands in the menu's place until read.
    mShowingLoadFailure = OpenMainDialog("messagebox", 1, -1, true) != nullptr;
}

void StateMain::ShowLoadFailure()
{
    Application* application = GetSystemApplication();
    const String file = application != nullptr ? application->TakeLoadFailure() : String();
    if (file.IsEmpty())
        return;
    std::wstring text;
    // A missing translation leaves the text empty, and the box then shows just the file name after
    // a space.
    if (!LookUpString(text, "message_load_failed"))
        text.clear();
    text += L" " + WideFromLatin1(file);
    LogInfo("Ro3StateMain: the message box names '%s', which did not load", file.GetText());
    SetPlainText("messagebox_message", text);
    // The box stands alone, in the menu's place, until the player has read it.
    mShowingLoadFailure = OpenMainDialog("messagebox", 1, -1, true) != nullptr;
}

void StateMain::OpenMenuDialog()
{
    GuiDialog* dialog = OpenMainDialog("mainmenu", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateMain: dialog 'mainmenu' missing");
        return;
    }
    dialog->SetElementText("version", GetVersionText(), GuiText::TYPE);
}

// Builds the number from the part of the version hash between the game name and the next dot, plus
// one. With the game name "abc" and the hash "abc.41.x", the search starts at index 4, finds the
// dot at 6, reads "41" and gives "v1.42". Without a hash the result is "v1.00"; a hash whose part
// is not a plain number gives "v1.01".
std::wstring StateMain::GetVersionText()
{
    Application* application = GetSystemApplication();
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    const std::string hash = properties != nullptr ? properties->GetString("versionhash").GetText() : "";
    const std::string game = application != nullptr ? application->GetGameName().GetText() : "";
    long number = 0;
    if (!hash.empty()) {
        // Skips the game name and one separator by length alone; the hash's beginning is not
        // compared with the name.
        const size_t start = game.size() + 1;
        std::string digits;
        // A hash shorter than the skipped part leaves the digits empty, which also keeps the
        // search and the substring inside the string.
        if (start <= hash.size()) {
            const size_t dot = hash.find('.', start);
            if (dot != std::string::npos)
                digits = hash.substr(start, dot - start);
        }
        // Only a plain run of digits counts; anything else is number 0. The
        // run is capped so that a long one cannot overflow.
        const bool plain = !digits.empty() && digits.size() <= 6 &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
        number = (plain ? std::strtol(digits.c_str(), nullptr, 10) : 0) + 1;
    }
    wchar_t text[32];
    std::swprintf(text, 32, L"v1.%02ld", number);
    return text;
}

void StateMain::Update(double frameTime)
{
    StateProfile::Update(frameTime);
    // Runs every frame but does its work once per activation, on the first frame that finds TV
    // mode on.
    if (mVersionShown || !Application::IsTvMode())
        return;
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetElementText("version", GetVersionText() + L"tv", GuiText::TYPE);
    mVersionShown = true;
}

void StateMain::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu != nullptr && element != nullptr) {
        if (Is(element, "play"))
            return menu->GoToPlay();
        if (Is(element, "video") || Is(element, "replay"))
            return menu->GoToVideoNotice(menu->GetStartVideo(), this);
        if (Is(element, "credits"))
            return menu->GoToCredits();
        if (Is(element, "options"))
            return menu->GoToOptions();
        if (Is(element, "help"))
            return menu->GoToHelp();
        if (Is(element, "exit"))
            return menu->GoToExit();
        // Counts only while a notice stands in the menu's place. Clearing the flag first makes a
        // second "okay" fall through to the base class instead of opening the menu again.
        if (Is(element, "okay") && mShowingLoadFailure) {
            mShowingLoadFailure = false;
            return OpenMenuDialog();
        }
        if (Is(element, "website")) {
            if (auto* link = dynamic_cast<GuiAHref*>(element))
                menu->GoToUrl(link->GetLink(), std::wstring());
            return;
        }
    }
    StateProfile::OnGuiEvent(element);
}

// ---- play menu

void StatePlay::OnActivation(StateMachineState* previous)
{
    StateAvatar::OnActivation(previous);
    mModelDialog = nullptr;
    mShowingOnline = false;
    // Without the main dialog the rest of the setup is skipped, since the lines below use
    // GetMainDialog() without a null check.
    if (OpenMainDialog("playmenu", -1, -1, true) == nullptr) {
        LogInfo("Ro3StatePlay: dialog 'playmenu' missing");
        return;
    }
    UpdateProfileButtons();
    mModelDialog = OpenDialog("playmenu_model", -1, -1, true, true);
    // Blanks the captions of the model dialog's three controls, whatever text the dialog
    // definition gives them.
    if (mModelDialog != nullptr)
        for (const char* id : {"turn_left", "turn_right", "player"})
            mModelDialog->SetElementText(id, std::wstring(), GuiText::TYPE);
    GetMainDialog()->FocusButtonById("training");
    if (OpenHud("ad_playermodel", 6, 1, 1, 0.02f) == nullptr)
        LogInfo("Ro3StatePlay: hud 'ad_playermodel' missing");
}

void StatePlay::OnDeactivation(StateMachineState* next)
{
    // The pointer is valid only while the page is active; OnActivation clears it and takes a new
    // one from the dialog it opens.
    mModelDialog = nullptr;
    StateAvatar::OnDeactivation(next);
}

void StatePlay::OnProfileSwitched(Profile* oldProfile, Profile* newProfile)
{
    StateAvatar::OnProfileSwitched(oldProfile, newProfile);
    // A switch that left the page for a login or logout shows nothing here.
    StateManager* manager = GetStateManager();
    // The base class has already handled the switch at this point; only the player model's update
    // is skipped when another state is on top. Without a manager the update goes ahead.
    if (manager != nullptr && manager->GetTopState() != this)
        return;
    FindModelElement(newProfile);
    CreatePendingNode(newProfile);
}

void StatePlay::UpdateProfileButtons()
{
    StateAvatar::UpdateProfileButtons();
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    const bool loggedIn = protocol != nullptr && protocol->IsLoggedIn();
    AppConfig* config = Config();
    const bool browser = config != nullptr && config->HasPtBrowser();
    // Exactly one of the three buttons is visible. Logged out it is "offline"; logged in it is
    // "ptbrowser" if the configuration has that browser, and "online" otherwise.
    dialog->SetElementHidden("online", !loggedIn || browser, GuiButton::TYPE);
    dialog->SetElementHidden("offline", loggedIn, GuiButton::TYPE);
    dialog->SetElementHidden("ptbrowser", !(loggedIn && browser), GuiButton::TYPE);
    // Starts at 1 so that a configuration without this setting leaves the buttons alone. Only a
    // value of 0 that was really read disables the six online buttons, while "training" stays
    // usable.
    int32_t modes = 1;
    if (config != nullptr && config->GetOnlineModes(modes) && modes == 0)
        for (const char* id : {"qualify", "challenge", "privatetournament", "playonline", "ranking", "friendmatch"})
            dialog->SetButtonDisabled(id, true);
}

void StatePlay::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr || element == nullptr) {
        StateAvatar::OnGuiEvent(element);
        return;
    }
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    const bool loggedIn = protocol != nullptr && protocol->IsLoggedIn();
    if (Is(element, "back"))
        return menu->GoToMain();
    if (Is(element, "training")) {
        // The race type is set before the page changes, because the track selection reads it from
        // the menu on activation for its title and its video mode.
        menu->SetRaceType(0);
        return menu->GoToTrackSelection();
    }
    if (Is(element, "qualify")) {
        menu->SetRaceType(2);
        if (loggedIn)
            return menu->GoToStartQualifying();
        // Logged out, the qualifying page is handed over as the target to reach once the player is
        // online. The branches below follow the same pattern with their own targets.
        return menu->GoToGoOnline(menu->GetStartQualifying(), this, true, String());
    }
    if (Is(element, "challenge")) {
        menu->SetRaceType(3);
        if (loggedIn)
            return menu->GoToStartTournament();
        return menu->GoToGoOnline(menu->GetStartTournament(), this, true, String());
    }
    if (Is(element, "privatetournament")) {
        if (loggedIn)
            return menu->GoToStartPt();
        return menu->GoToGoOnline(menu->GetStartPt(), this, true, String());
    }
    // The rankings of the running tournaments and the friend match need the
    // server: logged out, the player goes online first and lands on the page.
    if (Is(element, "ranking")) {
        if (loggedIn)
            return menu->GoToRanking(-1);
        return menu->GoToGoOnline(menu->GetRanking(), this, true, String());
    }
    if (Is(element, "friendmatch")) {
        if (loggedIn)
            return menu->GoToCreateFriendMatch();
        return menu->GoToGoOnline(menu->GetCreateFriendMatch(), this, true, String());
    }
    if (Is(element, "player"))
        return menu->GoToOptionsPlayer();
    if (Is(element, "playonline")) {
        // Going online again would change nothing and say nothing.
        if (loggedIn)
            return ShowAlreadyOnline();
        // Here the target is this page itself, so going online leads back to the play menu.
        return menu->GoToGoOnline(this, this, true, String());
    }
    if (Is(element, "okay") && mShowingOnline) {
        mShowingOnline = false;
        CloseDialogByName("messagebox", -1);
        return;
    }
    if (Is(element, "achievements")) {
        // The configuration comes first: if it is missing it is fetched, and OnStatePopped takes
        // up the thread by calling ShowAchievements once that fetch ends.
        if (IsAchievementConfigMissing())
            return menu->GoToGetAchievementConfig();
        return ShowAchievements(menu);
    }
    StateAvatar::OnGuiEvent(element);
}

void StatePlay::ShowAlreadyOnline()
{
    std::wstring markup;
    // The placeholder is appended if the text is missing or does not hold it, so the nickname is
    // always part of the message.
    if (!LookUpString(markup, "message_online_already") || markup.find(L"[nick]") == std::wstring::npos)
        markup += L" [nick]";
    Profile* profile = ActiveProfile();
    // The nickname is the player's own text: shown as it stands.
    SetTextWithPlainValue("messagebox_message", markup, L"[nick]",
                          profile != nullptr ? profile->GetNickname() : std::wstring());
    // Remembers whether the box really opened, as OnGuiEvent closes it on "okay" only while this
    // flag is set.
    mShowingOnline = OpenDialog("messagebox", 1, -1, true, false) != nullptr;
}

void StatePlay::ShowAchievements(MenuModeBase* menu)
{
    Profile* profile = ActiveProfile();
    // Stale or absent results are fetched first, and the page then opens from OnStatePopped.
    // Otherwise it opens directly, with null in place of a finished fetch.
    if (NeedsAchievementRefresh())
        return menu->GoToGetAchievements(profile != nullptr ? profile->GetNickname() : std::wstring());
    menu->GoToAchievements(nullptr);
}

// Carries the achievement chain on after each fetch. A popped configuration fetch leads to
// ShowAchievements, which may start the results fetch; when that one is popped, the achievements
// page opens.
void StatePlay::OnStatePopped(StateMachineState* popped)
{
    StateAvatar::OnStatePopped(popped);
    MenuModeBase* menu = OwningMenu(this);
    auto* fetch = dynamic_cast<ModeStateNetwork*>(popped);
    // A fetch that showed an error ends the chain here, so the player stays on the play menu
    // instead of being sent into the same request again.
    if (menu == nullptr || fetch == nullptr || fetch->IsErrorShown())
        return;
    if (popped->IsDerived(StateGetAchievementConfig::TYPE))
        ShowAchievements(menu);
    else if (popped->IsDerived(StateGetAchievements::TYPE))
        menu->GoToAchievements(popped);
}

// ---- track selection

void StateTrackSelection::SetPause(Pause pause)
{
    // An empty function restores the real sleep, so the hook can always be called without a check.
    PauseHook() = pause ? std::move(pause) : [](int32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

StateTrackSelection::StateTrackSelection() : mInfoDialog(nullptr) {}

void StateTrackSelection::OnDeactivation(StateMachineState* next)
{
    // SelectTrack and SelectWeather change only the profile in memory; the store is saved once
    // here, when the page is left.
    if (Application* application = GetSystemApplication())
        if (ProfileConfigAccess* store = application->GetProfileConfig())
            store->Save();
    StateProfile::OnDeactivation(next);
}

int32_t StateTrackSelection::GetProfileType()
{
    MenuModeBase* menu = OwningMenu(this);
    // Video making uses profile type 2 and everything else type 1, also when no menu owns the
    // page.
    return menu != nullptr && menu->IsVideoRaceType() ? 2 : 1;
}

String StateTrackSelection::GetStateName() const
{
    const String name = StateProfile::GetStateName();
    MenuModeBase* menu = OwningMenu(this);
    // The suffix gives the page a separate state name while it serves videos.
    return menu != nullptr && menu->IsVideoRaceType() ? name + "_Video" : name;
}

void StateTrackSelection::OnActivation(StateMachineState* previous)
{
    StateProfile::OnActivation(previous);
    mInfoDialog = nullptr;
    MenuModeBase* menu = OwningMenu(this);
    // Without a menu the race type is -1, which matches no title below and leaves the title key
    // empty.
    const int32_t raceType = menu != nullptr ? menu->GetRaceType() : -1;
    const char* title = raceType == 0 ? "dialog_training" : raceType == 2 ? "dialog_qualify"
                        : raceType == 5                   ? "dialog_video"
                        : raceType == 7                   ? "dialog_tvclient"
                                                          : "";
    SetTextKey("trackselection_title", title);
    const bool video = raceType == 5;
    if (video) {
        // A video is set up in more steps: the page leads on instead of racing.
        SetTextKey("trackselection_race", "dialog_next");
        SetTextKey("trackselection_play", "dialog_next");
    }
    GuiDialog* dialog = OpenMainDialog("trackselection", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateTrackSelection: dialog 'trackselection' missing");
        return;
    }
    // Must run before the description and picture are set up, because it may replace the profile's
    // track, and GetSelectedTrackId reads that track afterwards.
    const bool usable = FillTrackList(dialog);
    FillWeatherList();
    if (video) {
        // Beside a video's tracks stands the help on making videos, not the track's description.
        SetTextKey("trackselection_videohelp_message", "message_videohelp");
        mInfoDialog = OpenDialog("trackselection_videohelp", -1, -1, true, true);
    } else {
        char id[32];
        std::snprintf(id, sizeof(id), "%d", GetSelectedTrackId());
        SetTextKey("trackselection_trackinfo_info", String("track_info_") + id);
        SetTextKey("trackselection_trackinfo_trackname", String("dialog_track_") + id);
        mInfoDialog = OpenDialog("trackselection_trackinfo", -1, -1, true, true);
    }
    ShowTrackPicture();
    // With no usable track FillTrackList has disabled the "race" button, so it does not get the
    // focus.
    if (usable)
        dialog->FocusButtonById("race");
}

// Returns -1 if there is no profile, no configuration or no chosen track; otherwise it is the
// configuration's id for the stored track name.
int32_t StateTrackSelection::GetSelectedTrackId() const
{
    Profile* profile = ActiveProfile();
    AppConfig* config = Config();
    if (profile == nullptr || config == nullptr)
        return -1;
    const String name = profile->GetTrack();
    return name.IsEmpty() ? -1 : config->GetTrackId(name);
}

// Matches the track buttons with the scenes that exist, settles which track is selected and writes
// that choice to the profile. Returns whether a known track is selected, which also decides
// whether "race" can be pressed.
bool StateTrackSelection::FillTrackList(GuiDialog* dialog)
{
    AppConfig* config = Config();
    Profile* profile = ActiveProfile();
    if (dialog == nullptr || config == nullptr || profile == nullptr)
        return false;
    int32_t selected = GetSelectedTrackId();
    int32_t available = 0;
    int32_t lastAvailable = -1;
    const Array<TrackEntry>& tracks = config->GetTracks();
    for (int32_t i = 0; i < tracks.GetQuantity(); ++i) {
        char id[48];
        std::snprintf(id, sizeof(id), "track_%d", tracks[i].id);
        // A track without a button on this page is passed over and does not count as available.
        if (dialog->FindElementById(id, false) == nullptr)
            continue;
        const bool usable = IsTrackAvailable(tracks[i].id);
        dialog->SetButtonDisabled(id, !usable);
        if (usable) {
            ++available;
            lastAvailable = tracks[i].id;
        } else if (tracks[i].id == selected) {
            // The chosen track can no longer be driven, so the choice is dropped and replaced
            // after the loop.
            selected = -1;
        }
    }
    // The last available track in configuration order is taken if the old choice is unusable or
    // unknown, or if more tracks are available than last time. With 3 remembered and 4 found now,
    // the last one is preselected even though the old choice still works; with 5 remembered and 4
    // found, a valid choice stays.
    if (profile->GetTrackCount() < available || selected < 0 || config->GetTrackName(selected).IsEmpty())
        selected = lastAvailable;
    // Stored only after the comparison above, which needs the count from the previous visit.
    profile->SetTrackCount(available);
    // With nothing available the selection is -1 and the profile's track becomes empty.
    profile->SetTrack(selected >= 0 ? config->GetTrackName(selected) : String());
    char id[48];
    std::snprintf(id, sizeof(id), "track_%d", selected);
    dialog->SetButtonSelected(id, true);
    const bool known = selected >= 0 && !config->GetTrackName(selected).IsEmpty();
    dialog->SetButtonDisabled("race", !known);
    return known;
}

void StateTrackSelection::FillWeatherList()
{
    Profile* profile = ActiveProfile();
    if (profile == nullptr)
        return;
    String name = WeatherNames::NameOf(profile->GetWeather());
    // A weather id without a name is replaced by 3 in the profile too, so the button and the
    // stored value agree.
    if (name.IsEmpty()) {
        profile->SetWeather(3);
        name = WeatherNames::NameOf(3);
    }
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetButtonSelected(String("weather_") + name, true);
    HideTournamentMarks();
    MenuModeBase* menu = OwningMenu(this);
    if (menu != nullptr && menu->IsVideoRaceType())
        ShowVideoTournaments();
}

void StateTrackSelection::HideTournamentMarks()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    Array<GuiElement*> weathers(0, 8);
    dialog->CollectElementsByIdPattern("weather", GuiElement::TYPE, weathers, false);
    for (int32_t i = 0; i < weathers.GetQuantity(); ++i) {
        GuiElement* mark = dialog->FindElement(String("tournament_") + weathers[i]->GetUserId(), GuiImage::TYPE, false);
        if (mark != nullptr)
            mark->SetVisible(false);
    }
}

// Fills the tournament marks and the map from weather name to tournament id for the selected
// track. It needs the video race type, a logged-in protocol and an open dialog; the map is emptied
// before these checks, so an early return leaves no ids behind.
void StateTrackSelection::ShowVideoTournaments()
{
    // Ids of another track must not stay behind the marks of this one.
    mVideoTournaments.clear();
    MenuModeBase* menu = OwningMenu(this);
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    GuiDialog* dialog = GetMainDialog();
    if (menu == nullptr || !menu->IsVideoRaceType() || protocol == nullptr || !protocol->IsLoggedIn() ||
        dialog == nullptr)
        return;
    auto* video = dynamic_cast<StateStartVideo*>(menu->GetStartVideo());
    if (video == nullptr)
        return;
    const int32_t track = GetSelectedTrackId();
    const Array<Ptr<GhostTournamentInfo>>& entries = video->GetVideoEntries();
    for (int32_t i = 0; i < entries.GetQuantity(); ++i) {
        const GhostTournamentInfo* entry = entries[i].Get();
        if (entry == nullptr || entry->GetTrackId() != track)
            continue;
        const String weather = WeatherNames::NameOf(entry->GetWeatherId());
        if (weather.IsEmpty())
            continue;
        if (GuiElement* mark = dialog->FindElement(String("tournament") + weather, GuiImage::TYPE, false))
            mark->SetVisible(true);
        // The id is kept even if the dialog has no mark for this weather. If several entries share
        // a weather, the last one replaces those before it.
        mVideoTournaments[weather.GetText()] = entry->GetTournamentId();
    }
}

int32_t StateTrackSelection::GetVideoTournament(const String& weatherName) const
{
    const auto found = mVideoTournaments.find(weatherName.GetText());
    // -1 means that no tournament was recorded for this weather.
    return found != mVideoTournaments.end() ? found->second : -1;
}

String StateTrackSelection::GetMapImageName()
{
    char name[32];
    // Track 7 gives "map_7"; without a selected track the name is "map_-1".
    std::snprintf(name, sizeof(name), "map_%d", GetSelectedTrackId());
    return name;
}

void StateTrackSelection::ShowTrackPicture()
{
    if (mInfoDialog != nullptr)
        mInfoDialog->SetElementImage("picture", GetMapImageName());
}

void StateTrackSelection::ShowTrackInfo(int32_t trackId)
{
    if (mInfoDialog == nullptr)
        return;
    char id[32];
    std::snprintf(id, sizeof(id), "%d", trackId);
    // Both keys are set before the dialog is opened again, so the new dialog finds them in place.
    SetTextKey("trackselection_trackinfo_info", String("track_info_") + id);
    SetTextKey("trackselection_trackinfo_trackname", String("dialog_track_") + id);
    // The information dialog is opened again to take the new texts.
    CloseDialog(mInfoDialog, 0);
    mInfoDialog = OpenDialog("trackselection_trackinfo", -1, -1, true, true);
}

bool StateTrackSelection::IsTrackAvailable(int32_t trackId)
{
    AppConfig* config = Config();
    Application* application = GetSystemApplication();
    if (config == nullptr || application == nullptr || config->GetTrackName(trackId).IsEmpty())
        return false;
    // A track counts as available only if the configuration names it and its scene exists.
    return application->TrackSceneExists(config->GetTrackName(trackId), String());
}

// Stores a newly chosen track and refreshes its description and picture. A track that is not
// available leaves the profile as it was and brings up a message box, which "okay" closes.
void StateTrackSelection::SelectTrack(int32_t trackId)
{
    AppConfig* config = Config();
    Profile* profile = ActiveProfile();
    if (!IsTrackAvailable(trackId)) {
        if (GuiDialog* dialog = GetMainDialog()) {
            char id[48];
            std::snprintf(id, sizeof(id), "track_%d", GetSelectedTrackId());
            // Puts the button selection back on the track the profile still holds, since the
            // refused one was just clicked.
            dialog->SetButtonSelected(id, true);
        }
        SetTextKey("messagebox_message", "message_track_unavailable");
        OpenDialog("messagebox", 1, -1, true, true);
        return;
    }
    if (profile != nullptr && config != nullptr)
        profile->SetTrack(config->GetTrackName(trackId));
    MenuModeBase* menu = OwningMenu(this);
    // For videos the info dialog holds the help on making videos, so it must not be replaced by a
    // track description. The track itself is already stored.
    if (mInfoDialog == nullptr || (menu != nullptr && menu->IsVideoRaceType()))
        return;
    ShowTrackInfo(trackId);
    ShowTrackPicture();
    // The new pictures are loaded before the next frame, but a loader that
    // never finishes must not hang the menu.
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;
    if (textures == nullptr)
        return;
    int32_t waited = 0;
    // Blocks the menu while it waits, so each round calls PrepareTextures itself before pausing.
    while (!textures->AreAllTexturesLoaded()) {
        // Counts the planned pauses, not measured time, so a replaced pause function also reaches
        // the limit. The total may pass the limit by less than one step: with a limit of 100 and a
        // step of 30, for illustration, it pauses four times and stops at 120.
        if (waited >= kPictureWaitMilliseconds) {
            LogWarning("StateTrackSelection::SelectTrack: pictures of track %d not loaded after %d ms, going on",
                       trackId, waited);
            return;
        }
        textures->PrepareTextures();
        PauseHook()(kPictureWaitStepMilliseconds);
        waited += kPictureWaitStepMilliseconds;
    }
}

void StateTrackSelection::SelectWeather(const String& weatherName)
{
    const int32_t weather = WeatherNames::IdOf(weatherName);
    // An unknown name gives a negative id and leaves the profile's weather unchanged.
    if (Profile* profile = ActiveProfile(); profile != nullptr && weather >= 0)
        profile->SetWeather(weather);
}

void StateTrackSelection::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (element == nullptr)
        return;
    const String& id = element->GetId();
    if (Is(element, "back") && menu != nullptr) {
        const int32_t raceType = menu->GetRaceType();
        // Race types 5 and 7 return to the main menu, the others to the play menu.
        if (raceType == 5 || raceType == 7)
            menu->GoToMain();
        else
            menu->GoToPlay();
        return;
    }
    if (StartsWith(id, "track_")) {
        const String& user = element->GetUserId();
        // The element's user id takes precedence; otherwise the number follows the six characters
        // of "track_", so "track_12" yields 12.
        const char* digits = user.IsEmpty() ? id.GetText() + 6 : user.GetText();
        // Text that is not a number becomes 0 here; SelectTrack checks the id before storing it.
        SelectTrack(static_cast<int32_t>(std::strtol(digits, nullptr, 10)));
        return;
    }
    if (StartsWith(id, "weather_")) {
        const String& user = element->GetUserId();
        // Skips the eight characters of "weather_" when the element carries no user id of its own.
        SelectWeather(user.IsEmpty() ? String(id.GetText() + 8) : user);
        return;
    }
    if (Is(element, "okay")) {
        CloseDialogByName("messagebox", -1);
        return;
    }
    StateProfile::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
