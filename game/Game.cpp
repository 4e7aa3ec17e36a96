/*
 * Carries the ski game from program start to the first open mode and through its frames until
 * shutdown. Startup prepares the first player, the two server connections and the sessions that
 * own them; PostStartup then activates the profile, reads graphics and avatar data and opens the
 * splash, or hands on to the initial mode. OpenInitialMode turns the configured mode number into a
 * race, benchmark or menu, and EndWithoutMode stops the program with an exit code when several of
 * those cannot open. The graphics settings live in members between ReadGraphicOptions and
 * ApplyGraphicOptions, so the read must come before the write at shutdown.
 */
#include "game/Game.h"

#include "app/config/SystemConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "chat/gui/XmppMode.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "game/GameAchievementHost.h"
#include "game/GameInputScript.h"
#include "game/GameProfileConfig.h"
#include "game/GameSplashAds.h"
#include "game/GameTypes.h"
#include "game/LoadingMode.h"
#include "game/MenuMode.h"
#include "modestates/CommonMode.h"
#include "gui/system/GuiResource.h"
#include "gui/system/GuiSystem.h"
#include "net/app/ApplicationSession.h"
#include "net/http/HTTPConnection.h"
#include "net/mux/MuxServices.h"
#include "net/mux/QelProtocol.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProxySettings.h"
#include "net/protocol/Session.h"
#include "net/records/GhostRankInfo.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/store/Profile.h"
#include "race/capture/WmvCapture.h"
#include "race/resources/SkierNodes.h"
#include "race/resources/SkierResource.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

namespace Ro3 {

namespace {

// The game servers by the option "testserver". The production and test hosts
// are names of our own; the development server stands in the local network.
const Game::Server kServers[] = {
    {"game.ro3ski.example.net", 80, "/qv11/server"},
    {"test.ro3ski.example.net", 8000, "/qv11/server"},
    {"192.168.1.20", 8000, "/qv11/server"},
    {"192.168.1.20", 8000, "/tv/server"},
};

// The protocol's second endpoint (the cash games' service).
const char* const kSecondEndpointHost = "cash.ro3ski.example.net";
constexpr int32_t kSecondEndpointPort = 80;
constexpr int32_t kSecondEndpointValue = 199;

// The demo content's track.
constexpr int32_t kDefaultRaceTrack = 1;
constexpr int32_t kDefaultWeather = 3;

// Kept outside the Game object so that the static GetExitCode can still be asked after the game is
// destroyed. It stays 0 unless EndWithoutMode sets it.
std::atomic<int32_t> gExitCode{0};

StringTable* Strings()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetStringTable() : nullptr;
}

// Returns the option's number, or the fallback when there is no system, no option set or no such
// option. The given flag tells an absent option from one whose value happens to equal the
// fallback, which matters where 0 may have been typed on purpose.
int32_t OptionInt(const char* name, int32_t fallback, bool* given = nullptr)
{
    System* system = GetSystem();
    CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr;
    int32_t value = fallback;
    const bool found = options != nullptr && options->GetInt(name, value) != 0;
    if (given != nullptr)
        *given = found;
    return found ? value : fallback;
}

// These names only serve log lines; a mode number without a case here is reported as "unknown" and
// has no other effect.
const char* InitialModeName(int32_t mode)
{
    switch (mode) {
    case Application::INITIAL_SPLASH: return "splashmode";
    case Application::INITIAL_RACE: return "racemode";
    case Application::INITIAL_MENU: return "menumode";
    case Application::INITIAL_VALIDATION: return "validationmode";
    case Application::INITIAL_BENCHMARK: return "benchmarkmode";
    case Application::INITIAL_CASH: return "cashmode";
    case Application::INITIAL_CASH_VALIDATION: return "cashvalidationmode";
    case Application::INITIAL_TV: return "tvmode";
    case Application::INITIAL_PRIVATE_TOURNAMENT: return "privatetournament";
    case Application::INITIAL_ECO_TEST: return "ecotestmode";
    case Application::INITIAL_CONVERSION: return "conversionmode";
    default: return "unknown";
    }
}

// "host:port" with a port of 1 to 65535.
bool ParseLocalServer(const String& text, String& host, int32_t& port)
{
    const std::string value(text.GetText(), static_cast<size_t>(text.GetLength()));
    // The last colon divides host and port, so "a:b:80" gives the host "a:b" and port 80.
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= value.size() || colon + 6 < value.size())
        return false;
    // Both outputs may already be changed when the function returns false, for instance with port
    // 70000, so a caller may use them only after true.
    port = 0;
    for (size_t i = colon + 1; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return false;
        port = port * 10 + (value[i] - '0');
    }
    host = String(value.substr(0, colon).c_str());
    return port >= 1 && port <= 65535;
}

} // namespace

