/*
 * Holds the menu states that ask the server for a qualifying, tournament, private tournament or
 * quick tournament race, and the pages for their answers. The request states follow one path: Send
 * adds a command, ResponseOkay copies its answer into the state, and ResponseDone, where a state
 * has its own, shows a box or moves on. Pages read the answer from the state before them, so
 * StatePtSelection depends on being entered from StateStartPt. StateTournament shows limits and
 * strength, sends the player into the wait for an opponent and starts the race once a match
 * arrives, from the wait or by a push.
 */
#include "menu/TournamentStates.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "menu/PropertyStates.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/CreatedMatch.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateStartQualifying, "Ro3.Menu::StateStartQualifying", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StateStartTournament, "Ro3.Menu::StateStartTournament", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StateStartPt, "Ro3.Menu::StateStartPt", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StateGetPt, "Ro3.Menu::StateGetPt", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StatePtSelection, "Ro3.Menu::StatePtSelection", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateSelectQuickTournament, "Ro3::Menu.StateSelectQuickTournament", ModeStateNetwork);
RO3_IMPLEMENT_RTTI(StateTournament, "Ro3::Menu.StateTournament", ModeStateHelp);

namespace {

bool TournamentElementIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// Whether the id is the prefix followed by one or more decimal digits.
bool TournamentIdMatches(const String& id, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    const char* text = id.GetText();
    // Equal prefixes mean that the id has at least that many characters, so text[length] can be
    // read. For the prefix "race", "race12" matches, while "race" alone and "race1b" do not.
    if (std::strncmp(text, prefix, length) != 0 || text[length] == '\0')
        return false;
    for (const char* digit = text + length; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9')
            return false;
    }
    return true;
}

void ReplaceAllInText(std::wstring& text, const std::wstring& token, const std::wstring& value)
{
    // The search goes on behind the inserted value, so a value that contains the token is not
    // replaced again and the loop ends. The token must not be empty, since an empty one is found
    // everywhere.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

std::wstring TournamentDateText(const String& stamp)
{
    DateTime date;
    date.Parse(stamp);
    char text[64];
    // Only the minutes are padded: hour 9 and minute 7 give "9:07", while day and month stay
    // without a leading zero.
    std::snprintf(text, sizeof(text), "%d.%d.%d %d:%02d", date.GetDay(), date.GetMonth(), date.GetYear(),
                  date.GetHour(), date.GetMinute());
    return std::wstring(text, text + std::strlen(text));
}

AppConfig* TournamentConfig()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetAppConfig() : nullptr;
}

// An error that concerns the request as a whole sends the player to the login
// form, which comes back to the state after a login.
void RouteWholeRequestErrorToLogin(ModeStateNetwork* state, bool keepNext)
{
    MenuModeBase* menu = OwningMenu(state);
    if (menu == nullptr)
        return;
    auto* login = dynamic_cast<StateLogin*>(menu->GetLogin());
    if (login == nullptr)
        return;
    // After a login the form returns to the state, which sends its request again; giving up leads
    // to the play menu. The state's own failure route becomes the form. With keepNext its success
    // route is passed as null, otherwise it is the state itself.
    login->SetNextStates(state, menu->GetPlay());
    state->SetNextStates(keepNext ? nullptr : state, login);
}

} // namespace

void RefreshLoginState(bool failed)
{
    System* system = GetSystem();
    if (auto* protocol = dynamic_cast<Protocol*>(system != nullptr ? system->GetProtocol() : nullptr)) {
        // An answer without an error shows that the player is logged in. A failure leaves the
        // login state as it was, while the profiles are saved in both cases.
        if (!failed)
            protocol->SetLoginState(true);
    }
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (application != nullptr && application->GetProfileConfig() != nullptr)
        application->GetProfileConfig()->Save();
}

// ---- qualifying

