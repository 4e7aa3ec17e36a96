#pragma once
// The menu mode: logging in, choosing races, rankings, friend matches and
// options. It owns one instance of each menu state, made through one factory
// per state, found through one accessor per state (by the state's registered
// type) and reached through one go-to operation per state, so that a game
// replaces a state by overriding its factory and accessor. Beside the states
// it draws the full-screen menu background, shows the two ad banners, starts
// the menu music, decides on activation whether the player counts as logged
// in, and shows each help state's help box the first time it is entered.
//
// States whose screens this build does not have yet are not made (their
// factories give null); their go-to operations log and do nothing.
#include "app/application/MenuModeAccess.h"
#include "app/modes/Mode.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "menu/friends/FriendMatchPoll.h"
#include "menu/ranking/PlayerStatsRequest.h"
#include "modestates/MenuNavigation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class AccountInfo;
class CommonModeAccess;
class GuiDialog;
class ModeState;
class PushEventMatchMakingInfo;
class PushEventTournamentInfo;
class RankInfo;
class ScreenImage;
class StartedTournament;
class TournamentInfo;

// The menu states in accessor order: short name, registered type name, how
// its go-to operation reaches it (C change, P push, N none, M GoToMain below).
#define RO3_MENU_STATES(X)                                                                                 \
    X(Main, "Ro3.Menu::StateMain", M)                                                                      \
    X(PtMain, "Ro3.Menu::StatePtMain", C)                                                                  \
    X(VideoNotice, "Ro3.Menu::StateVideoNotice", C)                                                        \
    X(Credits, "Ro3.Menu::StateCredits", C)                                                                \
    X(Help, "Ro3.Menu::StateHelp", C)                                                                      \
    X(Options, "Ro3.Menu::StateOptions", C)                                                                \
    X(OptionsSound, "Ro3.Menu::StateOptionsSound", C)                                                      \
    X(OptionsControl, "Ro3.Menu::StateOptionsControl", C)                                                  \
    X(OptionsPlayer, "Ro3.Menu::StateOptionsPlayer", C)                                                    \
    X(OptionsGame, "Ro3.Menu::StateOptionsGame", C)                                                        \
    X(Play, "Ro3.Menu::StatePlay", C)                                                                      \
    X(GoOnline, "Ro3.Menu::StateGoOnline", C)                                                              \
    X(StartQualifying, "Ro3.Menu::StateStartQualifying", C)                                                \
    X(StartTournament, "Ro3.Menu::StateStartTournament", C)                                                \
    X(StartVideo, "Ro3.Menu::StateStartVideo", C)                                                          \
    X(StartPt, "Ro3.Menu::StateStartPt", C)                                                                \
    X(TrackSelection, "Ro3.Menu::StateTrackSelection", C)                                                  \
    X(PtSelection, "Ro3.Menu::StatePtSelection", C)                                                        \
    X(GetPt, "Ro3.Menu::StateGetPt", P)                                                                    \
    X(Tournament, "Ro3::Menu.StateTournament", C)                                                          \
    X(SelectQuickTournament, "Ro3::Menu.StateSelectQuickTournament", C)                                    \
    X(GetRanking, "Ro3.Menu::StateGetRanking", P)                                                          \
    X(Ranking, "Ro3.Menu::StateRanking", C)                                                                \
    X(GetPlayerStats, "Ro3.Menu::StateGetPlayerStats", P)                                                  \
    X(PlayerStats, "Ro3.Menu::StatePlayerStats", P)                                                        \
    X(GetReplayData, "Ro3.Menu::StateGetReplayData", P)                                                    \
    X(Achievements, "Ro3.Menu::StateAchievements", C)                                                      \
    X(GetAchievements, "Ro3.Menu::StateGetAchievements", P)                                                \
    X(GetAchievementConfig, "Ro3.Menu::StateGetAchievementConfig", P)                                      \
    X(Registration, "Ro3.Menu::StateRegistration", C)                                                      \
    X(RegistrationSend, "Ro3.Menu::StateRegistrationSend", P)                                              \
    X(GetRegisterData, "Ro3.Menu::StateGetRegisterData", C)                                                \
    X(CheckXmppUsername, "Ro3.Menu::StateCheckXmppUsername", P)                                            \
    X(RegXmppUsername, "Ro3.Menu::StateRegXmppUsername", P)                                                \
    X(Updater, "Ro3.Menu::StateUpdater", C)                                                                \
    X(Agb, "Ro3.Menu::StateAgb", C)                                                                        \
    X(Signup, "Ro3.Menu::StateSignup", C)                                                                  \
    X(Login, "Ro3.Menu::StateLogin", C)                                                                    \
    X(EditLogin, "Ro3.Menu::StateEditLogin", C)                                                            \
    X(LoginSend, "Ro3.Menu::StateLoginSend", C)                                                            \
    X(LogoutSend, "Ro3::Menu.StateLogoutSend", C)                                                          \
    X(OmraSend, "Ro3.Menu::StateOmraSend", P)                                                              \
    X(Nickname, "Ro3.Menu::StateNickname", C)                                                              \
    X(BadConnection, "Ro3::Menu.StateBadConnection", C)                                                    \
    X(Exit, "Ro3.Menu::StateExit", C)                                                                      \
    X(Url, "Ro3.Menu::StateUrl", P)                                                                        \
    X(Ask, "Ro3.Menu::StateAsk", P)                                                                        \
    X(CreateFriendMatch, "Ro3.Menu::StateCreateFriendMatch", C)                                            \
    X(AcquireFriendMatch, "Ro3.Menu::StateAcquireFriendMatch", P)                                          \
    X(UnAcquireFriendMatch, "Ro3.Menu::StateUnAcquireFriendMatch", P)                                      \
    X(AddPlayerInvitation, "Ro3.Menu::StateAddPlayerInvitation", P)                                        \
    X(RemovePlayerInvitation, "Ro3.Menu::StateRemovePlayerInvitation", P)                                  \
    X(FriendMatchStart, "Ro3.Menu::StateFriendMatchStart", P)                                              \
    X(SetProperty, "Ro3.StateSetProperty", C)                                                              \
    X(GetProperty, "Ro3.StateGetProperty", N)                                                              \
    X(Acquire, "Ro3.StateAcquire", P)                                                                      \
    X(UnAcquire, "Ro3.StateUnAcquire", C)

