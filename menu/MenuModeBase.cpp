/*
 * Runs the menu as a stack of reusable states on top of the generic Mode. Initialize builds the
 * states through virtual factories and registers them, so it has to come before any navigation.
 * Accessors find them again by RTTI type name, and go-to operations change to them or push them. A
 * state object is kept between visits, so a go-to overload such as GoToUrl first writes its values
 * into the state and then calls the plain go-to. OnActivation opens the banners, starts the music
 * and picks the first page, while a bad-connection event left unhandled shuts the protocol down
 * and restarts the stack from the error page.
 */
#include "menu/MenuModeBase.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/SoundChannelAccess.h"
#include "app/config/AppConfig.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "app/modes/Event.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/screens/ScreenImage.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "menu/ExitStates.h"
#include "menu/LoginStates.h"
#include "menu/MenuStates.h"
#include "menu/OptionsStates.h"
#include "menu/PropertyStates.h"
#include "menu/RegistrationStates.h"
#include "menu/SignupStates.h"
#include "menu/StateNickname.h"
#include "menu/StateOmraSend.h"
#include "menu/StatePtMain.h"
#include "menu/XmppUsernameStates.h"
#include "menu/ranking/StartedTournament.h"
#include "net/records/TournamentInfo.h"
#include "net/protocol/PushEvents.h"
#include "menu/TournamentStates.h"
#include "menu/VideoHelpStates.h"
#include "modestates/ModeStateHelp.h"
#include "modestates/NetworkStates.h"
#include "modestates/StateCredits.h"
#include "net/protocol/Protocol.h"
#include "profile/achievements/AchievementManager.h"
#include "net/records/AccountInfo.h"
#include "net/records/RankInfo.h"
#include "profile/store/Profile.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MenuModeBase, "Ro3.MenuModeBase", Mode);

namespace {

// Null covers three cases alike: no system, no protocol, or one that is not a Protocol.
// dynamic_cast passes a null pointer through, so callers need a single test.
Protocol* RunningProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

// Looked up on each call rather than kept in the mode, so a change of active profile takes effect
// at the next call.
ProfileAccess* ActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetActiveProfile() : nullptr;
}

} // namespace

// A null banner pointer means "not open"; ShowAdBanners and the hide methods rely on that from the
// start.
MenuModeBase::MenuModeBase() : mTopBanner(nullptr), mBottomBanner(nullptr) {}

// Defined here and not in the header because the header only forward-declares ScreenImage, and
// destroying the unique_ptr to it needs the complete type.
MenuModeBase::~MenuModeBase() = default;

void MenuModeBase::Update(double frameTime)
{
    Mode::Update(frameTime);
    mFriendMatchPoll.Update(frameTime);
}

void MenuModeBase::Initialize()
{
    Mode::Initialize();
// The factories are virtual, so they are called here and not in the constructor, where a game's
// overrides would not be reached yet. Each list entry becomes one call, for example
// RegisterState(CreateMain()).
#define RO3_MENU_REGISTER(Name, TypeName, Kind) RegisterState(Create##Name());
    RO3_MENU_STATES(RO3_MENU_REGISTER)
#undef RO3_MENU_REGISTER
}

void MenuModeBase::Draw()
{
    // Drawn before the Mode part so that dialogs and states paint over it. The pointer is empty
    // until LoadBackgroundImage has run and again after ReleaseBackground.
    if (mBackground)
        mBackground->Draw();
    Mode::Draw();
}

bool MenuModeBase::HandleEvent(Event* event)
{
    // Replaced first: the ranking page drops its rankings of tournaments
    // no longer running by the new list.
    if (event != nullptr && event->IsDerived(PushEventStartedTournaments::TYPE))
        SetStartedTournaments(StartedTournament::ListFromPush(*static_cast<PushEventStartedTournaments*>(event)));
    const bool handled = Mode::HandleEvent(event);
    if (!handled && event != nullptr) {
        // The event type is looked up by name, so this code needs no header for it. If no such
        // type is registered the lookup gives null and the event is simply left alone.
        const Rtti* badConnection = Rtti::Find("Ro3.QelBadConnectionEvent");
        if (badConnection != nullptr && event->IsDerived(*badConnection))
            ResetToBadConnection(0);
    }
    // Still Mode's own answer: an event that caused the reset is reported to the caller as
    // unhandled.
    return handled;
}