void StateStartQualifying::OnActivation(StateMachineState* previous)
{
    StatePropertyCheck::OnActivation(previous);
    // Set after the base class's activation, so that these targets stand at its end: track
    // selection on success, the play menu on failure.
    if (MenuModeBase* menu = OwningMenu(this))
        SetNextStates(menu->GetTrackSelection(), menu->GetPlay());
}

void StateStartQualifying::Send()
{
    // Added before the base class's Send, so that the command is already waiting when the request
    // is put together.
    AddCommand(new CommandStartQualifyingMode(this));
    StatePropertyCheck::Send();
}

void StateStartQualifying::ResponseOkay(ProtocolCommand* command)
{
    // The base class gets other commands' answers here too, so only the matching type is read. The
    // text is set now because ResponseDone opens the box that shows it.
    if (auto* start = dynamic_cast<CommandStartQualifyingMode*>(command))
        SetPlainText("ad_messagebox_message", start->GetMessage());
    StatePropertyCheck::ResponseOkay(command);
}

void StateStartQualifying::ResponseDone()
{
    const bool failed = IsErrorShown();
    RefreshLoginState(failed);
    // Only a failure takes the normal way to the next state. On success the state stays, so that
    // the player can read the message; his "okay" then leads on.
    if (failed) {
        ModeStateNetworkMix::ResponseDone();
        return;
    }
    if (OpenMainDialog("ad_messagebox", 1, -1, true) == nullptr)
        LogInfo("Ro3StateStartQualifying: dialog 'ad_messagebox' missing");
}

void StateStartQualifying::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    // The check for the open box keeps an "okay" from another dialog, such as an error box, with
    // the base class.
    if (menu != nullptr && TournamentElementIs(element, "okay") && FindDialog("ad_messagebox") != nullptr) {
        menu->GoToTrackSelection();
        return;
    }
    StatePropertyCheck::OnGuiEvent(element);
}

// ---- tournament challenge

StateStartTournament::StateStartTournament() : mTrackIndex(-1), mWeather(-1), mStartValue(-1) {}

void StateStartTournament::OnActivation(StateMachineState* previous)
{
    // The last run's answer is dropped before the base class activates. ShowTournamentInfo tells a
    // missing answer by a null mInfo and appends to mMessage, so old values would show up again.
    mUnused = String();
    mInfo = nullptr;
    mMessage.clear();
    StatePropertyCheck::OnActivation(previous);
    if (MenuModeBase* menu = OwningMenu(this))
        SetNextStates(nullptr, menu->GetPlay());
}

void StateStartTournament::Send()
{
    AddCommand(new CommandStartTournamentMode(this));
    StatePropertyCheck::Send();
}

void StateStartTournament::ShowNetworkError(ProtocolCommand* command)
{
    // No command means that the request failed as a whole. The route to the login is set before
    // the base class handles the error, so that it finds the new targets.
    if (command == nullptr)
        RouteWholeRequestErrorToLogin(this, false);
    StatePropertyCheck::ShowNetworkError(command);
}

void StateStartTournament::ResponseOkay(ProtocolCommand* command)
{
    if (auto* start = dynamic_cast<CommandStartTournamentMode*>(command)) {
        // The message and the tournament are kept until ResponseDone, because the dialog may only
        // open once the error state of the whole request is known.
        mMessage = start->GetMessage();
        mInfo = start->GetGhostTournamentInfo();
    }
    StatePropertyCheck::ResponseOkay(command);
}

void StateStartTournament::ResponseDone()
{
    const bool failed = IsErrorShown();
    RefreshLoginState(failed);
    // A failure goes the base way to the next state. Otherwise the state stays and shows the
    // tournament.
    if (failed) {
        ModeStateNetworkMix::ResponseDone();
        return;
    }
    ShowTournamentInfo();
}

