#include "app/application/Application.h"

#include "app/application/AchievementManagerAccess.h"
#include "app/application/AdManagerAccess.h"
#include "app/application/ApplicationConfigHost.h"
#include "app/application/ApplicationResourceHost.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/DisplayModeChoice.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/InitialModeTable.h"
#include "app/application/LoadingModeAccess.h"
#include "app/application/LocalListenerAccess.h"
#include "app/application/MenuModeAccess.h"
#include "app/application/MergeXmlNodes.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SoundChannelAccess.h"
#include "app/config/AppConfig.h"
#include "app/config/SystemConfig.h"
#include "app/config/XmlDocumentLoader.h"
#include "app/console/ConsolePage.h"
#include "app/console/PropertyContainer.h"
#include "app/launcher/LauncherBase.h"
#include "app/modes/Mode.h"
#include "app/modes/StateManager.h"
#include "core/profiling/SectionProfiler.h"
#include "core/xml/XmlMerge.h"
#include "app/resources/ResourceManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "app/watchdog/Watchdog.h"
#include "core/files/FileIO.h"
#include "core/objects/Rtti.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/FloatingPointMode.h"
#include "platform/process/UserFolders.h"

#include <tinyxml.h>

namespace Ro3 {

namespace {

const char* const kDefaultAppConfigFile = "AppConfig.xml";
const char* const kChatConfigFile = "xmpp/xmppconfig.xml";
const char* const kSystemConfigFile = "SystemConfig.xml";
const char* const kDeveloperVersionHash = "developer.1.developer";

String OptionString(CommandLineOptions* options, const char* name, const char* fallback)
{
    String value(fallback);
    if (options != nullptr)
        options->GetString(name, value);
    return value;
}

} // namespace

const char* const Application::kHiddenSequence = "PLWKX";

Application::Application()
    : mStarted(false), mFirstStart(false), mAppTime(0.0), mFrameTime(0.0f), mRealTime(0.0), mPendingRealTime(0.0),
      mTimerSlot(-1), mTimeScale(1.0), mMinimized(false), mAppConfig(nullptr), mSystemConfig(nullptr),
      mProfileConfig(nullptr), mProperties(new PropertyContainer()), mResourceManager(nullptr), mResourceHost(nullptr), mConfigHost(new ApplicationConfigHost(*this)), mDeveloper(false), mBroadcastClient(false),
      mHqVideo(false), mTestServer(0), mOmraMode(0), mTvMode(false), mGuiWireframe(false), mGuiDocument(nullptr),
      mStringsDocument(nullptr), mMenuMusic(nullptr), mHiddenKeyPos(0), mMouseMovement{0.0f, 0.0f},
      mSplashMode(nullptr), mLoadingMode(nullptr), mMenuMode(nullptr), mDispatchIndex(-1), mXmppMode(nullptr),
      mCommonMode(nullptr), mValidationMode(nullptr), mValidationRaceMode(nullptr),
      mProfiler(new SectionProfiler("Application")), mLastStatisticsTime(-3600.0), mAdManager(nullptr),
      mConsoleDialog(nullptr), mObjectSnapshotOn(false), mPrivateTournament(-1), mChatFilesLoaded(true),
      mInitialMode(INITIAL_SPLASH), mBenchmarkFps(0), mAchievementManager(nullptr), mLocalListener(nullptr)
{
    mProfiler->AttachToRoot();
    GetConsolePage("Default", 80, 20);
}

Application::~Application()
{
    if (mOpenModes.GetQuantity() > 0)
        CloseAllModes();
    DeleteMode(mLoadingMode);
    DeleteMode(mSplashMode);
    delete mProfiler;
    mProfiler = nullptr;
    delete mAppConfig;
    mAppConfig = nullptr;
    delete mGuiDocument;
    mGuiDocument = nullptr;
    delete mStringsDocument;
    mStringsDocument = nullptr;
    delete mSystemConfig;
    mSystemConfig = nullptr;
    DeleteMode(mMenuMode);
    DeleteMode(mXmppMode);
    DeleteMode(mCommonMode);
    DeleteMode(mValidationMode);
    DeleteMode(mValidationRaceMode);
    if (mProfileConfig != nullptr && mAdManager != nullptr) {
        String statistics;
        mAdManager->GetStatisticsData(statistics);
        mProfileConfig->SetAdStatistics(statistics);
        mProfileConfig->Save();
        mAdManager->Destroy();
    }
    delete mAdManager;
    mAdManager = nullptr;
    delete mProfileConfig;
    mProfileConfig = nullptr;
    delete mProperties;
    mProperties = nullptr;
    if (GetResourceHost() == mResourceHost)
        SetResourceHost(nullptr);
    delete mResourceHost;
    mResourceHost = nullptr;
    delete mConfigHost;
    mConfigHost = nullptr;
    delete mResourceManager;
    mResourceManager = nullptr;
    mSessions.SetQuantity(0);
    delete mAchievementManager;
    mAchievementManager = nullptr;
    delete mMenuMusic;
    mMenuMusic = nullptr;
    delete mLocalListener;
    mLocalListener = nullptr;
}

void Application::DeleteMode(Mode*& mode)
{
    if (mode == nullptr)
        return;
    if (IsModeOpen(mode))
        CloseMode(mode);
    delete mode;
    mode = nullptr;
}

bool Application::PreStartup(FileIO* fileAccess, CommandLineOptions* options)
{
    if (options == nullptr) {
        LogError("missing -game");
        return false;
    }
    options->GetBool("hqvideo", mHqVideo);
    options->GetBool("broadcastclient", mBroadcastClient);
    options->GetBool("developer", mDeveloper);
    if (mDeveloper)
        LogInfo("!!!DEVELOPER MODE!!!");

    String game;
    String edition;
    String language;
    String omraPath;
    if (options->GetString("game", game) == 0) {
        LogError("missing -game");
        return false;
    }
    if (options->GetString("edition", edition) == 0) {
        LogError("missing -edition");
        return false;
    }
    LogInfo("Edition=%s", edition.GetText());
    if (options->GetString("language", language) == 0) {
        LogError("missing -language");
        return false;
    }
    if (options->GetString("omrapath", omraPath) == 0) {
        LogError("missing -omrapath");
        return false;
    }
    SetOmraPathForEdition(omraPath, edition);

    options->GetInt("omramode", mOmraMode);
    options->GetBool("tvmode", mTvMode);
    if (mTvMode)
        LogInfo("!!!TV MODE!!!");
    options->GetInt("testserver", mTestServer);
    options->GetBool("guiwireframe", mGuiWireframe);

    mProperties->SetString("game", game);
    mProperties->SetString("edition", edition);
    mProperties->SetString("language", language);
    if (mDeveloper) {
        mProperties->SetString("versionhash", kDeveloperVersionHash);
    } else {
        String versionHash;
        options->GetString("versionhash", versionHash);
        if (!versionHash.IsEmpty())
            mProperties->SetString("versionhash", versionHash);
    }
    String branding;
    options->GetStringDecoded("branding", branding);
    mProperties->SetString("branding", branding);

    if (mResourceManager == nullptr) {
        mResourceManager = new ResourceManager();
        mResourceHost = new ApplicationResourceHost(*this);
        SetResourceHost(mResourceHost);
    }

    bool chatMerged = false;
    TiXmlDocument* document = LoadAppConfigDocument(options, fileAccess, chatMerged);
    if (document == nullptr) {
        LogError("Application::PreStartup(): could not load application configuration");
        return false;
    }
    if (!chatMerged) {
        LogError("Application::PreStartup: failed to load '%s'", kChatConfigFile);
        mChatFilesLoaded = false;
    }
    mAppConfig = CreateAppConfig(document);
    if (mAppConfig == nullptr) {
        LogError("Application::PreStartup(): AppConfig creation failed");
        return false;
    }
    ServeAppConfig(mAppConfig);
    if (!mAppConfig->SetAppContext(mProperties)) {
        LogError("Application:: mpAppConfig->SetAppContext() failed");
        return false;
    }
    mProfileConfig = CreateProfileConfig();
    if (mProfileConfig == nullptr) {
        LogError("Application::PreStartup(): ProfileConfig creation failed");
        return false;
    }
    // The player's file lives in the user's settings folder (or wherever an
    // absolute option puts it), never beside the program.
    const String profileFile(UserFolders::GetPlayerFile(game.GetText(), edition.GetText(),
                                                        OptionString(options, "profileconfig", "ProfileConfig.xml")
                                                            .GetText())
                                 .c_str());
    TiXmlDocument* profileDocument = LoadXmlFile(profileFile);
    if (profileDocument == nullptr)
        profileDocument = CreateXmlDocument(profileFile);
    if (profileDocument == nullptr) {
        LogError("Application::PreStartup(): could not load profile configuration");
        return false;
    }
    mProfileConfig->Load(profileDocument);

    if (!mAppConfig->HasEdition(edition)) {
        LogInfo("Edition '%s' not found in appconfig!", edition.GetText());
        return false;
    }
    return true;
}

CommandLineOptions* Application::SystemOptions()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetOptions() : nullptr;
}