void MenuModeBase::ChangeState(StateMachineState* state)
{
    // A null target leaves the stack as it is.
    if (state == nullptr)
        return;
    bool below = false;
    // The last index is the top and is left out. With three states on the stack only indices 0 and
    // 1 are compared, so a change to the state already on top goes on to Mode::ChangeState instead
    // of PopToState.
    for (int32_t i = 0; i + 1 < GetStateCount(); ++i)
        below = below || GetStateAt(i) == state;
    if (below) {
        PopToState(state);
        return;
    }
    Mode::ChangeState(state);
}

void MenuModeBase::OnActivation(StateMachineState* initialState)
{
    Mode::OnActivation(initialState);
    // A derived mode that returns true here gets only the Mode part: no banners, no music, no
    // login decision and no first page.
    if (IsActivationSuppressed())
        return;
    ShowAdBanners();
    if (Application* application = GetSystemApplication())
        application->StartMenuMusic();

    ProfileAccess* profile = ActiveProfile();
    // The auto-login question exists on Profile, not on the ProfileAccess interface, so a missing
    // profile or one of another class counts as unable to log in automatically.
    auto* stored = dynamic_cast<Profile*>(profile);
    const bool canAutoLogin = stored != nullptr && stored->CanAutoLogin();
    Protocol* protocol = RunningProtocol();
    const bool wasLoggedIn = protocol != nullptr && protocol->IsLoggedIn();
    // This splits the login rule in two. Without named values the flag is set directly from the
    // profile and nothing is sent here, so a protocol that was logged in becomes logged out if the
    // profile cannot auto-login. With named values the flag is left untouched and a real login may
    // follow below.
    const bool namedValues = protocol != nullptr && protocol->UsesNamedValues();
    if (protocol != nullptr && !namedValues)
        protocol->SetLoggedIn(canAutoLogin);
    // Mode::OnActivation has already received the given state, so neither the automatic login nor
    // the main menu may replace it. The logged-in flag above has been settled by then.
    if (initialState != nullptr) {
        LogInfo("MenuModeBase: opened on '%s'", initialState->GetType().GetName());
        return;
    }
    // All three must hold. A player still logged in from before, say on returning from a race,
    // skips the login and goes straight to the main menu.
    if (namedValues && !wasLoggedIn && canAutoLogin) {
        // An automatic login, back to the main menu whatever its outcome.
        GoToLoginSend(GetMain(), GetMain(), false);
        return;
    }
    GoToMain();
    // Read back from the stack because GoToMain may have chosen the private-tournament page, or
    // only logged an error if the state is missing, which leaves the top possibly null.
    StateMachineState* top = GetTopState();
    LogInfo("MenuModeBase: opened on '%s'", top != nullptr ? top->GetType().GetName() : "nothing");
}

void MenuModeBase::OnDeactivation()
{
    // Done before the Mode part so that the banners are closed through their own pointers and
    // those are cleared. A stale pointer would make the next ShowAdBanners believe the banner is
    // still open.
    HideAdBanners();
    if (Application* application = GetSystemApplication()) {
        if (SoundChannelAccess* music = application->GetMenuMusic())
            music->SetPlayFlag(false);
    }
    Mode::OnDeactivation();
}

void MenuModeBase::OnStateEntered(StateMachineState* state)
{
    Mode::OnStateEntered(state);
    if (state != nullptr)
        LogInfo("MenuModeBase: entered '%s'", state->GetType().GetName());
    // States that are not help states, and null, end here after the log line, since the cast gives
    // null for both.
    auto* help = dynamic_cast<ModeStateHelp*>(state);
    if (help == nullptr || !help->IsHelpAllowed())
        return;
    const String name = help->GetStateName();
    // Only a profile can switch the box off. Without one the box is shown on every entry, because
    // there is nowhere to record that it was seen.
    ProfileAccess* profile = ActiveProfile();
    if (profile != nullptr && !profile->IsHelpBoxEnabled(name))
        return;
    // Leaving before the mark below keeps the box due for a later entry, as nothing has been shown
    // yet.
    CommonModeAccess* common = GetCommonMode();
    if (common == nullptr)
        return;
    common->ShowHelpBox(name);
    // Seen once is enough: the next entry shows no box.
    if (auto* stored = dynamic_cast<Profile*>(profile))
        stored->MarkHelpBoxSeen(name);
}

