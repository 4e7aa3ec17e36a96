#pragma once
// The game's application: the one Application the `game` program creates
// (through its exported "createApplication"). It fills the framework's start-up
// steps with the game's choices: the "VIDEO" module, the first player, the two
// server sessions with their server and proxy, the exit link, the GUI
// resource, the graphic options, the edition's avatar, ski and helmet
// definitions and the first mode; it replaces the text tokens of the string
// table by the player's keys, nickname and track texts.
//
// The game makes its own loading, menu and common modes. Each race starter
// replaces the race mode that runs by a fresh one, starts it and hands it to
// the loading mode, which loads it behind the loading screen and opens it;
// OpenMenu is the way back. Modes that later parts of the game bring (the TV,
// benchmark and cash modes) do not exist in this build yet: where the first
// mode needs one, the game logs which one is missing and ends the run with
// kExitNoInitialMode instead of idling without a mode.
#include "app/application/Application.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

class SkierNodes;

class GameAchievementHost;

class GameAppConfig;
class GhostRankInfo;
class HTTPConnection;
class Object;
class GameInputScript;
class GameSplashAds;
class PrivateTournamentInfo;
class Profile;
class ProfileConfig;
class RaceLiveMode;

class Game : public Application {
public:
    // The process's exit code when the run ended because the first mode had
    // nothing to open yet (main returns it in place of the run's 0).
    static constexpr int32_t kExitNoInitialMode = 3;
    // The physics version written into every race record.
    static constexpr int32_t kPhysicsVersion = 2;

    // One server of the test-server table.
    struct Server {
        const char* host;
        int32_t port;
        const char* path;
    };
    // The server for the option "testserver"; false for an index outside 0-3.
    static bool FindServer(int32_t index, Server& server);
    // The developer's "-timescale" value: a number from 0.01 to 64, nothing after it.
    static bool ParseTimeScale(const String& text, double& scale);

    Game();
    ~Game() override;

    bool PreStartup(FileIO* fileAccess, CommandLineOptions* options) override;
    bool Startup(CommandLineOptions* options) override;
    bool PostStartup(CommandLineOptions* options) override;
    Mode* CreateLoadingMode() override;
    Mode* CreateMenuMode() override;
    Mode* CreateCommonMode() override;
    Mode* CreateXmppMode() override;
    ProtocolAccess* CreateProtocol() override;
    // The game's GUI system (`GameGuiSystem`).
    GuiSystemAccess* CreateGuiSystem() override;
    // A `GameGuiStack` on the platform system's GUI system, named after the
    // owner's type, or "null" without an owner; the caller owns it.
    virtual GuiStackAccess* CreateNullGuiStack(RttiObject* owner);
    void OnShutdown() override;
    void CloseSplash() override;
    void OpenInitialMode() override;
    bool HandleEvent(Event* event) override;
    // The framework's frame, then the steps of the input script that are due.
    void Update(double frameTime) override;
    AppConfig* CreateAppConfig(TiXmlDocument* document) override;
    ProfileConfigAccess* CreateProfileConfig() override;
    void ReplaceTokensWide(std::wstring& text) override;
    // The game's achievement manager; Startup gives it the game as its host
    // (the race's credit, the common mode's popups and send state, the
    // strings, the edition and the active player's profile).
    AchievementManagerAccess* CreateAchievementManager() override;
    // The validation run: the game's validation mode over the game's race mode.
    Mode* CreateRaceMode() override;
    Mode* CreateValidationMode(Mode* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId,
                               bool armed) override;