void StateStartTournament::ShowTournamentInfo()
{
    if (!mInfo) {
        // An answer without the tournament's columns has nothing to race.
        SetTextKey("ad_networkbox_message", "message_tournament_notstarted");
        OpenMainDialog("ad_networkbox", 1, -1, true);
        return;
    }
    // Appends to the member, so this may run only once per answer; OnActivation empties it for the
    // next one.
    mMessage += L" " + mInfo->GetTitle();
    char key[48];
    // Track 7 gives the key "dialog_track_7". If the string table lacks it, the key itself is
    // shown in place of the name.
    std::snprintf(key, sizeof(key), "dialog_track_%d", mInfo->GetTrackId());
    std::wstring trackName;
    if (!LookUpString(trackName, key))
        trackName = std::wstring(key, key + std::strlen(key));
    // Three cases follow. A running tournament the player may enter gets "ad_messagebox" and its
    // race values; a running one he may not enter keeps "ad_networkbox" with the same text; one
    // that is not running gets the "notstarted" text with its dates.
    const char* dialog = "ad_networkbox";
    const char* textKey = "message_tournament_default";
    if (mInfo->IsRunning()) {
        if (mInfo->IsPlayable()) {
            dialog = "ad_messagebox";
            // Kept for Okay, which has no other source for the race. They are set only in the
            // playable case.
            mTrackIndex = mInfo->GetTrackId();
            mWeather = mInfo->GetWeatherId();
            mStartValue = mInfo->GetTournamentId();
            AppConfig* config = TournamentConfig();
            if (Profile* profile = RunningActiveProfile()) {
                // The profile stores the track by name, so it needs the config to translate the
                // id; the weather is a plain number and is set without one.
                if (config != nullptr)
                    profile->SetTrack(config->GetTrackName(mTrackIndex));
                profile->SetWeather(mWeather);
            }
        }
    } else {
        textKey = "message_tournament_notstarted";
    }
    std::wstring text;
    if (!LookUpString(text, textKey))
        text = std::wstring(textKey, textKey + std::strlen(textKey));
    if (!mInfo->IsRunning()) {
        // The dates are filled in only for the text that announces a tournament that is not
        // running.
        ReplaceAllInText(text, L"[startdate]", TournamentDateText(mInfo->GetStartTime()));
        ReplaceAllInText(text, L"[stopdate]", TournamentDateText(mInfo->GetStopTime()));
    }
    // The server's message goes in last, so that brackets in it stay as sent,
    // and it is shown as sent.
    ReplaceAllInText(text, L"[trackname]", trackName);
    // The variable name follows the dialog chosen above, for example "ad_messagebox_message", and
    // it is set before that dialog opens.
    SetTextWithPlainValue(String(dialog) + "_message", text, L"[message]", mMessage);
    if (OpenMainDialog(dialog, 1, -1, true) == nullptr)
        LogInfo("Ro3StateStartTournament: dialog '%s' missing", dialog);
}

void StateStartTournament::Okay()
{
    MenuModeBase* menu = OwningMenu(this);
    // Guards against starting a tournament race while the menu is in another race type, where the
    // stored values would not belong to the mode.
    if (menu == nullptr || !menu->IsRaceType3Or4()) {
        LogError("Ro3::StateStartTournament: current mode is not tournament");
        return;
    }
    if (Application* application = GetSystemApplication())
        application->StartTournamentRace(mTrackIndex, mWeather, mStartValue);
}

// ---- private tournaments

void StateStartPt::OnActivation(StateMachineState* previous)
{
    // Emptied first, so that a failed request leaves an empty list for the selection page and not
    // the one from last time.
    mTournaments.clear();
    StatePropertyCheck::OnActivation(previous);
    // On success the selection page follows and reads the list from this state as its predecessor.
    // Putting another state between the two would break that.
    if (MenuModeBase* menu = OwningMenu(this))
        SetNextStates(menu->GetPtSelection(), menu->GetPlay());
}

void StateStartPt::Send()
{
    AddCommand(new CommandGetActivePt(this));
    StatePropertyCheck::Send();
}

void StateStartPt::ShowNetworkError(ProtocolCommand* command)
{
    // A failure of the whole request leads to the login form, as in the tournament challenge, but
    // here with null as the success target.
    if (command == nullptr)
        RouteWholeRequestErrorToLogin(this, true);
    StatePropertyCheck::ShowNetworkError(command);
}