CommonModeAccess* MenuModeBase::GetCommonMode()
{
    Application* application = GetSystemApplication();
    return dynamic_cast<CommonModeAccess*>(application != nullptr ? application->GetCommonMode() : nullptr);
}

void MenuModeBase::LoadBackgroundImage()
{
    // Loading is skipped while a picture exists, so ReleaseBackground has to be called first to
    // pick up a new replacement, screen size or aspect.
    if (mBackground)
        return;
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;
    const String name("menubackground");
    String file;
    String alpha;
    // A failed lookup clears both names, so no alpha file can be paired with the default picture
    // by accident. A successful lookup that leaves the file name empty still gets the default
    // picture, but keeps its alpha file.
    if (textures == nullptr || !textures->GetReplacement(name, file, alpha)) {
        file = String();
        alpha = String();
    }
    if (file.IsEmpty())
        file = "gui/menuscreen.jpg";
    Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition(file.GetText(), alpha.GetText()));
    picture->SetName(name.GetText());
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // Reset to 0 again if the lookup fails, so ScreenImage gets either the configured aspect or
    // exactly 0.
    float aspect = 0.0f;
    if (config == nullptr || !config->GetScreenImageAspect(name, aspect))
        aspect = 0.0f;
    const int32_t width = system != nullptr ? system->GetWidth() : 0;
    const int32_t height = system != nullptr ? system->GetHeight() : 0;
    mBackground = std::make_unique<ScreenImage>(picture.Get(), width, height, GetPixelAspect(), aspect,
                                                ScreenImage::kTileSize);
    mBackground->Bind(renderer);
}

void MenuModeBase::ReleaseBackground() { mBackground.reset(); }

void MenuModeBase::ResetToBadConnection(int32_t code)
{
    if (Protocol* protocol = RunningProtocol())
        protocol->Shutdown();
    // Empties the stack from the top down, so the error page starts with no earlier menu state
    // beneath it.
    while (GetStateCount() > 0) {
        // The Ptr holds a reference across the pop, so the state can still be told of its
        // deactivation once it is off the stack.
        Ptr<StateMachineState> top = GetTopState();
        PopStateQuiet();
        if (top)
            top->OnDeactivation(nullptr);
    }
    // The code reaches only the log. The page opens as not disconnected and without a next state
    // whatever its value.
    LogInfo("MenuModeBase: bad connection (%d)", code);
    // The nullptr selects the overload that takes a state, since it cannot convert to the integer
    // detail of the other GoToBadConnection. A plain 0 would make the call ambiguous.
    GoToBadConnection(false, nullptr);
}

bool MenuModeBase::IsRaceType3Or4()
{
    const int32_t raceType = GetRaceType();
    return raceType == 3 || raceType == 4;
}

bool MenuModeBase::IsPrivateTournamentContext()
{
    // Id 0 is a valid tournament and negative ids mean none: race type 8 with id 0 and a nickname
    // counts, while id -1 or an empty nickname does not.
    Application* application = GetSystemApplication();
    return GetRaceType() == 8 && application != nullptr && application->GetPrivateTournament() >= 0 &&
           !application->GetNickname().empty();
}

int32_t MenuModeBase::GetRaceType()
{
    ProfileAccess* profile = ActiveProfile();
    return profile != nullptr ? profile->GetSelectedRaceType() : -1;
}

void MenuModeBase::SetRaceType(int32_t raceType)
{
    // Without an active profile the choice is dropped, and GetRaceType goes on giving -1.
    if (ProfileAccess* profile = ActiveProfile())
        profile->SetSelectedRaceType(raceType);
}

void MenuModeBase::ShowAdBanners()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack == nullptr)
        return;
    // Each banner is tested on its own, so repeated calls open no second copy and a banner hidden
    // alone can be brought back without touching the other.
    if (mTopBanner == nullptr)
        mTopBanner = stack->OpenHud("ad_menuback_top", 0, 0, 0, 0.0f);
    if (mBottomBanner == nullptr)
        mBottomBanner = stack->OpenHud("ad_menuback_bottom", 0, 2, 2, 0.0f);
}

void MenuModeBase::HideAdBanners()
{
    HideTopBanner();
    HideBottomBanner();
}