    // The online race mode the starters make, initialised (the caller owns it).
    virtual RaceLiveMode* CreateRaceLiveMode();
    // A training race; an open race mode is reused: it only gets the new
    // track and weather and goes back to its start menu.
    virtual void StartTrainingRace(int32_t trackId, int32_t weatherId);
    virtual void StartQualifyingRace(int32_t trackId, int32_t weatherId);
    virtual void StartVideoRace(int32_t trackId, int32_t weatherId, int32_t startValue);
    using Application::StartTournamentRace;
    void StartTournamentRace(int32_t trackId, int32_t weatherId, int32_t startValue) override;
    // Race kind 1 with the match id as its start value, which the race's
    // server game, run and ranking go by.
    void StartFriendMatchRace(int32_t trackId, int32_t weatherId, int32_t matchId) override;
    // A video race (kind 5, which shows the runs of every tournament class)
    // of the tournament on the track in the run's weather that first shows
    // the run as a replay; false when the run does not read or the race
    // cannot be made.
    virtual bool StartMatchReplay(int32_t trackId, int32_t tournamentId, const String& run);
    // Ends the race (the race-mode object goes after the menu opened), empties
    // the properties "track" and "weather" and resets the race counters.
    void OpenMenu(StateMachineState* initialState) override;
    // Opens the menu after the frame that runs: a mode that asks for the menu
    // from its own event or update is destroyed by OpenMenu.
    void RequestMenu() override { mMenuRequested = true; }
    bool IsMenuRequested() const { return mMenuRequested; }

    // A private tournament's race (kind 8, start value the tournament id) on
    // the record's track and weather (its first two numbers), with its
    // options; nothing when that tournament's race is already open.
    virtual void StartRaceKind8(int32_t tournamentId, const PrivateTournamentInfo& record);
    // A group race from the chat is a race of that kind under the group race's id.
    void StartGroupRace(int32_t groupRaceId, const PrivateTournamentInfo& record) override
    {
        StartRaceKind8(groupRaceId, record);
    }
    // The TV client's replay race and the benchmark run replace the race mode
    // like the others; their modes come from these factories, which give
    // null while this build has no such mode: the starter then logs it and
    // leaves no race (the menu stays as it was).
    virtual Mode* CreateRaceTvMode();
    virtual Mode* CreateBenchmarkMode(int32_t fps, int32_t trackId, int32_t weatherId);
    virtual void StartBenchmark(int32_t fps, int32_t trackId, int32_t weatherId);
    virtual void StartTvRace(int32_t trackId, int32_t weatherId);
    // The cash race and the cash validation (GameCashStarters.cpp): a fresh
    // cash mode started on the cash track, handed to the loading mode; a
    // mode that cannot start ends the run with kExitNoInitialMode.
    virtual Mode* CreateCashMode();
    virtual Mode* CreateCashValidationMode();
    virtual void StartCashRace();
    // Opens the cash mode in place of the race mode, the menu closed; false
    // (nothing opened) when its track could not be set up.
    virtual bool OpenCashMode();
    virtual void StartCashValidation();
    // The session of the cash games: the game session's server with the cash
    // path, posted to by the cash modes' protocol.
    void AddCashSession();
    // The ski settings of a private tournament's option text: three whole
    // numbers split at 'x' (repeated separators count once, double quotes
    // group), none negative and their sum at most 100; false for any other text.
    static bool ParseSkiSettingsOption(const String& text, int32_t& carve, int32_t& grip, int32_t& speed);

    // Fills the graphic-option fields from the system configuration.
    void ReadGraphicOptions();
    // Writes them back (and "shaders" when asked) and saves the configuration.
    void ApplyGraphicOptions(bool withShaders, int32_t shaders);
    // Alternates the connection attempt and gives the protocol its endpoint again.
    void SwitchCashEndpoint();
    int32_t GetPhysicsVersion() const { return kPhysicsVersion; }

    // Appends the ghost rank records of a text of fields in groups of five
    // (rank, name, time, value, object name), split at ',' with '"' grouping.
    static void ParseGhostRankList(std::vector<Ptr<GhostRankInfo>>& list, const std::wstring& text);

    // The game's profile store (null before PreStartup made it).
    ProfileConfig* GetGameProfileConfig() const;
    GameAppConfig* GetGameAppConfig() const;

    // Why the run ended without a first mode (0 when it did not); the program
    // returns it, since the run loop itself ends with 0 on any quit.
    static int32_t GetExitCode();
    static void ResetExitCode();