class MenuModeBase : public Mode, public MenuNavigation, public MenuModeAccess {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kStateCount = 57;

    MenuModeBase();
    ~MenuModeBase() override;

    // The Mode part, then every state its factory makes, registered in accessor order.
    void Initialize() override;
    // The Mode part, then the friend-match poll (pushes reach a waiting player
    // only on an answer).
    void Update(double frameTime) override;
    // The background, the mode's dialogs, then the states from the bottom up.
    void Draw() override;
    // An unhandled bad-connection report empties the stack onto the
    // bad-connection page.
    bool HandleEvent(Event* event) override;
    // A state lower on the stack is unwound to (and re-activated) instead of
    // replacing the top.
    void ChangeState(StateMachineState* state) override;
    // Banners, music and the auto-login rule; the main menu unless an initial
    // state is given (the menu opened again onto a chosen page).
    void OnActivation(StateMachineState* initialState) override;
    // Banners and music stop; every dialog and state goes.
    void OnDeactivation() override;
    // A help state's help box, the first time it is entered.
    void OnStateEntered(StateMachineState* state) override;

    virtual void LoadBackgroundImage();
    void LoadBackground() override { LoadBackgroundImage(); }
    virtual void ReleaseBackground();
    // Shuts the protocol down, empties the stack, then the bad-connection page.
    virtual void ResetToBadConnection(int32_t code);
    virtual bool IsVideoRaceType() { return GetRaceType() == 5; }
    virtual bool IsRaceType3Or4();
    virtual bool IsPrivateTournamentContext();
    // The active profile's selected race type (0 training, 2 qualifying, 3 and
    // 4 tournament, 5 video, 7 TV client, 8 private tournament); -1 without one.
    virtual int32_t GetRaceType();
    virtual void SetRaceType(int32_t raceType);
    virtual bool IsActivationSuppressed() { return false; }
    // The application's common mode, which shows the help boxes; null without one.
    virtual CommonModeAccess* GetCommonMode();
    virtual void ShowAdBanners();
    virtual void HideAdBanners();
    virtual void HideTopBanner();
    virtual void HideBottomBanner();