void StateStartPt::ResponseOkay(ProtocolCommand* command)
{
    if (auto* list = dynamic_cast<CommandGetActivePt*>(command))
        mTournaments = list->GetTournaments();
    StatePropertyCheck::ResponseOkay(command);
}

void StateStartPt::ResponseDone()
{
    // The login state and the profiles are settled before the base class may leave this state.
    // There is no box to wait for, so it goes on at once.
    RefreshLoginState(IsErrorShown());
    ModeStateNetworkMix::ResponseDone();
}

void StateGetPt::Send()
{
    Application* application = GetSystemApplication();
    // The id is the one the game was started with; without an application -1 is sent.
    AddCommand(new CommandGetPrivateTournament(this, application != nullptr ? application->GetPrivateTournament() : -1));
    StatePropertyCheck::Send();
}

void StateGetPt::ResponseOkay(ProtocolCommand* command)
{
    if (auto* fetch = dynamic_cast<CommandGetPrivateTournament*>(command))
        mTournament = fetch->GetTournament();
    StatePropertyCheck::ResponseOkay(command);
}

void StateGetPt::ResponseDone()
{
    // Same order as in StateStartPt: refresh first, then let the base class finish the state.
    RefreshLoginState(IsErrorShown());
    ModeStateNetworkMix::ResponseDone();
}

int32_t ClampListIndex(const String& userId, int32_t count)
{
    // An empty list has no valid index, and callers must check for -1. With 3 entries, "5" gives
    // 2, "-2" gives 0, and a text that is not a number gives 0 because strtoll then returns 0.
    if (count <= 0)
        return -1;
    // Read wide, so that a huge number is clamped instead of wrapping.
    const long long value = std::strtoll(userId.GetText(), nullptr, 10);
    if (value < 0)
        return 0;
    return value >= count ? count - 1 : static_cast<int32_t>(value);
}

MenuModeBase* StatePtSelection::GetMode() const { return OwningMenu(this); }

void StatePtSelection::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    auto* start = dynamic_cast<StateStartPt*>(previous);
    // The list exists only in StateStartPt, so entering from elsewhere opens no dialog.
    if (start == nullptr) {
        LogError("StatePtSelection: previous state was not StartPt!");
        return;
    }
    // Read before the dialog opens; ShowMessage and the race buttons work on this state's own
    // list.
    mTournaments = start->GetTournaments();
    SetTextKey("ptselection_message", "message_ptselection");
    if (OpenMainDialog("ptselection", -1, -1, true) == nullptr) {
        LogError("StatePtSelection: dialog 'ptselection' missing");
        return;
    }
    // Comes last because it needs the open main dialog.
    ShowMessage();
}

void StatePtSelection::ShowMessage()
{
    // The text "message" is what an empty list shows; with one or more tournaments it is hidden.
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetElementHidden("message", !mTournaments.empty(), GuiText::TYPE);
}

void StatePtSelection::StartPt(const PrivateTournamentInfo& /*tournament*/)
{
    // The base version only logs; a derived class has to start the chosen tournament.
    LogError("StatePtSelection::StartPt(): overwrite this function");
}