FileIO* Application::SystemFileAccess()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetFileAccess() : nullptr;
}

TiXmlDocument* Application::LoadAppConfigDocument(CommandLineOptions* options, FileIO* fileAccess, bool& chatMerged)
{
    chatMerged = false;
    const String fileName = OptionString(options, "appconfig", kDefaultAppConfigFile);
    TiXmlDocument* document = LoadXmlDocument(fileName, fileAccess, this);
    if (document == nullptr)
        return nullptr;
    TiXmlDocument* chatDocument = LoadXmlDocument(kChatConfigFile, fileAccess, this);
    if (chatDocument != nullptr) {
        MergeXmlElements(document->RootElement(), chatDocument->RootElement());
        delete chatDocument;
        chatMerged = true;
    }
    return document;
}

bool Application::LoadSystemConfig()
{
    delete mSystemConfig;
    mSystemConfig = nullptr;
    TiXmlDocument* document = LoadXmlFile(kSystemConfigFile);
    if (document == nullptr) {
        document = CreateXmlDocument(kSystemConfigFile);
        mFirstStart = true;
    }
    if (document == nullptr) {
        LogError("could not create system configuration");
        return false;
    }
    TiXmlElement* definitions = mAppConfig != nullptr ? mAppConfig->GetSystemConfigElement() : nullptr;
    mSystemConfig = new SystemConfig(document, definitions);
    return true;
}