// Accepts a text only if it is one number from 0.01 to 64 from end to end; on false the caller's
// scale is left as it was.
bool Game::ParseTimeScale(const String& text, double& scale)
{
    const std::string value(text.GetText(), static_cast<size_t>(text.GetLength()));
    if (value.empty())
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "4x" leaves end before the x and is
    // refused. The range test is written as a negation because NaN fails both comparisons and is
    // thereby refused as well.
    if (end != value.c_str() + value.size() || !(parsed >= 0.01 && parsed <= 64.0))
        return false;
    scale = parsed;
    return true;
}

// Copies the table entry for the index; outside 0 to 3 it returns false and leaves the caller's
// server untouched.
bool Game::FindServer(int32_t index, Server& server)
{
    if (index < 0 || index >= static_cast<int32_t>(sizeof(kServers) / sizeof(kServers[0])))
        return false;
    server = kServers[index];
    return true;
}

// The -1 values mark graphics settings that have not been read. mGraphicOptionsRead stays false
// until ReadGraphicOptions has replaced them, which keeps OnShutdown from storing them as the
// user's options.
Game::Game()
    : mGraphicOptionsRead(false), mViewDistance(-1), mShadow(-1), mScenery(-1), mParticles(-1),
      mUseLockableGeometry(true), mShowGhosts(true), mDressCount(0), mDefaultDress(-1), mSkiDesignCount(0), mSkiDefinitionCount(0),
      mHelmetDesignCount(1), mHelmetDefinitionCount(0), mConnectionAttempt(0), mConnections{nullptr, nullptr},
      mCurrentRaceMode(nullptr)
{
}

Game::~Game()
{
    // The manager outlives this object (the framework deletes it): it must
    // not reach the game any more.
    if (auto* achievements = dynamic_cast<AchievementManager*>(GetAchievementManager()))
        achievements->SetHost(nullptr);
    // The open modes are closed before the race mode is destroyed, so that none is still open when
    // its object goes.
    CloseAllModes();
    DestroyRaceMode();
    mSkiDefinitions.clear();
    mHelmetDefinitions.clear();
}

int32_t Game::GetExitCode() { return gExitCode.load(); }

void Game::ResetExitCode() { gExitCode = 0; }

// The cast gives null when there is no store or it is of another type, so callers test the result
// before use.
ProfileConfig* Game::GetGameProfileConfig() const { return dynamic_cast<ProfileConfig*>(GetProfileConfig()); }

GameAppConfig* Game::GetGameAppConfig() const { return dynamic_cast<GameAppConfig*>(GetAppConfig()); }

// Gives null for an index other than 0 or 1, and also before Startup has created the connections.
// The sessions own the returned object, so the caller must not delete it.
HTTPConnection* Game::GetConnection(int32_t index) const
{
    return index >= 0 && index < 2 ? mConnections[index] : nullptr;
}

bool Game::PreStartup(FileIO* fileAccess, CommandLineOptions* options)
{
    if (!Application::PreStartup(fileAccess, options))
        return false;
    // The first "module" option that is exactly "VIDEO" switches the video mode on.
    String module;
    // "module" may be given several times. GetString returns a position that is passed back in to
    // find the next occurrence, and a result of 0 or less ends the search.
    for (int32_t position = options->GetString("module", module); position > 0;
         position = options->GetString("module", module, position)) {
        if (module == String("VIDEO")) {
            GetProperties()->SetString("videomodus", module);
            LogInfo("Game::PreStartup() module VIDEO: video mode on");
            break;
        }
    }
    return true;
}