void StatePtSelection::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (menu != nullptr && TournamentElementIs(element, "back")) {
        menu->GoToPlay();
        return;
    }
    if (element != nullptr && TournamentIdMatches(element->GetId(), "race")) {
        // A button of an empty list has nothing to start.
        const int32_t index = ClampListIndex(element->GetUserId(), static_cast<int32_t>(mTournaments.size()));
        if (index >= 0)
            StartPt(mTournaments[static_cast<size_t>(index)]);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- quick tournament

String BuildActiveTournamentTrackList()
{
    AppConfig* config = TournamentConfig();
    if (config == nullptr)
        return String();
    // Joins the ids of the tracks with a running tournament by commas: with tracks 2, 5 and 9 and
    // tournaments on 2 and 9 the result is "2,9". No such track gives an empty string, the same as
    // a missing config.
    std::string list;
    const Array<TrackEntry>& tracks = config->GetTracks();
    for (int32_t i = 0; i < tracks.GetQuantity(); ++i) {
        if (!config->HasActiveTournament(tracks[i].name))
            continue;
        if (!list.empty())
            list += ",";
        list += std::to_string(tracks[i].id);
    }
    return String(list.c_str());
}

StateSelectQuickTournament::StateSelectQuickTournament() : mBackState(nullptr), mTrackId(-1), mClass(-1) {}

MenuModeBase* StateSelectQuickTournament::GetMode() const { return OwningMenu(this); }

void StateSelectQuickTournament::OnActivation(StateMachineState* previous)
{
    // Reset before a new request, so an answer without the expected command leaves -1 and not the
    // last track and class.
    mTrackId = -1;
    mClass = -1;
    MenuModeBase* menu = GetMode();
    if (menu != nullptr) {
        // The main menu is the default, used only if no other way back was set. It stays in the
        // member for later activations.
        if (mBackState == nullptr)
            mBackState = menu->GetMain();
        // The tournament page gets the same way back in advance, because it does not take its back
        // state from this one when it is entered.
        if (auto* page = dynamic_cast<StateTournament*>(menu->GetTournament()))
            page->SetBackState(mBackState);
        SetNextStates(menu->GetTournament(), mBackState);
    }
    // Runs last, so that the values and targets are in place before the network base does its
    // part.
    ModeStateNetwork::OnActivation(previous);
}

void StateSelectQuickTournament::Send()
{
    AddCommand(new CommandSelectQuickTournament(this, BuildActiveTournamentTrackList()));
    ModeStateNetwork::Send();
}

void StateSelectQuickTournament::ResponseOkay(ProtocolCommand* command)
{
    if (auto* select = dynamic_cast<CommandSelectQuickTournament*>(command)) {
        mClass = select->GetClass();
        // StateTournament reads both values from this state when it is activated next.
        mTrackId = select->GetTrackId();
    }
}

StateTournament::StateTournament() : mBackState(nullptr), mInterval(1) {}

// The profile's interval; one outside 0 to 2 shows the middle one.
static int32_t TournamentPageInterval()
{
    Profile* profile = RunningActiveProfile();
    const int32_t interval = profile != nullptr ? profile->GetInterval() : 1;
    return interval < 0 || interval > 2 ? 1 : interval;
}

MenuModeBase* StateTournament::GetMode() const { return OwningMenu(this); }

void StateTournament::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    // A match from an earlier visit must not survive, or the next state that pops would start its
    // race again.
    mStartedMatch = nullptr;
    Profile* profile = RunningActiveProfile();
    auto* quick = dynamic_cast<StateSelectQuickTournament*>(previous);
    // The quick tournament names where its page goes back to; a page opened
    // from elsewhere (the rankings' Cup) goes back there.
    if (quick == nullptr && previous != nullptr && previous != this &&
        dynamic_cast<ModeStateNetwork*>(previous) == nullptr)
        mBackState = previous;
    if (quick != nullptr && profile != nullptr) {
        // The server's choice goes into the profile before the tournament is looked up and the
        // interval is read below, so that both work with the new values. The interval is set to
        // the middle one.
        profile->SetRaceKind(quick->GetClass());
        if (AppConfig* config = TournamentConfig())
            profile->SetTrack(config->GetTrackName(quick->GetTrackId()));
        profile->SetInterval(1);
    }
    mTournamentInfo = GetMode() != nullptr ? GetMode()->FindSelectedTournament() : nullptr;
    // These texts are set before the dialog that shows them is opened.
    SetText("tournament_mystrength_value", std::wstring());
    SetTextKey("tournament_opponent", "message_chooseopponent");
    GuiDialog* dialog = OpenMainDialog("tournament", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateTournament:: dialog 'tournament' missing");
        return;
    }
    const int32_t interval = TournamentPageInterval();
    char id[16];
    // Interval 1 selects the button "interval1"; the same names are taken apart again in
    // OnGuiEvent.
    std::snprintf(id, sizeof(id), "interval%d", interval);
    dialog->SetButtonSelected(id, true);
    // Needs the open dialog, since it writes the limits and the strength into it.
    SelectInterval(interval);
    // After the quick selection the wait for an opponent starts at once, without a press on
    // "play".
    if (quick != nullptr && GetMode() != nullptr)
        GoToAcquire();
}