StringTable* Application::CreateStringTable(FileIO* fileAccess, CommandLineOptions* options)
{
    delete mStringsDocument;
    mStringsDocument = LoadXmlDocument(OptionString(options, "strings", "strings.xml"), fileAccess, this);
    const String chatFile = OptionString(options, "xmppstrings", "xmpp/xmppstrings.xml");
    TiXmlDocument* chatDocument = LoadXmlDocument(chatFile, fileAccess, this);
    if (chatDocument != nullptr && chatDocument->RootElement() != nullptr && mStringsDocument != nullptr) {
        AppendRootChildren(mStringsDocument->RootElement(), chatDocument->RootElement());
    } else {
        LogError("Application::CreateStringTable: failed to load '%s'", chatFile.GetText());
        mChatFilesLoaded = false;
    }
    delete chatDocument;
    StringTable* table = new StringTable(mStringsDocument != nullptr ? mStringsDocument->RootElement() : nullptr);
    table->SetEdition(mProperties->GetString("edition"));
    table->SetLanguage(mProperties->GetString("language"));
    table->SetTokenReplacer(this);
    table->Build();
    return table;
}

GuiSystemAccess* Application::InitGuiSystem(FileIO* fileAccess)
{
    delete mGuiDocument;
    mGuiDocument = LoadXmlDocument(GetGuiFileName(), fileAccess, this);
    mGuiFileMissing = mGuiDocument == nullptr;
    if (mGuiDocument == nullptr) {
        LogError("could not load gui xml");
        return nullptr;
    }
    TiXmlDocument* chatGui = LoadXmlDocument(kChatGuiFile, fileAccess, this);
    if (chatGui != nullptr) {
        AppendRootChildren(mGuiDocument->RootElement(), chatGui->RootElement());
        delete chatGui;
    } else {
        LogError("Application::InitGuiSystem: failed to load '%s'", kChatGuiFile);
        mChatFilesLoaded = false;
    }
    GuiSystemAccess* guiSystem = CreateGuiSystem();
    if (guiSystem == nullptr || !guiSystem->Initialize(mGuiDocument->RootElement(), mAppConfig)) {
        LogError("could not init GuiSystem");
        delete guiSystem;
        return nullptr;
    }
    return guiSystem;
}

LauncherBase* Application::CreateLauncher(CommandLineOptions* options)
{
    return CreateInstalledLauncher(this, options);
}

GuiSystemAccess* Application::CreateGuiSystem()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.guiSystem ? factories.guiSystem() : nullptr;
}