bool Game::Startup(CommandLineOptions* options)
{
    Application::Startup(options);
    // Without its GUI document the game has no menu, loading hint or message
    // box to show: it ends with a message naming the file instead of leaving
    // the player before a bare background.
    if (IsGuiFileMissing()) {
        if (System* system = GetSystem())
            system->Shutdown(-1, "The game could not load '%s': the file is missing or damaged. Please install the "
                                 "game again.", GetGuiFileName().GetText());
        return false;
    }
    // Without its host the manager drops every achievement the race earns.
    if (auto* achievements = dynamic_cast<AchievementManager*>(GetAchievementManager())) {
        mAchievementHost = std::make_unique<GameAchievementHost>(this);
        achievements->SetHost(mAchievementHost.get());
    }

    if (ProfileConfig* profiles = GetGameProfileConfig()) {
        profiles->GetActiveProfileId();
        // An empty store gets one player. The name is the translated "dialog_player" text plus
        // "1"; where the table has no such text or it cannot be written in ASCII, the result is
        // "Player1".
        if (profiles->GetProfileCount() == 0) {
            String name("Player");
            std::wstring translated;
            String ascii;
            StringTable* table = Strings();
            if (table != nullptr && table->GetString(translated, "dialog_player") &&
                WideToAsciiString(ascii, translated))
                name = ascii;
            name += "1";
            profiles->SetActiveProfileId(name);
            profiles->AddProfile(name);
            LogInfo("Game::Startup() first player '%s' created", name.GetText());
            // Kept at once, so that a run that ends early does not make the
            // first player again at the next start.
            if (!profiles->Save())
                LogError("Game::Startup() could not save the profile store");
        }
    }

    // Plain pointers, because ownership passes to the Session objects made further down. Server
    // and proxy are set on both connections before that handover.
    mConnections[0] = new HTTPConnection(false, false);
    mConnections[1] = new HTTPConnection(true, false);
    const int32_t index = GetTestServerIndex();
    Server server{};
    if (FindServer(index, server)) {
        for (HTTPConnection* connection : mConnections)
            connection->SetServer(server.host, server.port, server.path);
    } else {
        LogError("Game::Startup() test server (%d) undefined", index);
    }
    // A developer may point both sessions at a local game server
    // ("-developer 1 -gameserver 127.0.0.1:PORT", tools/gameserver.py); never by default.
    String localServer;
    if (IsDeveloperMode() && options != nullptr && options->GetString("gameserver", localServer) > 0) {
        String host;
        int32_t port = 0;
        if (ParseLocalServer(localServer, host, port)) {
            // Replaces the server chosen from the table. The path is that of the table's first
            // entry whatever test server index was given, and a text that does not parse leaves
            // the earlier choice in force.
            for (HTTPConnection* connection : mConnections)
                connection->SetServer(host, port, String(kServers[0].path));
            LogInfo("Game::Startup() game server %s:%d", host.GetText(), port);
        } else {
            LogError("Game::Startup() gameserver '%s' is not host:port", localServer.GetText());
        }
    }
    // A developer's test run may let race time pass faster than real time
    // ("-developer 1 -timescale 4"): the race takes more of its fixed steps
    // per frame, so the run itself is the same, only sooner over.
    String timeScale;
    if (IsDeveloperMode() && options != nullptr && options->GetString("timescale", timeScale) > 0) {
        double scale = 1.0;
        if (ParseTimeScale(timeScale, scale)) {
            SetTimeScale(scale);
            LogInfo("Game::Startup() time scale %g", scale);
        } else {
            LogError("Game::Startup() timescale '%s' is not a number from 0.01 to 64", timeScale.GetText());
        }
    }
    String proxyHost;
    int32_t proxyPort = 0;
    if (ReadProxySettings(proxyHost, proxyPort)) {
        for (HTTPConnection* connection : mConnections)
            connection->SetProxy(proxyHost, proxyPort);
    }

    mConnectionAttempt = 0;
    System* system = GetSystem();
    if (Protocol* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr)
        protocol->SetServer(kSecondEndpointHost, kSecondEndpointPort, kSecondEndpointValue);

    // The sessions own their connections; the application owns the sessions.
    for (HTTPConnection* connection : mConnections)
        AddSession(new ApplicationSession(new Session(connection)));
    AddCashSession();

    std::wstring exitLink;
    StringTable* table = Strings();
    // The exit address is set only if the string table holds a text that is not empty and converts
    // to ASCII; otherwise the system keeps what it had.
    if (system != nullptr && table != nullptr && table->GetString(exitLink, "exitlink_href") && !exitLink.empty()) {
        String link;
        if (WideToAsciiString(link, exitLink))
            system->SetExitUrl(link.GetText());
    }
    // This edition keeps the chat overlay hidden until the chat link is up.
    if (auto* chat = dynamic_cast<XmppMode*>(GetXmppMode()))
        if (GetProperties()->GetString("edition") == String("AT_ZEB_MAIN"))
            chat->SetHiddenStateFlag();
    return true;
}