void StateTournament::GoToAcquire()
{
    MenuModeBase* menu = GetMode();
    if (menu == nullptr)
        return;
    // The wait tells the server the Cup's track, or, before the pushes
    // named the Cup, every track with a running tournament.
    if (auto* acquire = dynamic_cast<StateAcquire*>(menu->GetAcquire()))
        acquire->SetQuickTournamentTracks(mTournamentInfo ? String(std::to_string(mTournamentInfo->GetTrackId()).c_str())
                                                          : BuildActiveTournamentTrackList());
    menu->GoToAcquire();
}

void StateTournament::OnDeactivation(StateMachineState* next)
{
    // The tournament is looked up again on the next activation. mBackState is kept, so the page
    // still knows its way back after the wait.
    mTournamentInfo = nullptr;
    ModeStateHelp::OnDeactivation(next);
}

void StateTournament::SelectInterval(int32_t type)
{
    mInterval = type;
    if (mTournamentInfo) {
        // An interval without limits leaves the two figures as they were; only a missing
        // tournament empties them. The strength below is refreshed in each case.
        if (const TournamentInfo::Limits* limits = mTournamentInfo->GetLimits(type))
            ShowLimits(*limits);
    } else if (GuiDialog* dialog = GetMainDialog()) {
        // A tournament the pushes dropped leaves no limits to show.
        dialog->SetElementText("maxloss_value", std::wstring(), GuiText::TYPE);
        dialog->SetElementText("maxwin_value", std::wstring(), GuiText::TYPE);
    }
    ShowMyStrength();
}

void StateTournament::ShowLimits(const TournamentInfo::Limits& limits)
{
    GuiDialog* dialog = GetMainDialog();
    GuiStack* stack = GetDialogStack();
    // The colours come from the dialog stack, so without it the figures are not written either.
    if (dialog == nullptr || stack == nullptr)
        return;
    dialog->SetElementText("maxloss_value", std::to_wstring(limits.maxLoss), GuiText::TYPE);
    dialog->SetElementText("maxwin_value", std::to_wstring(limits.maxWin), GuiText::TYPE);
    ColorRGBA color;
    stack->GetColor(color, "loss");
    dialog->SetElementColor("maxloss_value", color, GuiText::TYPE);
    stack->GetColor(color, "win");
    dialog->SetElementColor("maxwin_value", color, GuiText::TYPE);
}

void StateTournament::ShowMyStrength()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    // Before the tournament pushes name the tournament there is no strength to show.
    if (!mTournamentInfo) {
        dialog->SetElementText("mystrength_value", std::wstring(), GuiText::TYPE);
        return;
    }
    // Text and colour both follow the strength: the named colour range "strength" is interpolated
    // at that value. Without a GUI system the number is still shown, in the colour it had.
    const int32_t strength = mTournamentInfo->GetStrength();
    dialog->SetElementText("mystrength_value", std::to_wstring(strength), GuiText::TYPE);
    GuiStack* stack = GetDialogStack();
    if (GuiSystem* system = stack != nullptr ? stack->GetGuiSystem() : nullptr) {
        ColorRGBA color;
        system->GetInterpolatedColor(color, "strength", strength);
        dialog->SetElementColor("mystrength_value", color, GuiText::TYPE);
    }
}