ProtocolAccess* Application::CreateProtocol()
{
    LogError("Application::CreateProtocol() protocol instantiation missing! (creating default: Qel)");
    const ServiceFactories& factories = GetServiceFactories();
    return factories.defaultProtocol ? factories.defaultProtocol() : nullptr;
}

GuiStackAccess* Application::CreateGuiStack(GuiSystemAccess* guiSystem, const String& name)
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.guiStack ? factories.guiStack(guiSystem, name) : nullptr;
}

GuiStackAccess* Application::CreateGuiStack(const String& name, RttiObject* owner)
{
    const String stackName = owner != nullptr ? String(owner->GetType().GetName()) : name;
    System* system = GetSystem();
    return CreateGuiStack(system != nullptr ? system->GetGuiSystem() : nullptr, stackName);
}

bool Application::ReloadAppConfig()
{
    bool chatMerged = false;
    TiXmlDocument* document = LoadAppConfigDocument(SystemOptions(), SystemFileAccess(), chatMerged);
    if (document == nullptr) {
        LogError("Application::ReloadAppConfig(): could not load application configuration");
        return false;
    }
    if (!chatMerged)
        LogError("Application::ReloadAppConfig(): could not load xmpp configuration");
    if (mAppConfig != nullptr)
        mAppConfig->SetDocument(document);
    else
        delete document;
    System* system = GetSystem();
    if (system != nullptr && system->GetGuiSystem() != nullptr)
        system->GetGuiSystem()->SetReplacements(mAppConfig);
    return true;
}

bool Application::Startup(CommandLineOptions* /*options*/)
{
    const ServiceFactories& factories = GetServiceFactories();
    mAchievementManager = CreateAchievementManager();
    if (factories.adManager)
        mAdManager = factories.adManager(mAppConfig, mProfileConfig);
    if (mAdManager != nullptr)
        mAdManager->LoadStatisticsData(mProfileConfig);

    mSplashMode = CreateSplashMode();
    mLoadingMode = CreateLoadingMode();
    if (mSplashMode != nullptr)
        mSplashMode->Initialize();
    if (mLoadingMode != nullptr)
        mLoadingMode->Initialize();

    ApplyDisplayMode();

    System* system = GetSystem();
    if (mTimerSlot == -1 && system != nullptr) {
        mTimerSlot = system->TakeTimerSlot();
        // The first reading starts the slot's stopwatch.
        system->GetFrameTimer().GetElapsed(mTimerSlot);
    }

    mMenuMode = CreateMenuMode();
    mCommonMode = CreateCommonMode();
    if (mChatFilesLoaded)
        mXmppMode = CreateXmppMode();
    if (mMenuMode != nullptr)
        mMenuMode->Initialize();
    if (mCommonMode != nullptr)
        mCommonMode->Initialize();
    if (mXmppMode != nullptr)
        mXmppMode->Initialize();
    return true;
}

void Application::ApplyDisplayMode()
{
    System* system = GetSystem();
    if (system == nullptr || mSystemConfig == nullptr)
        return;
    const DisplaySettings settings = DisplayModeChoice::Read(*mSystemConfig);
    system->SetDisplayMode(settings, FrameBufferDescription());
}

bool Application::PostStartup(CommandLineOptions* options)
{
    FloatingPointMode::SetUp();
    if (!FloatingPointMode::IsSetUp())
        LogError("unable to set FPU control word");
    const ServiceFactories& factories = GetServiceFactories();
    if (mDeveloper && mLocalListener == nullptr && factories.localListener) {
        mLocalListener = factories.localListener();
        if (mLocalListener != nullptr)
            mLocalListener->Open();
    }
    if (LoadingModeAccess* loading = dynamic_cast<LoadingModeAccess*>(mLoadingMode)) {
        loading->SetLoadingScreen("loadingscreen_startup");
        loading->SetStartupLoadingScreen("loadingscreen_startup");
    }
    mStarted = true;

    String versionHash;
    if (mProperties->Has("versionhash")) {
        versionHash = mProperties->GetString("versionhash");
        LogInfo("setting passed versionhash %s", versionHash.GetText());
    } else {
        System* system = GetSystem();
        Watchdog* services = system != nullptr ? system->GetServices() : nullptr;
        versionHash = services != nullptr ? services->GetParameter("versionhash") : String();
        if (!versionHash.IsEmpty()) {
            LogInfo("got versionhash %s", versionHash.GetText());
        } else {
            mProperties->SetString("versionhash", "");
            if (!mDeveloper)
                LogInfo("got no versionhash %s", versionHash.GetText());
        }
    }
    mVersionHash = versionHash;

    if (mChatFilesLoaded && factories.guiResourceEntry)
        factories.guiResourceEntry("xmpp/_skin");

    String initialMode;
    if (options != nullptr && options->GetString("initialmode", initialMode) != 0) {
        mInitialMode = InitialModeTable::Find(initialMode);
        if (mInitialMode == INITIAL_BENCHMARK)
            options->GetInt("fps", mBenchmarkFps);
    }
    if (options != nullptr) {
        options->GetInt("privatetournament", mPrivateTournament);
        String nickname;
        if (options->GetString("nickname", nickname) != 0)
            mNickname = WideFromLatin1(nickname);
    }
    if (mPrivateTournament != -1 && !mNickname.empty())
        mInitialMode = INITIAL_PRIVATE_TOURNAMENT;
    return true;
}