    bool AreGraphicOptionsRead() const { return mGraphicOptionsRead; }
    int32_t GetViewDistance() const { return mViewDistance; }
    int32_t GetShadow() const { return mShadow; }
    int32_t GetScenery() const { return mScenery; }
    int32_t GetParticles() const { return mParticles; }
    bool UsesLockableGeometry() const { return mUseLockableGeometry; }
    // Whether ghosts are drawn: a graphics setting of the run that is never stored.
    bool ShowsGhosts() const { return mShowGhosts; }
    // The run's graphics settings at once, as the benchmark's levels give them;
    // ApplyGraphicOptions stores the ones that are options.
    void SetGraphicSettings(int32_t viewDistance, bool ghosts, int32_t shadow, int32_t scenery, int32_t particles,
                            bool lockableGeometry);
    int32_t GetDressCount() const { return mDressCount; }
    int32_t GetDefaultDress() const { return mDefaultDress; }
    int32_t GetSkiDesignCount() const { return mSkiDesignCount; }
    int32_t GetSkiDefinitionCount() const { return mSkiDefinitionCount; }
    int32_t GetHelmetDesignCount() const { return mHelmetDesignCount; }
    int32_t GetHelmetDefinitionCount() const { return mHelmetDefinitionCount; }
    const std::vector<std::pair<int32_t, int32_t>>& GetSkiDefinitions() const { return mSkiDefinitions; }
    const std::vector<std::pair<int32_t, int32_t>>& GetHelmetDefinitions() const { return mHelmetDefinitions; }
    // The skier's nodes and colours of the edition's avatar, installed for
    // the layers below; null until the avatar definitions were read.
    SkierNodes* GetSkierNodes() const { return mSkierNodes.get(); }
    int32_t GetConnectionAttempt() const { return mConnectionAttempt; }
    const std::wstring& GetSponsorCode() const { return mSponsorCode; }
    // The two server connections Startup made (null before).
    HTTPConnection* GetConnection(int32_t index) const;
    // The race mode a race starter made (the game owns it); null while none runs.
    Mode* GetCurrentRaceMode() const { return mCurrentRaceMode; }
    // Hands the game a race mode to own (the one held is not destroyed).
    void SetCurrentRaceMode(Mode* mode) { mCurrentRaceMode = mode; }

protected:
    // Ends the run because the first mode had nothing to open (logged with the reason).
    void EndWithoutMode(const char* what);
    // Closes and destroys the race mode that runs, makes a new one, starts it
    // (a failed start destroys it again and leaves none), closes the menu and
    // hands the new mode to the loading mode.
    // The new mode, or null when the start failed.
    RaceLiveMode* ReplaceRaceMode(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue,
                                  const PrivateTournamentInfo* record = nullptr);
    // Steps 5 to 7 of every starter: the mode becomes the current race, the
    // menu closes and the loading mode loads it.
    void HandOverRaceMode(Mode* mode);
    // Closes (when open) and destroys the race mode; none runs afterwards.
    void DestroyRaceMode();
    // Activates the player the store names; when it names none, the first
    // player (a new "Player1" when there is none) is activated instead, logged
    // and saved, so that a damaged or hand-edited file never stops the start.
    bool ActivateProfile();
    // The content's splash pictures as the splash mode's GUI ads, when the
    // edition configures a splash and nothing else serves GUI ads.
    void InstallSplashPictures();
    void RemoveSplashPictures();

private:
    bool ReadAvatarDefinitions();

    bool mGraphicOptionsRead;
    int32_t mViewDistance;
    int32_t mShadow;
    int32_t mScenery;
    int32_t mParticles;
    bool mUseLockableGeometry;
    bool mShowGhosts;
    int32_t mDressCount;
    int32_t mDefaultDress;
    int32_t mSkiDesignCount;
    int32_t mSkiDefinitionCount;
    int32_t mHelmetDesignCount;
    int32_t mHelmetDefinitionCount;
    std::vector<std::pair<int32_t, int32_t>> mSkiDefinitions;
    std::vector<std::pair<int32_t, int32_t>> mHelmetDefinitions;
    std::unique_ptr<SkierNodes> mSkierNodes;
    int32_t mConnectionAttempt;
    std::wstring mSponsorCode;
    HTTPConnection* mConnections[2];
    Mode* mCurrentRaceMode;
    bool mMenuRequested = false;
    // The option "-inputscript": input played into the run (null without it).
    std::unique_ptr<GameInputScript> mInputScript;
    std::unique_ptr<GameSplashAds> mSplashAds;
    // The achievement manager's way to the game (installed by Startup).
    std::unique_ptr<GameAchievementHost> mAchievementHost;
};

} // namespace Ro3