void MenuModeBase::HideTopBanner()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack != nullptr && mTopBanner != nullptr)
        stack->CloseDialog(mTopBanner, 0);
    // Cleared even when there is no stack to close it through, so the pointer cannot outlive the
    // dialog and a later show opens a new one.
    mTopBanner = nullptr;
}

void MenuModeBase::HideBottomBanner()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (stack != nullptr && mBottomBanner != nullptr)
        stack->CloseDialog(mBottomBanner, 0);
    mBottomBanner = nullptr;
}

void MenuModeBase::GoToMain()
{
    // Asked anew at each call, so the same operation can lead to different pages as the race type,
    // tournament or nickname changes.
    if (IsPrivateTournamentContext())
        GoToPtMain();
    else
        ChangeToState(GetMain(), "Main");
}

ModeState* MenuModeBase::FindState(const char* typeName)
{
    // Two things can be missing: the type name may not be registered, or the type may exist with
    // no state of it in this mode. Asking the state manager first means GetModeState is called
    // only for a state that is there.
    const Rtti* type = Rtti::Find(typeName);
    if (type == nullptr || GetStateManager()->FindState(*type) == nullptr)
        return nullptr;
    return GetModeState(*type);
}

void MenuModeBase::ChangeToState(ModeState* state, const char* name)
{
    if (state == nullptr) {
        LogError("MenuModeBase: no state '%s' to go to", name);
        return;
    }
    // Goes through the virtual ChangeState, so a state already lower on the stack is unwound to
    // and not stacked again.
    ChangeState(state);
}

void MenuModeBase::PushToState(ModeState* state, const char* name)
{
    if (state == nullptr) {
        LogError("MenuModeBase: no state '%s' to go to", name);
        return;
    }
    // The current state stays on the stack below the new one. The unwinding in ChangeState does
    // not apply to a push.
    PushState(state);
}

// Accessors and the go-to operations of every state.
#define RO3_MENU_GOTO_C(Name)                                                                              \
    void MenuModeBase::GoTo##Name() { ChangeToState(Get##Name(), #Name); }
// The P kind suits steps that return to the page that asked for them, since that page remains
// underneath.
#define RO3_MENU_GOTO_P(Name)                                                                              \
    void MenuModeBase::GoTo##Name() { PushToState(Get##Name(), #Name); }
// N and M expand to nothing: GetProperty gets no go-to operation, and Main has the handwritten
// GoToMain, which a generated one would define twice.
#define RO3_MENU_GOTO_N(Name)
#define RO3_MENU_GOTO_M(Name)
// Pasting the kind letter selects one of the macros above. X(GetPt, "Ro3.Menu::StateGetPt", P)
// becomes GetGetPt(), which looks up that type name, and GoToGetPt(), which calls
// PushToState(GetGetPt(), "GetPt").
#define RO3_MENU_ACCESS(Name, TypeName, Kind)                                                              \
    ModeState* MenuModeBase::Get##Name() { return FindState(TypeName); }                                   \
    RO3_MENU_GOTO_##Kind(Name)
RO3_MENU_STATES(RO3_MENU_ACCESS)
#undef RO3_MENU_ACCESS
#undef RO3_MENU_GOTO_C
#undef RO3_MENU_GOTO_P
#undef RO3_MENU_GOTO_N
#undef RO3_MENU_GOTO_M

void MenuModeBase::GoToSetProperty(StateMachineState* next, const std::vector<Property>& properties)
{
    // The property setters belong to StateSetProperty, so the accessor's result is cast and a
    // state of another class is treated like a missing one. Nothing is changed to without its
    // properties.
    auto* state = dynamic_cast<StateSetProperty*>(GetSetProperty());
    if (state == nullptr) {
        LogError("MenuModeBase: no state 'SetProperty' to go to");
        return;
    }
    state->SetNextState(next);
    // The menu's Property and the state's Property are separate types, so the entries are copied
    // over one by one in their given order.
    std::vector<StateSetProperty::Property> list;
    for (const Property& property : properties)
        list.push_back({property.name, property.value});
    state->SetProperties(list);
    ChangeState(state);
}