void Application::CloseSplash()
{
    if (mSplashMode != nullptr && IsModeOpen(mSplashMode))
        CloseMode(mSplashMode);
    if (mLoadingMode == nullptr)
        return;
    const Rtti* loadingState = Rtti::Find("Ro3.StateLoadingGui");
    StateMachineState* state = nullptr;
    if (loadingState != nullptr)
        state = mLoadingMode->GetStateManager()->FindState(*loadingState);
    OpenMode(mLoadingMode, state);
}

void Application::OpenMode(Mode* mode, StateMachineState* initialState)
{
    if (mode == nullptr)
        return;
    if (IsModeOpen(mode)) {
        LogError("Application::OpenMode failed, mode already open");
        return;
    }
    // The chat mode stays on top and the common mode right below it, so that
    // they see every event first; other modes stack beneath them.
    int32_t position = mOpenModes.GetQuantity();
    if (mode != mXmppMode && position > 0) {
        Mode* top = mOpenModes[position - 1];
        if (mode == mCommonMode) {
            if (top == mXmppMode)
                --position;
        } else if (top == mXmppMode) {
            --position;
            if (position > 0 && mOpenModes[position - 1] == mCommonMode)
                --position;
        } else if (top == mCommonMode) {
            --position;
        }
    }
    mOpenModes.Append(mode);
    for (int32_t i = mOpenModes.GetQuantity() - 1; i > position; --i)
        mOpenModes[i] = mOpenModes[i - 1];
    mOpenModes[position] = mode;
    mode->OnActivation(initialState);
}

void Application::CloseMode(Mode* mode)
{
    if (mConsoleDialog != nullptr) {
        if (GuiStackAccess* stack = mode != nullptr ? dynamic_cast<GuiStackAccess*>(mode->GetGuiStack()) : nullptr)
            stack->CloseDialog(mConsoleDialog);
        mConsoleDialog = nullptr;
    }
    for (int32_t i = 0; i < mOpenModes.GetQuantity(); ++i) {
        if (mOpenModes[i] == mode) {
            mode->OnDeactivation();
            mOpenModes.RemoveAt(i);
            return;
        }
    }
    LogError("Application::CloseMode failed, passed mode not found");
}

void Application::CloseAllModes()
{
    for (int32_t i = mOpenModes.GetQuantity() - 1; i >= 0; --i) {
        if (i < mOpenModes.GetQuantity())
            CloseMode(mOpenModes[i]);
    }
    mOpenModes.SetQuantity(0);
}

bool Application::IsModeOpen(Mode* mode) const
{
    for (int32_t i = 0; i < mOpenModes.GetQuantity(); ++i) {
        if (mOpenModes[i] == mode)
            return true;
    }
    return false;
}

Mode* Application::GetOpenMode(int32_t index) const
{
    if (index < 0 || index >= mOpenModes.GetQuantity())
        return nullptr;
    return mOpenModes[index];
}

void Application::OpenMenu(StateMachineState* initialState)
{
    System* system = GetSystem();
    if (system != nullptr)
        system->SetSharedFlag(false);
    if (CommonModeAccess* common = dynamic_cast<CommonModeAccess*>(mCommonMode))
        common->SetRacing(false, true);
    if (mMenuMode != nullptr && !IsModeOpen(mMenuMode))
        OpenMode(mMenuMode, initialState);
    if (mXmppMode != nullptr && !IsModeOpen(mXmppMode)) {
        const Rtti* hidden = Rtti::Find("Ro3.Xmpp::StateHidden");
        StateMachineState* state = hidden != nullptr ? mXmppMode->GetStateManager()->FindState(*hidden) : nullptr;
        OpenMode(mXmppMode, state);
    }
    if (mCommonMode != nullptr && !IsModeOpen(mCommonMode))
        OpenMode(mCommonMode, nullptr);
    if (mAchievementManager != nullptr)
        mAchievementManager->OnMenuOpened();
}