bool Game::PostStartup(CommandLineOptions* options)
{
    if (!Application::PostStartup(options)) {
        LogError("Game::PostStartup() Application::PostStartup failed");
        return false;
    }
    // Replays the player records become Windows Media videos.
    WmvCapture::Install();
    // The resource manager keeps the GUI resource (it registers itself).
    auto* gui = new GuiResource();
    gui->AddEntry("gui/gui");
    gui->AddEntry("gui/logos");

    // Missing game types are only counted for the log; they do not stop the start.
    if (const int32_t missing = CountMissingGameTypes())
        LogInfo("Game::PostStartup() %d of %d game types not built yet", missing,
                static_cast<int32_t>(GetGameTypeRecords().size()));
    // The result is held back until the end: even if no profile could be activated, the options
    // are read and a mode is opened before false is returned. Unreadable avatar data, in contrast,
    // ends the function at once.
    const bool activated = ActivateProfile();
    ReadGraphicOptions();
    if (!ReadAvatarDefinitions())
        return false;
    String script;
    if (options != nullptr && options->GetString("inputscript", script) > 0) {
        // A script that does not load is dropped again, so Update can take a set pointer as proof
        // of a usable script.
        mInputScript = std::make_unique<GameInputScript>();
        if (!mInputScript->Load(script))
            mInputScript.reset();
    }

    if (GetLoadingMode() == nullptr) {
        // Only the loading mode loads the global resources and opens the first
        // mode (the splash hands over to it): without one, open it now.
        LogInfo("Game::PostStartup() no loading mode yet, opening the initial mode '%s' at once",
                InitialModeName(GetInitialMode()));
        OpenInitialMode();
    } else if (GetInitialMode() == INITIAL_SPLASH && GetSplashMode() != nullptr) {
        InstallSplashPictures();
        OpenMode(GetSplashMode(), nullptr);
    } else {
        CloseSplash();
    }
    return activated;
}

// Tries the stored active id first. If that fails, the first profile of the store takes its place,
// or a new "Player1" if the store has none to give. The replacement is saved, so the next start
// finds an active id that exists, and the result tells whether the second try worked.
bool Game::ActivateProfile()
{
    ProfileConfig* profiles = GetGameProfileConfig();
    if (profiles == nullptr) {
        LogError("Game::PostStartup() no profile store");
        return false;
    }
    const String wanted = profiles->GetActiveProfileId();
    if (profiles->SetActiveProfile(wanted))
        return true;
    String replacement("Player1");
    if (profiles->GetProfileCount() > 0 && profiles->GetProfile(0) != nullptr)
        replacement = profiles->GetProfile(0)->GetId();
    else
        profiles->AddProfile(replacement);
    profiles->SetActiveProfileId(replacement);
    const bool activated = profiles->SetActiveProfile(replacement);
    LogWarning("Game::PostStartup() active profile '%s' not found, activated '%s' instead", wanted.GetText(),
               replacement.GetText());
    if (!profiles->Save())
        LogError("Game::PostStartup() could not save the profile store");
    return activated;
}