bool MenuModeBase::PushSetProperty(StateMachineState* next, const std::vector<Property>& properties)
{
    auto* state = dynamic_cast<StateSetProperty*>(GetSetProperty());
    if (state == nullptr) {
        LogError("MenuModeBase: no state 'SetProperty' to push");
        return false;
    }
    state->SetNextState(next);
    // The state object is shared by all uses, so a transfer key set earlier is replaced here.
    // GoToSetProperty leaves the key as it stands.
    state->SetTransferKey(String());
    std::vector<StateSetProperty::Property> list;
    for (const Property& property : properties)
        list.push_back({property.name, property.value});
    state->SetProperties(list);
    PushState(state);
    return true;
}

void MenuModeBase::SetSignupStates(StateMachineState* next, const String& dialogId)
{
    // If the registered state is not a StateSignup the values are dropped without a log.
    // GoToSignup still changes to that state afterwards.
    if (auto* page = dynamic_cast<Menu::StateSignup*>(GetSignup())) {
        page->SetNextState(next);
        page->SetDialogName(dialogId);
    }
}

void MenuModeBase::GoToSignup(StateMachineState* next, const String& dialogId)
{
    SetSignupStates(next, dialogId);
    GoToSignup();
}

void MenuModeBase::GoToAgb(StateMachineState* next)
{
    if (auto* page = dynamic_cast<Menu::StateAgb*>(GetAgb()))
        page->SetNextState(next);
    GoToAgb();
}

void MenuModeBase::GoToGoOnline(StateMachineState* next, StateMachineState* back, bool allowAutoLogin,
                                const String& signupText)
{
    // All four values are written before the change, because the state may act on them as soon as
    // it is entered, and each call replaces those of the previous visit.
    if (auto* step = dynamic_cast<Menu::StateGoOnline*>(GetGoOnline())) {
        step->SetNextStates(next, back);
        step->SetAllowAutoLogin(allowAutoLogin);
        step->SetSignupText(signupText);
    }
    GoToGoOnline();
}

void MenuModeBase::GoToLogin(StateMachineState* next, StateMachineState* back)
{
    // The two states are stored only as a pair. With a next state but a null back state, both
    // earlier ones stay, so the form does not mix states from two callers.
    auto* login = dynamic_cast<Menu::StateLogin*>(GetLogin());
    if (login != nullptr && next != nullptr && back != nullptr)
        login->SetNextStates(next, back);
    GoToLogin();
}

void MenuModeBase::GoToLoginSend(StateMachineState* next, StateMachineState* cancel, bool removeProfileOnCancel)
{
    auto* send = dynamic_cast<Menu::StateLoginSend*>(GetLoginSend());
    if (send != nullptr) {
        send->SetNextStates(next, cancel);
        send->SetRemoveProfileOnCancel(removeProfileOnCancel);
    }
    GoToLoginSend();
}

void MenuModeBase::GoToLogoutSend(StateMachineState* next, StateMachineState* cancel)
{
    // Cast only to the network base class, as the next and cancel states are all this step needs.
    if (auto* send = dynamic_cast<ModeStateNetwork*>(GetLogoutSend()))
        send->SetNextStates(next, cancel);
    GoToLogoutSend();
}

void MenuModeBase::GoToBadConnection(bool disconnected, StateMachineState* next)
{
    // Both values are written on every call, so a next state from an earlier connection loss does
    // not linger on the page.
    if (auto* page = dynamic_cast<Menu::StateBadConnection*>(GetBadConnection())) {
        page->SetDisconnected(disconnected);
        page->SetNextState(next);
    }
    GoToBadConnection();
}

void MenuModeBase::GoToNickname(StateMachineState* next, StateMachineState* cancel, bool removeProfileOnCancel)
{
    if (auto* page = dynamic_cast<Menu::StateNickname*>(GetNickname())) {
        page->SetNextStates(next, cancel);
        page->SetRemoveProfile(removeProfileOnCancel);
    }
    GoToNickname();
}

void MenuModeBase::GoToCheckXmppUsername(const std::wstring& nick)
{
    // The nickname is set before the push, and the page that asked stays below on the stack.
    if (auto* page = dynamic_cast<Menu::StateCheckXmppUsername*>(GetCheckXmppUsername()))
        page->SetNick(nick);
    GoToCheckXmppUsername();
}

void MenuModeBase::GoToRegXmppUsername(const std::wstring& nick, const std::wstring& password,
                                       const std::wstring& email, bool male, bool flag, const std::wstring& language)
{
    if (auto* page = dynamic_cast<Menu::StateRegXmppUsername*>(GetRegXmppUsername()))
        page->SetAccount(nick, password, email, male, flag, language);
    GoToRegXmppUsername();
}