    // The private-tournament main menu in that context, else the main menu.
    void GoToMain() override;

    // Go-to operations, factories and accessors of every state. A factory
    // gives null for a state this build has no screen for; an accessor gives
    // the registered state of the engine type or null.
#define RO3_MENU_DECLARE_GOTO_C(Name) virtual void GoTo##Name();
#define RO3_MENU_DECLARE_GOTO_P(Name) virtual void GoTo##Name();
#define RO3_MENU_DECLARE_GOTO_N(Name)
#define RO3_MENU_DECLARE_GOTO_M(Name)
#define RO3_MENU_DECLARE(Name, TypeName, Kind)                                                             \
    RO3_MENU_DECLARE_GOTO_##Kind(Name) virtual ModeState* Get##Name();                                     \
    virtual StateMachineState* Create##Name();
    RO3_MENU_STATES(RO3_MENU_DECLARE)
#undef RO3_MENU_DECLARE
#undef RO3_MENU_DECLARE_GOTO_C
#undef RO3_MENU_DECLARE_GOTO_P
#undef RO3_MENU_DECLARE_GOTO_N
#undef RO3_MENU_DECLARE_GOTO_M

    // The set-property state's next state and property list, changed to.
    struct Property {
        String name;
        String value;
    };
    virtual void GoToSetProperty(StateMachineState* next, const std::vector<Property>& properties);

    // Pushes the set-property state with the properties under its default
    // transfer key; it pops itself when done. False without the state.
    virtual bool PushSetProperty(StateMachineState* next, const std::vector<Property>& properties);
    // The sign-up page with its next state and dialog id (empty: "signup").
    virtual void SetSignupStates(StateMachineState* next, const String& dialogId);
    virtual void GoToSignup(StateMachineState* next, const String& dialogId);
    // The terms page with the state its "back" leads to (a sign-up page: "next" registers).
    virtual void GoToAgb(StateMachineState* next);
    // The step that brings a player online before the next state; "back" of
    // a login form or sign-up page leads to the back state.
    virtual void GoToGoOnline(StateMachineState* next, StateMachineState* back, bool allowAutoLogin,
                              const String& signupText);