void Application::OnModeLoadFailed(Mode* mode, const String& file)
{
    LogError("Application: '%s' could not be loaded (%s), back to the menu", file.GetText(),
             mode != nullptr ? mode->GetType().GetName() : "no mode");
    mLoadFailure = file;
    RequestMenu();
}

String Application::TakeLoadFailure()
{
    String file = mLoadFailure;
    mLoadFailure = String();
    return file;
}

void Application::OpenValidationMode(int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed)
{
    if (mValidationMode != nullptr && IsModeOpen(mValidationMode))
        CloseMode(mValidationMode);
    DeleteMode(mValidationMode);
    DeleteMode(mValidationRaceMode);
    mValidationRaceMode = CreateRaceMode();
    if (mValidationRaceMode != nullptr)
        mValidationRaceMode->Initialize();
    mValidationMode = CreateValidationMode(mValidationRaceMode, trackId, weatherId, tournamentId, armed);
    if (mValidationMode != nullptr)
        mValidationMode->Initialize();
    if (mMenuMode != nullptr && IsModeOpen(mMenuMode))
        CloseMode(mMenuMode);
    if (mCommonMode != nullptr && !IsModeOpen(mCommonMode))
        OpenMode(mCommonMode, nullptr);
    if (mValidationMode != nullptr && !IsModeOpen(mValidationMode))
        OpenMode(mValidationMode, nullptr);
}

void Application::OpenInitialMode()
{
    if (mInitialMode == INITIAL_VALIDATION) {
        int32_t armed = 1;
        int32_t tournamentId = -1;
        int32_t trackId = 0;
        int32_t weatherId = 0;
        if (CommandLineOptions* options = SystemOptions()) {
            options->GetInt("armed", armed);
            const bool hasTournament = options->GetInt("tournamentid", tournamentId) != 0;
            const bool hasTrack = options->GetInt("trackid", trackId) != 0;
            const bool hasWeather = options->GetInt("weatherid", weatherId) != 0;
            if (!hasTournament && (!hasTrack || !hasWeather)) {
                LogError("can not open validation mode, missing parameter trackid or weatherid");
                return;
            }
        }
        OpenValidationMode(trackId, weatherId, tournamentId, armed == 1);
        return;
    }
    if (mInitialMode == INITIAL_PRIVATE_TOURNAMENT) {
        if (ProfileAccess* profile = GetActiveProfile())
            profile->SetSelectedMode(INITIAL_PRIVATE_TOURNAMENT);
    }
    OpenMenu(nullptr);
}

Mode* Application::CreateSplashMode()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.splashMode ? factories.splashMode() : nullptr;
}

Mode* Application::CreateMenuMode()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.menuMode ? factories.menuMode() : nullptr;
}

Mode* Application::CreateXmppMode()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.xmppMode ? factories.xmppMode() : nullptr;
}

Mode* Application::CreateCommonMode()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.commonMode ? factories.commonMode() : nullptr;
}

Mode* Application::CreateRaceMode()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.raceMode ? factories.raceMode() : nullptr;
}

Mode* Application::CreateValidationMode(Mode* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId,
                                        bool armed)
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.validationMode ? factories.validationMode(raceMode, trackId, weatherId, tournamentId, armed)
                                    : nullptr;
}

AchievementManagerAccess* Application::CreateAchievementManager()
{
    const ServiceFactories& factories = GetServiceFactories();
    return factories.achievementManager ? factories.achievementManager() : nullptr;
}

void Application::SetOmraPath(const String& path)
{
    mOmraPath = path;
    if (!mOmraPath.IsEmpty() && mOmraPath[mOmraPath.GetLength() - 1] != '/')
        mOmraPath.AppendChar('/');
}

void Application::SetOmraPathForEdition(const String& path, const String& edition)
{
    SetOmraPath(path);
    mOmraPath += edition.ToUpper();
    mOmraPath.AppendChar('/');
}