void MenuModeBase::GoToUrl(const std::wstring& link, const std::wstring& text)
{
    if (auto* page = dynamic_cast<Menu::StateUrl*>(GetUrl())) {
        page->SetUrl(link);
        page->SetUrlText(text);
    }
    GoToUrl();
}

void MenuModeBase::GoToAsk(const String& questionId, const String& messageKey, const String& dialogId)
{
    // Question id, message key and dialog name are replaced together, so no part of an earlier
    // question is left in the shared page.
    if (auto* page = dynamic_cast<Menu::StateAsk*>(GetAsk())) {
        page->SetQuestionId(questionId);
        page->SetMessageKey(messageKey);
        page->SetDialogName(dialogId);
    }
    GoToAsk();
}

ModeState* MenuModeBase::GetAccountState(StateMachineState* back)
{
    Protocol* protocol = RunningProtocol();
    // With named values the current account data is fetched first through GetRegisterData, and the
    // back state is not used on this road.
    if (protocol != nullptr && protocol->UsesNamedValues())
        return GetGetRegisterData();
    auto* edit = dynamic_cast<Menu::StateEditLogin*>(GetEditLogin());
    if (edit != nullptr)
        edit->SetBackState(back);
    // Null when the registered state is not a StateEditLogin, in which case GoToEditLogin logs an
    // error and stays where it is.
    return edit;
}

// The log name is "EditLogin" on both roads, even if the state that is missing is GetRegisterData.
void MenuModeBase::GoToEditLogin(StateMachineState* back) { ChangeToState(GetAccountState(back), "EditLogin"); }

void MenuModeBase::GoToVideoNotice(StateMachineState* next, StateMachineState* back)
{
    if (auto* notice = dynamic_cast<Menu::StateVideoNotice*>(GetVideoNotice()))
        notice->SetNextStates(next, back);
    GoToVideoNotice();
}

void MenuModeBase::GoToGetAchievements(const std::wstring& nickname)
{
    if (auto* fetch = dynamic_cast<Menu::StateGetAchievements*>(GetGetAchievements()))
        fetch->SetNickname(nickname);
    GoToGetAchievements();
}

void MenuModeBase::GoToAchievements(StateMachineState* fetch)
{
    // The caller passes a general state, so null or another kind of state is accepted. The page
    // then opens with the lists the manager already has.
    auto* done = dynamic_cast<Menu::StateGetAchievements*>(fetch);
    Application* application = GetSystemApplication();
    auto* manager = dynamic_cast<AchievementManager*>(application != nullptr ? application->GetAchievementManager()
                                                                               : nullptr);
    if (done != nullptr && manager != nullptr)
        manager->SetAchievementLists(done->GetFirstList(), done->GetSecondList(), done->GetThirdList());
    GoToAchievements();
}

// Replaces the info held so far; null clears it.
void MenuModeBase::SetAccountInfo(AccountInfo* info) { mAccountInfo = info; }
// Returned as a Ptr, so a page can keep its info alive even if a later login replaces the one held
// here.
Ptr<AccountInfo> MenuModeBase::GetAccountInfo() const { return mAccountInfo; }
void MenuModeBase::SetRankInfo(RankInfo* info) { mRankInfo = info; }
Ptr<RankInfo> MenuModeBase::GetRankInfo() const { return mRankInfo; }