    // The login road. GoToLogin keeps the form's stored states unless both are given.
    virtual void GoToLogin(StateMachineState* next, StateMachineState* back);
    virtual void GoToLoginSend(StateMachineState* next, StateMachineState* cancel, bool removeProfileOnCancel);
    virtual void GoToLogoutSend(StateMachineState* next, StateMachineState* cancel);
    virtual void GoToBadConnection(bool disconnected, StateMachineState* next);
    virtual void GoToNickname(StateMachineState* next, StateMachineState* cancel, bool removeProfileOnCancel);
    // Pushes the chat user-name check for the nickname.
    virtual void GoToCheckXmppUsername(const std::wstring& nick);
    // Pushes the chat registration of the new account.
    virtual void GoToRegXmppUsername(const std::wstring& nick, const std::wstring& password, const std::wstring& email,
                                     bool male, bool flag, const std::wstring& language);
    // The page that confirms opening the link (pushed); an empty text shows "message_exiturl".
    virtual void GoToUrl(const std::wstring& link, const std::wstring& text);
    // The yes/no question (pushed); an empty dialog id opens "questionoption".
    virtual void GoToAsk(const String& questionId, const String& messageKey, const String& dialogId);
    // The notice before the video section, with the states it leads to.
    virtual void GoToVideoNotice(StateMachineState* next, StateMachineState* back);
    // The fetch of the nickname's achievements (pushed).
    virtual void GoToGetAchievements(const std::wstring& nickname);
    // The achievements page; a finished fetch hands its three lists to the
    // application's achievement manager first.
    virtual void GoToAchievements(StateMachineState* fetch);
    // The account form for a change of the login data, with its back state.
    virtual void GoToEditLogin(StateMachineState* back);
    virtual ModeState* GetAccountState(StateMachineState* back);
    // The ranking and player-statistics road (menu/ranking/).
    virtual void GoToRanking(int32_t tournamentId);
    virtual void GoToGetRanking(int32_t maxQuantity, int32_t tournamentId, bool global, const std::wstring& nick);
    virtual void GoToGetPlayerStats(int32_t tournamentId, const std::wstring& nick,
                                    const std::vector<PlayerStatsRequest>& requests);
    virtual void GoToPlayerStats(int32_t tournamentId, const std::wstring& nick);
    virtual void GoToGetReplayData(int32_t matchId);
    // The friend-match requests (menu/friends/), pushed with their values.
    virtual void GoToAcquireFriendMatch(int32_t raceMode, const std::wstring& inviterAddress, int32_t inventoryItemId,
                                        int32_t trackId, const std::vector<std::wstring>& nicknames,
                                        const std::vector<std::wstring>& addresses);
    virtual void GoToAddPlayerInvitation(const std::wstring& nickname, const std::wstring& address);
    virtual void GoToRemovePlayerInvitation(const std::wstring& nickname);
    // The tournaments the server last reported started, in its order.
    virtual const std::vector<Ptr<StartedTournament>>& GetMatchTable() const;
    virtual void SetStartedTournaments(const std::vector<Ptr<StartedTournament>>& tournaments);
    // The started tournament of that id, or null.
    virtual Ptr<StartedTournament> FindStartedTournament(int32_t id) const;
    // The application hands the menu the tournament and account pushes before
    // any mode sees them, so that a page reading the table finds it current.
    void ShowAccountBalance(Event* event) override;
    void ShowTournamentInfo(Event* event) override;
    void ShowMatchMakingInfo(Event* event) override;
    // The bad-connection page without a next state; a code other than 0
    // counts as a lost connection.
    void GoToBadConnection(int32_t errorCode, int32_t detail) override;
    // The event's tournaments replace the table; a tournament that stays
    // keeps its match-making figures.
    virtual void UpdateTournaments(const PushEventTournamentInfo& event);
    // Every tournament gets the global figures, those the event names their own.
    virtual void UpdateMatchMakingInfo(const PushEventMatchMakingInfo& event);
    // The tournament table by id.
    const std::map<int32_t, Ptr<TournamentInfo>>& GetTournaments() const { return mTournaments; }
    virtual Ptr<TournamentInfo> FindTournament(int32_t id) const;
    // Whether FindTournamentBy finds one: the application's question for the
    // configuration's track list.
    bool FindTournament(int32_t trackId, int32_t kind) override;
    // The first tournament (by id) of that track and class, or null.
    virtual Ptr<TournamentInfo> FindTournamentBy(int32_t trackId, int32_t tournamentClass) const;
    // The tournament of the active profile's selected track and class.
    virtual Ptr<TournamentInfo> FindSelectedTournament() const;
    // The player's account and rank as the last login gave them.
    virtual void SetAccountInfo(AccountInfo* info);
    virtual Ptr<AccountInfo> GetAccountInfo() const;
    virtual void SetRankInfo(RankInfo* info);
    virtual Ptr<RankInfo> GetRankInfo() const;

    ScreenImage* GetBackground() const { return mBackground.get(); }
    GuiDialog* GetTopBanner() const { return mTopBanner; }
    GuiDialog* GetBottomBanner() const { return mBottomBanner; }

protected:
    // Changes to or pushes the state; a missing one is logged and nothing happens.
    void ChangeToState(ModeState* state, const char* name);
    void PushToState(ModeState* state, const char* name);
    // The registered state of the type name, or null when the type or state is missing.
    ModeState* FindState(const char* typeName);

private:
    std::unique_ptr<ScreenImage> mBackground;
    Ptr<AccountInfo> mAccountInfo;
    Ptr<RankInfo> mRankInfo;
    std::vector<Ptr<StartedTournament>> mStartedTournaments;
    std::map<int32_t, Ptr<TournamentInfo>> mTournaments;
    GuiDialog* mTopBanner;
    GuiDialog* mBottomBanner;
    Menu::FriendMatchPoll mFriendMatchPoll;
};

} // namespace Ro3