// Reads the avatar counts, then the skis, then the helmets, and returns false at the first part
// that fails. SkierNodes is built last because it needs all three.
bool Game::ReadAvatarDefinitions()
{
    GameAppConfig* config = GetGameAppConfig();
    if (!ReadAvatarDefinition(config, mHelmetDesignCount, mDressCount, mDefaultDress, mSkiDesignCount)) {
        LogError("missing or incomplete <avatar> in <edition>");
        return false;
    }
    std::vector<MeshDesign> skis;
    if (!ReadSkiDefinitions(config, skis)) {
        LogError("missing or corrupt ski definitions in <avator>");
        return false;
    }
    // Cleared only after the new list was read successfully, so a failed read leaves the earlier
    // ski definitions and their count in place.
    mSkiDefinitions.clear();
    for (const MeshDesign& ski : skis)
        mSkiDefinitions.emplace_back(ski.mesh, ski.design);
    mSkiDefinitionCount = static_cast<int32_t>(mSkiDefinitions.size());
    std::vector<MeshDesign> helmets;
    if (!ReadHelmetDefinitions(config, helmets)) {
        LogError("missing or corrupt helmet definitions in <avator>");
        return false;
    }
    mHelmetDefinitions.clear();
    for (const MeshDesign& helmet : helmets)
        mHelmetDefinitions.emplace_back(helmet.mesh, helmet.design);
    mHelmetDefinitionCount = static_cast<int32_t>(mHelmetDefinitions.size());
    AvatarDefinitions definitions;
    definitions.dressCount = mDressCount;
    definitions.skis = skis;
    definitions.helmets = helmets;
    mSkierNodes = std::make_unique<SkierNodes>(definitions);
    // Install receives a plain pointer while mSkierNodes keeps the ownership, so the nodes must
    // stay alive as long as they are in use.
    SkierNodes::Install(mSkierNodes.get());
    LogInfo("Game::PostStartup() avatar: %d dresses, %d skis, %d helmets", mDressCount, mSkiDefinitionCount,
            mHelmetDefinitionCount);
    return true;
}

Mode* Game::CreateLoadingMode() { return new LoadingMode(); }

Mode* Game::CreateMenuMode() { return new MenuMode(); }

Mode* Game::CreateCommonMode() { return new CommonMode(); }

Mode* Game::CreateXmppMode() { return new XmppMode(); }

AchievementManagerAccess* Game::CreateAchievementManager() { return new AchievementManagerQV(); }

ProtocolAccess* Game::CreateProtocol()
{
    // A developer may run the game's commands over the multiplexed link to a
    // local peer ("-developer 1 -muxserver 127.0.0.1:PORT"); never by default.
    String muxServer;
    System* system = GetSystem();
    if (CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr)
        options->GetString("muxserver", muxServer);
    // A null result means that no multiplexed link is wanted or possible, and the ordinary game
    // protocol below is used.
    if (QelProtocol* mux = CreateDeveloperMuxProtocol(IsDeveloperMode(), muxServer))
        return mux;
    return new GameProtocol();
}

// Puts a picture provider in front of the GUI's present one for the time of the splash. It does
// nothing without a GUI system, without configured splash times, or once mSplashAds exists, so the
// pictures are installed at most once.
void Game::InstallSplashPictures()
{
    System* system = GetSystem();
    auto* gui = dynamic_cast<GuiSystem*>(system != nullptr ? system->GetGuiSystem() : nullptr);
    float fade = 0.0f;
    float stay = 0.0f;
    // Only an edition that configures a splash shows the content's pictures,
    // and only where the advertising layer has no splash banner of its own.
    if (gui == nullptr || mSplashAds || GetAppConfig() == nullptr || !GetAppConfig()->GetSplashTimes(fade, stay))
        return;
    GuiAdProvider* behind = gui->GetGuiAdProvider();
    if (behind != nullptr && behind->FindGuiAd(String("splash1")) != nullptr)
        return;
    // The former provider is handed to the new one, which keeps it so that RemoveSplashPictures
    // can put it back.
    mSplashAds = std::make_unique<GameSplashAds>(system->GetFileAccess(), behind);
    gui->SetGuiAdProvider(mSplashAds.get());
    LogInfo("Game: the splash shows the content's pictures");
}

void Game::RemoveSplashPictures()
{
    System* system = GetSystem();
    auto* gui = dynamic_cast<GuiSystem*>(system != nullptr ? system->GetGuiSystem() : nullptr);
    // Only takes the pictures away if they are still the front provider, so a provider set by
    // someone else in the meantime is not overwritten. After the first removal the comparison
    // fails, which makes the second call from OnShutdown harmless.
    if (gui != nullptr && mSplashAds && gui->GetGuiAdProvider() == mSplashAds.get())
        gui->SetGuiAdProvider(mSplashAds->GetProviderBehind());
}

void Game::CloseSplash()
{
    // The pictures stand in front of the ad manager for the splash alone: the
    // loading screens and the menus ask the manager itself.
    RemoveSplashPictures();
    Application::CloseSplash();
}

void Game::OnShutdown()
{
    RemoveSplashPictures();
    // The skier's style pictures are shared through a registry of their own,
    // which would otherwise keep them past the end of the program.
    SkierResource::ClearImages();
    // Without a successful read the members still hold the constructor's -1 values, which must not
    // reach the configuration. With false as the first argument the shader option is left alone
    // and the 1 is not used.
    if (mGraphicOptionsRead)
        ApplyGraphicOptions(false, 1);
}