String Application::GetVersionHashName() const
{
    if (mDeveloper)
        return kDeveloperVersionHash;
    String hash = mVersionHash;
    if (hash.IsEmpty() && mProperties != nullptr)
        hash = mProperties->GetString("versionhash");
    // A TV game that an updater started proves the version it was handed, as
    // every installed game does: a server that takes only the current version
    // would refuse it as out of date otherwise. Without one it goes on as the
    // developers' build.
    if (mTvMode && hash.IsEmpty())
        return kDeveloperVersionHash;
    return hash;
}

void Application::AddSession(Object* session)
{
    if (session != nullptr)
        mSessions.Append(Ptr<Object>(session));
}

Object* Application::GetSession(int32_t index) const
{
    if (index < 0 || index >= mSessions.GetQuantity())
        return nullptr;
    return mSessions[index].Get();
}

void Application::BuildSceneFileName(String& out, const String& trackName, const String& part,
                                     bool withExtension) const
{
    out = String("scene/") + trackName + "/" + part + "_" + GetGameName().ToLower();
    if (withExtension)
        out += ".wmof";
}

bool Application::SceneFileExists(const String& part, const String& trackName)
{
    String track = trackName;
    if (track.IsEmpty() && mAppConfig != nullptr)
        track = mAppConfig->GetTrackDirByName(part);
    String fileName;
    BuildSceneFileName(fileName, track, part, true);
    FileIO* fileAccess = SystemFileAccess();
    const bool exists = fileAccess != nullptr && fileAccess->Exists(fileName);
    if (!exists && mDeveloper)
        LogInfo("Application: scene file '%s' does not exist", fileName.GetText());
    return exists;
}

bool Application::SceneFileExists(const String& part)
{
    return SceneFileExists(part, String());
}

bool Application::TrackSceneExists(const String& trackName, const String& sceneName)
{
    return SceneFileExists(trackName, sceneName);
}

void Application::ServeAppConfig(AppConfig* config)
{
    if (config == nullptr)
        return;
    config->SetHost(mConfigHost);
    config->SetTournamentFinder(mConfigHost);
}

void Application::StartMenuMusic()
{
    if (mMenuMusic != nullptr || mAppConfig == nullptr)
        return;
    String file;
    if (!mAppConfig->GetTrackMusic("menu", file) || file.IsEmpty())
        return;
    const ServiceFactories& factories = GetServiceFactories();
    if (!factories.musicChannel)
        return;
    mMenuMusic = factories.musicChannel(file);
    if (mMenuMusic == nullptr)
        return;
    mMenuMusic->SetPlayFlag(true);
    ProfileAccess* profile = GetActiveProfile();
    const float musicVolume = profile != nullptr ? static_cast<float>(profile->GetMusicVolume()) : 0.8f;
    mMenuMusic->SetVolume(musicVolume * 0.5f);
}

ProfileAccess* Application::GetActiveProfile() const
{
    if (mProfileConfig == nullptr)
        return nullptr;
    return mProfileConfig->FindProfile(mProfileConfig->GetActiveProfileId());
}

Renderer* Application::GetRenderer() const
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

SoundRendererAccess* Application::GetSoundRenderer() const
{
    System* system = GetSystem();
    return system != nullptr ? system->GetSoundRenderer() : nullptr;
}

String Application::GetGameName() const
{
    System* system = GetSystem();
    return system != nullptr ? system->GetGameName() : String();
}

void Application::GetMouseMovement(float& dx, float& dy) const
{
    dx = mMouseMovement[0];
    dy = mMouseMovement[1];
}

bool Application::IsDeveloperMode()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->mDeveloper;
}

bool Application::IsTvMode()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->mTvMode;
}

bool Application::IsGuiWireframe()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->mGuiWireframe;
}

int32_t Application::GetTestServerIndex()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->mTestServer : 0;
}

bool Application::IsStarted()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->mStarted;
}

void Application::ShowBadConnection(int32_t errorCode)
{
    Application* application = GetSystemApplication();
    if (application == nullptr)
        return;
    if (MenuModeAccess* menu = dynamic_cast<MenuModeAccess*>(application->mMenuMode))
        menu->GoToBadConnection(errorCode, 0);
}

bool Application::IsNewRegisterButtonHidden()
{
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    if (table == nullptr)
        return false;
    std::wstring text;
    return table->GetString(text, "hide_newregister_button") && !text.empty();
}

} // namespace Ro3