// The factories of the engine screens (the ranking and friend-match ones are in ranking/ and friends/).
StateMachineState* MenuModeBase::CreateMain() { return new Menu::StateMain(); }
// A factory that makes another class must fit its accessor, which searches by the type name in the
// state list. The go-to overloads cast to the engine classes, so a replacement receives their
// values only if it derives from the class made here.
StateMachineState* MenuModeBase::CreateCredits() { return new Menu::StateCredits(); }
StateMachineState* MenuModeBase::CreatePlay() { return new Menu::StatePlay(); }
StateMachineState* MenuModeBase::CreateTrackSelection() { return new Menu::StateTrackSelection(); }
// This state, like GetProperty, Acquire and UnAcquire below, lives in Ro3 and not in Ro3::Menu,
// and its type name in the state list has no Menu part either.
StateMachineState* MenuModeBase::CreateSetProperty() { return new StateSetProperty(); }
StateMachineState* MenuModeBase::CreateLogin() { return new Menu::StateLogin(); }
StateMachineState* MenuModeBase::CreateEditLogin() { return new Menu::StateEditLogin(); }
StateMachineState* MenuModeBase::CreateLoginSend() { return new Menu::StateLoginSend(); }
StateMachineState* MenuModeBase::CreateLogoutSend() { return new Menu::StateLogoutSend(); }
StateMachineState* MenuModeBase::CreateBadConnection() { return new Menu::StateBadConnection(); }
StateMachineState* MenuModeBase::CreateOptions() { return new Menu::StateOptions(); }
StateMachineState* MenuModeBase::CreateOptionsSound() { return new Menu::StateOptionsSound(); }
StateMachineState* MenuModeBase::CreateOptionsGame() { return new Menu::StateOptionsGame(); }
StateMachineState* MenuModeBase::CreateNickname() { return new Menu::StateNickname(); }
StateMachineState* MenuModeBase::CreateExit() { return new Menu::StateExit(); }
StateMachineState* MenuModeBase::CreateUrl() { return new Menu::StateUrl(); }
StateMachineState* MenuModeBase::CreateAsk() { return new Menu::StateAsk(); }
StateMachineState* MenuModeBase::CreateRegistration() { return new Menu::StateRegistration(); }
StateMachineState* MenuModeBase::CreateRegistrationSend() { return new Menu::StateRegistrationSend(); }
StateMachineState* MenuModeBase::CreateGetRegisterData() { return new Menu::StateGetRegisterData(); }
StateMachineState* MenuModeBase::CreateStartQualifying() { return new Menu::StateStartQualifying(); }
StateMachineState* MenuModeBase::CreateStartTournament() { return new Menu::StateStartTournament(); }
StateMachineState* MenuModeBase::CreateStartPt() { return new Menu::StateStartPt(); }
StateMachineState* MenuModeBase::CreateGetPt() { return new Menu::StateGetPt(); }
StateMachineState* MenuModeBase::CreatePtSelection() { return new Menu::StatePtSelection(); }
StateMachineState* MenuModeBase::CreateSelectQuickTournament() { return new Menu::StateSelectQuickTournament(); }
StateMachineState* MenuModeBase::CreateTournament() { return new Menu::StateTournament(); }
StateMachineState* MenuModeBase::CreateVideoNotice() { return new Menu::StateVideoNotice(); }
StateMachineState* MenuModeBase::CreateStartVideo() { return new Menu::StateStartVideo(); }
StateMachineState* MenuModeBase::CreateHelp() { return new Menu::StateHelp(); }
StateMachineState* MenuModeBase::CreateAchievements() { return new Menu::StateAchievements(); }
StateMachineState* MenuModeBase::CreateGetAchievements() { return new Menu::StateGetAchievements(); }
StateMachineState* MenuModeBase::CreateGetAchievementConfig() { return new Menu::StateGetAchievementConfig(); }
// Registered like the others but without a go-to operation, so it is reached through
// GetGetProperty.
StateMachineState* MenuModeBase::CreateGetProperty() { return new StateGetProperty(); }
StateMachineState* MenuModeBase::CreateAcquire() { return new StateAcquire(); }
StateMachineState* MenuModeBase::CreateUnAcquire() { return new StateUnAcquire(); }
StateMachineState* MenuModeBase::CreateOptionsControl() { return new Menu::StateOptionsControl(); }
StateMachineState* MenuModeBase::CreateOptionsPlayer() { return new Menu::StateOptionsPlayer(); }
StateMachineState* MenuModeBase::CreateGoOnline() { return new Menu::StateGoOnline(); }
StateMachineState* MenuModeBase::CreateUpdater() { return new Menu::StateUpdater(); }
StateMachineState* MenuModeBase::CreateAgb() { return new Menu::StateAgb(); }
StateMachineState* MenuModeBase::CreateSignup() { return new Menu::StateSignup(); }
StateMachineState* MenuModeBase::CreateOmraSend() { return new Menu::StateOmraSend(); }
StateMachineState* MenuModeBase::CreatePtMain() { return new Menu::StatePtMain(); }
StateMachineState* MenuModeBase::CreateCheckXmppUsername() { return new Menu::StateCheckXmppUsername(); }
StateMachineState* MenuModeBase::CreateRegXmppUsername() { return new Menu::StateRegXmppUsername(); }

} // namespace Ro3