// Opens the race, benchmark, cash and TV modes itself and leaves the other modes to the base
// class. For race, benchmark and TV the sign of failure is that mCurrentRaceMode is still null
// after the start call.
void Game::OpenInitialMode()
{
    const int32_t mode = GetInitialMode();
    switch (mode) {
    case INITIAL_RACE:
        StartTrainingRace(OptionInt("trackid", kDefaultRaceTrack), OptionInt("weatherid", kDefaultWeather));
        // A race that cannot be set up leaves the player in the menu, not
        // before an empty screen.
        if (mCurrentRaceMode == nullptr) {
            LogWarning("Game: the first race could not be started, opening the menu");
            OpenMenu(nullptr);
        }
        return;
    case INITIAL_BENCHMARK: {
        bool given = false;
        int32_t track = OptionInt("trackid", 0, &given);
        // The flag is asked instead of the value, so "trackid 0" on the command line is kept as
        // track 0. Only without the option is the track looked up under "gro", or 0 taken if there
        // is no configuration.
        if (!given)
            track = GetAppConfig() != nullptr ? GetAppConfig()->GetTrackId("gro") : 0;
        StartBenchmark(GetBenchmarkFps(), track, OptionInt("weatherid", kDefaultWeather));
        if (mCurrentRaceMode == nullptr)
            EndWithoutMode("benchmark mode");
        return;
    }
    case INITIAL_CASH:
        StartCashRace();
        return;
    case INITIAL_CASH_VALIDATION:
        StartCashValidation();
        return;
    case INITIAL_TV: {
        bool given = false;
        const int32_t track = OptionInt("trackid", 0, &given);
        // Unlike the race and the benchmark, this mode has no default track: a missing trackid
        // ends the run.
        if (!given) {
            LogError("can not open tvmode, missing parameter trackid");
            EndWithoutMode("tvmode without trackid");
            return;
        }
        StartTvRace(track, OptionInt("weatherid", kDefaultWeather));
        if (mCurrentRaceMode == nullptr)
            EndWithoutMode("TV race mode");
        return;
    }
    default:
        break;
    }
    Application::OpenInitialMode();
    // What counts is whether the menu or the validation mode is really open after the base class's
    // attempt. If neither is, the player would face an empty screen, so the run ends.
    const bool menuOpen = GetMenuMode() != nullptr && IsModeOpen(GetMenuMode());
    const bool validationOpen = GetValidationMode() != nullptr && IsModeOpen(GetValidationMode());
    if (!menuOpen && !validationOpen)
        EndWithoutMode(mode == INITIAL_VALIDATION ? "validation mode" : "menu mode");
}

void Game::EndWithoutMode(const char* what)
{
    // Stored before Quit is called, so the code is in place by the time the program ends and asks
    // for it.
    gExitCode = kExitNoInitialMode;
    LogWarning("Game: no %s in this build, ending the run (exit code %d)", what, kExitNoInitialMode);
    if (System* system = GetSystem())
        system->Quit();
}

bool Game::HandleEvent(Event* event)
{
    // A network event is offered to the sessions in order, and the first one that takes it ends
    // the search, so neither later sessions nor the base class see it. An event nobody takes goes
    // on to the base class like any other kind.
    if (dynamic_cast<NetworkEvent*>(event) != nullptr) {
        for (int32_t i = 0; i < GetSessionCount(); ++i) {
            auto* holder = dynamic_cast<ApplicationSession*>(GetSession(i));
            if (holder != nullptr && holder->GetSession() != nullptr && holder->GetSession()->OnNetworkEvent(event))
                return true;
        }
    }
    return Application::HandleEvent(event);
}

void Game::Update(double frameTime)
{
    Application::Update(frameTime);
    // The request is carried out after the base update, not in the middle of it. The flag is
    // cleared before OpenMenu, so a request made while the menu opens survives until the next
    // frame.
    if (mMenuRequested) {
        mMenuRequested = false;
        OpenMenu(nullptr);
    }
    if (mInputScript)
        mInputScript->Update(GetTime());
}

AppConfig* Game::CreateAppConfig(TiXmlDocument* document) { return new GameAppConfig(document); }