void StateTournament::GotoRaceMode()
{
    // The match the server made is raced as every created match is: under
    // its id, on its track and in its weather; its runs are sent and ranked
    // under that id.
    auto* push = dynamic_cast<QelPushEvent*>(mStartedMatch.Get());
    CreatedMatch created;
    // Nothing is changed until the match has been read and its track is known, so a rejected match
    // leaves the profile and the racing flag untouched.
    if (push == nullptr || !CreatedMatch::Read(*push, created)) {
        LogError("StateTournament: the created match names no race to start");
        return;
    }
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // The config can only be non-null if the application is, so the use of the application at the
    // end needs no check of its own.
    if (config == nullptr || config->GetTrackName(created.trackId).IsEmpty()) {
        LogError("StateTournament: track %d of match %d is not configured", created.trackId, created.matchId);
        return;
    }
    if (Profile* profile = RunningActiveProfile())
        profile->SetTrack(config->GetTrackName(created.trackId));
    // The player is free for invitations again once he is back.
    MenuModeBase* menu = GetMode();
    if (CommonModeAccess* common = menu != nullptr ? menu->GetCommonMode() : nullptr)
        common->SetRacing(false, true);
    LogInfo("StateTournament: quick tournament match %d on track %d", created.matchId, created.trackId);
    application->StartFriendMatchRace(created.trackId, created.weatherId, created.matchId);
}

void StateTournament::OnStatePopped(StateMachineState* popped)
{
    ModeStateHelp::OnStatePopped(popped);
    auto* unacquire = dynamic_cast<StateUnAcquire*>(popped);
    if (auto* acquire = dynamic_cast<StateAcquire*>(popped))
        mStartedMatch = acquire->GetMatch();
    else if (unacquire != nullptr)
        mStartedMatch = unacquire->GetMatch();
    // A match goes before the way back: even after a cancelled wait the race starts if the server
    // has made one.
    if (mStartedMatch) {
        GotoRaceMode();
        return;
    }
    // A wait the player cancelled (the match given up) leaves the Cup too.
    MenuModeBase* menu = GetMode();
    if (unacquire != nullptr && mBackState != nullptr && menu != nullptr)
        menu->ChangeState(mBackState);
}

bool StateTournament::HandleEvent(Event* event)
{
    // The menu mode's table took the pushed tournaments first; the page shows
    // the new figures of its tournament and lets the event go on.
    if (auto* pushed = dynamic_cast<PushEventTournamentInfo*>(event)) {
        MenuModeBase* menu = GetMode();
        if (mTournamentInfo)
            mTournamentInfo = pushed->FindTournament(mTournamentInfo->GetId());
        else if (menu != nullptr)
            mTournamentInfo = menu->FindSelectedTournament();
        // The event may arrive while the dialog is not open; the figures are then left for the
        // next activation.
        if (GetMainDialog() != nullptr)
            SelectInterval(TournamentPageInterval());
    }
    if (auto* created = dynamic_cast<PushEventCreateMatch*>(event)) {
        // A copy is kept, so that the match does not depend on how long the event lives. Returning
        // true ends the event here, unlike the tournament figures above, which are passed on.
        mStartedMatch = created->Clone();
        GotoRaceMode();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void StateTournament::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (element != nullptr && TournamentElementIs(element, "back")) {
        // The event is used up even if no back state is known; the page then just stays.
        if (mBackState != nullptr && menu != nullptr)
            menu->ChangeState(mBackState);
        return;
    }
    if (element != nullptr && TournamentIdMatches(element->GetId(), "interval")) {
        // Skips the 8 characters of "interval", so "interval2" gives 2. TournamentIdMatches has
        // already made sure that only digits follow.
        const int32_t interval = static_cast<int32_t>(std::strtol(element->GetId().GetText() + 8, nullptr, 10));
        if (Profile* profile = RunningActiveProfile())
            profile->SetInterval(interval);
        SelectInterval(interval);
        return;
    }
    if (menu != nullptr && TournamentElementIs(element, "play")) {
        GoToAcquire();
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