ProfileConfigAccess* Game::CreateProfileConfig() { return new GameProfileConfig(); }

// Without a configuration it returns early and mGraphicOptionsRead stays false, so nothing is
// written back at shutdown either.
void Game::ReadGraphicOptions()
{
    SystemConfig* config = GetSystemConfig();
    if (config == nullptr)
        return;
    mScenery = config->GetSelectedOptionInt("scenery");
    mParticles = config->GetSelectedOptionInt("particles");
    mShadow = config->GetSelectedOptionInt("shadow");
    mViewDistance = config->GetSelectedOptionInt("viewdist");
    // Lockable geometry is always on for ordinary users; only a developer can switch it off, by
    // setting the option to 0.
    mUseLockableGeometry = !IsDeveloper() || config->GetSelectedOptionInt("developer_lockablegeometry") != 0;
    LogInfo("using lockable geometry: %d", mUseLockableGeometry ? 1 : 0);
    mGraphicOptionsRead = true;
}

// Changes only the members. The configuration gets four of them through ApplyGraphicOptions;
// ghosts and lockable geometry are not written there.
void Game::SetGraphicSettings(int32_t viewDistance, bool ghosts, int32_t shadow, int32_t scenery, int32_t particles,
                              bool lockableGeometry)
{
    mViewDistance = viewDistance;
    mShowGhosts = ghosts;
    mShadow = shadow;
    mScenery = scenery;
    mParticles = particles;
    mUseLockableGeometry = lockableGeometry;
}

// Writes the four settings and saves the configuration at once. The shaders argument counts only
// if withShaders is true.
void Game::ApplyGraphicOptions(bool withShaders, int32_t shaders)
{
    SystemConfig* config = GetSystemConfig();
    if (config == nullptr)
        return;
    config->SetSelectedOptionInt("scenery", mScenery);
    config->SetSelectedOptionInt("particles", mParticles);
    config->SetSelectedOptionInt("shadow", mShadow);
    config->SetSelectedOptionInt("viewdist", mViewDistance);
    if (withShaders)
        config->SetSelectedOptionInt("shaders", shaders);
    config->Save();
}

void Game::SwitchCashEndpoint()
{
    if (++mConnectionAttempt > 1)
        mConnectionAttempt = 0;
    System* system = GetSystem();
    if (Protocol* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr)
        protocol->SetServer(kSecondEndpointHost, kSecondEndpointPort, kSecondEndpointValue);
}

// Appends one entry to the list for every five fields: a number, a text, a number, a decimal
// number and an object name. For example, 12,"Ski, Team",3,61.5,run7 yields 12, the text Ski, Team
// with its comma, 3, 61.5 and run7. Entries already in the list stay, and a text with fewer than
// five fields adds nothing.
void Game::ParseGhostRankList(std::vector<Ptr<GhostRankInfo>>& list, const std::wstring& text)
{
    // Fields split at ',', a double quote groups (and is dropped); empty fields stay.
    std::vector<std::wstring> fields(1);
    bool quoted = false;
    for (wchar_t c : text) {
        if (c == L'"')
            quoted = !quoted;
        else if (c == L',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() < 5)
        return;
    // A number field that is no number (or out of range) reads as 0.
    auto number = [](const std::wstring& field) {
        // stod throws both for a text without a leading number and for a value too large for a
        // double. It reads only the leading part, so "12abc" counts as 12.
        try {
            return std::stod(field);
        } catch (...) {
            return 0.0;
        }
    };
    auto whole = [&number](const std::wstring& field) {
        const double value = number(field);
        // The range is tested before the cast because converting a double that does not fit into
        // int32_t is undefined. NaN fails the test and gives 0, and a fraction is cut off, so 3.9
        // becomes 3.
        return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
    };
    // Only whole groups are read: 12 fields give two entries, and the last two fields are ignored.
    for (size_t i = 0; i + 5 <= fields.size(); i += 5) {
        String objectName;
        // A name that cannot be written in ASCII becomes an empty one, so the entry is kept with
        // its other fields.
        if (!WideToAsciiString(objectName, fields[i + 4]))
            objectName = String();
        list.emplace_back(new GhostRankInfo(whole(fields[i]), fields[i + 1], whole(fields[i + 2]),
                                            static_cast<float>(number(fields[i + 3])), objectName, -1));
    }
}

} // namespace Ro3
