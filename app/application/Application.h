#pragma once
// The engine's abstract application: one per process, created by the start
// function through the program's exported factory. It reads the options that
// concern it, loads the application, system and profile configurations, builds
// the string table and the GUI system, owns every mode and opens and closes
// them, owns the sessions and the ad and achievement managers, and runs the
// per-frame update and the event entry. The game's class derives from it and
// supplies the pure factory slots.
#include "app/config/XmlIncludeHost.h"
#include "app/modes/Event.h"
#include "app/text/TokenReplacer.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

class TiXmlDocument;

namespace Ro3 {

class AchievementManagerAccess;
class AdManagerAccess;
class AppConfig;
class ApplicationConfigHost;
class CommandBatchAccess;
class CommandLineOptions;
class FileIO;
class GuiDialogAccess;
class GuiStackAccess;
class GuiSystemAccess;
class LauncherBase;
class LocalListenerAccess;
class Mode;
class Object;
class PrivateTournamentInfo;
class ProfileAccess;
class ProfileConfigAccess;
class PropertyContainer;
class ResourceHost;
class ResourceManager;
class ProtocolAccess;
class Renderer;
class RttiObject;
class SectionProfiler;
class SoundChannelAccess;
class SoundRendererAccess;
class StateMachineState;
class StringTable;
class SystemConfig;

class Application : public TokenReplacer, public XmlIncludeHost {
public:
    // The first mode, chosen by the option "initialmode".
    enum InitialMode : int32_t {
        INITIAL_SPLASH = 0,
        INITIAL_RACE = 1,
        INITIAL_MENU = 2,
        INITIAL_VALIDATION = 3,
        INITIAL_BENCHMARK = 4,
        INITIAL_CASH = 5,
        INITIAL_CASH_VALIDATION = 6,
        INITIAL_TV = 7,
        INITIAL_PRIVATE_TOURNAMENT = 8,
        INITIAL_ECO_TEST = 9,
        INITIAL_CONVERSION = 10,
    };

    Application();
    // Deletes the modes, documents and configurations; stores the ad
    // statistics into the profile configuration and saves it first.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up steps, in the order the platform code calls them.
    virtual bool PreStartup(FileIO* fileAccess, CommandLineOptions* options);
    // The base body every override runs first: ad and achievement managers,
    // splash and loading modes, display mode, timer slot, menu, common and chat modes.
    virtual bool Startup(CommandLineOptions* options) = 0;
    virtual bool PostStartup(CommandLineOptions* options);
    virtual void CloseSplash();
    virtual bool IsFirstStart() const { return mFirstStart; }
    virtual AdManagerAccess* GetAdManager() const { return mAdManager; }
    // Appends the due statistics commands to the batch; returns how many (0-2).
    virtual int32_t SendStatistics(CommandBatchAccess* batch, ProfileAccess* profile, bool force);
    virtual String GetOmraPath() const { return mOmraPath; }
    virtual void SetOmraPathForEdition(const String& path, const String& edition);
    virtual void SetOmraPath(const String& path);
    virtual Mode* CreateSplashMode();
    virtual Mode* CreateLoadingMode() = 0;
    virtual Mode* CreateMenuMode();
    virtual Mode* CreateXmppMode();
    virtual Mode* CreateCommonMode();
    virtual Mode* CreateValidationMode(Mode* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId,
                                       bool armed);
    virtual Mode* CreateRaceMode();
    virtual void OpenMenu(StateMachineState* initialState);
    // Asks for the main menu from inside a mode's own handling: opening it
    // closes and may delete that mode, so an application with a frame loop
    // opens it after the frame; this one opens it at once.
    virtual void RequestMenu() { OpenMenu(nullptr); }
    // A mode's files did not all load (file: the first that failed): the mode
    // is not opened; the player goes back to the menu, which names the file.
    virtual void OnModeLoadFailed(Mode* mode, const String& file);
    // The file a failed mode load named, once: the menu shows it and it is
    // forgotten; empty when no load failed since.
    String TakeLoadFailure();
    virtual void StartRaceKind8() {}
    // A group race chosen in the chat; the game starts it as a live race.
    virtual void StartGroupRace(int32_t /*groupRaceId*/, const PrivateTournamentInfo& /*record*/) {}
    virtual void StartTournamentRace() {}
    // The tournament challenge's race; the game supplies it.
    virtual void StartTournamentRace(int32_t /*trackId*/, int32_t /*weatherId*/, int32_t /*startValue*/) {}
    // A friend match the server started: the race of every player of the
    // match, under the match's id; the game supplies it.
    virtual void StartFriendMatchRace(int32_t /*trackId*/, int32_t /*weatherId*/, int32_t /*matchId*/) {}
    virtual void OpenValidationMode(int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed);
    virtual void OpenMode(Mode* mode, StateMachineState* initialState);
    virtual void CloseMode(Mode* mode);
    virtual void CloseAllModes();
    virtual bool IsModeOpen(Mode* mode) const;
    // Made by PreStartup; every resource registers with it.
    virtual ResourceManager* GetResourceManager() { return mResourceManager; }
    // The settings window the start function shows before the game; the caller
    // deletes it. This body hands out what the installed launcher factory makes
    // (none without one), so small programs need not override it.
    virtual LauncherBase* CreateLauncher(CommandLineOptions* options);
    virtual GuiSystemAccess* CreateGuiSystem();
    // The protocol of the server sessions; this class has only the engine's
    // default protocol to offer and says so.
    virtual ProtocolAccess* CreateProtocol();
    virtual GuiStackAccess* CreateGuiStack(GuiSystemAccess* guiSystem, const String& name);
    // Named after the owner's type name when an owner is given.
    virtual GuiStackAccess* CreateGuiStack(const String& name, RttiObject* owner);
    virtual StringTable* CreateStringTable(FileIO* fileAccess, CommandLineOptions* options);
    virtual GuiSystemAccess* InitGuiSystem(FileIO* fileAccess);
    virtual String GetGuiFileName() const { return "gui/gui.xml"; }
    virtual void OnShutdown() {}
    // Called when a GUI button other than a slider is activated; nothing here.
    virtual void OnButtonActivated() {}
    virtual void OpenInitialMode();
    virtual void IdleHook() {}
    virtual Renderer* GetRenderer() const;
    virtual SoundRendererAccess* GetSoundRenderer() const;
    virtual double GetTime() const { return mAppTime; }
    virtual double GetRealTime();
    virtual float GetLastFrameTime() const { return mFrameTime; }
    // Adds the seconds elapsed on the application's timer slot to the pending
    // real time and returns it.
    virtual double AccumulateRealTime();
    virtual String GetGameName() const;
    // One frame of the run loop.
    virtual void Update(double frameTime);
    // Input, GUI, network and push events; a null event is not handled.
    virtual bool HandleEvent(Event* event);
    virtual AppConfig* GetAppConfig() const { return mAppConfig; }
    virtual SystemConfig* GetSystemConfig() const { return mSystemConfig; }
    virtual ProfileConfigAccess* GetProfileConfig() const { return mProfileConfig; }
    virtual ProfileAccess* GetActiveProfile() const;
    // Takes the document.
    virtual AppConfig* CreateAppConfig(TiXmlDocument* document) = 0;
    // Makes the application the configuration's host and tournament lookup;
    // the start-up does it for the configuration it creates.
    void ServeAppConfig(AppConfig* config);
    virtual ProfileConfigAccess* CreateProfileConfig() = 0;
    virtual void ResetStatisticsTime() { mLastStatisticsTime = GetTime(); }
    virtual bool LoadSystemConfig();
    virtual bool ReloadAppConfig();
    PropertyContainer* GetProperties() override { return mProperties; }
    virtual int32_t GetOmraMode() const { return mOmraMode; }
    virtual bool IsBroadcastClient() const { return mBroadcastClient; }
    virtual bool IsHqVideo() const { return mHqVideo; }
    void ReplaceTokens(String& text) override;
    void ReplaceTokensWide(std::wstring& text) override;
    virtual void ReplaceTokenByKey(std::wstring& text, const std::wstring& token, const String& prefix,
                                   const String& suffix);
    virtual void ReplaceTokenFromStrings(std::wstring& text, const std::wstring& token, const String& key);
    // The text as UTF-8, Triple-DES encrypted in CBC mode under the text key
    // (TextEncryptionKey) with a zero IV, as base64.
    virtual String EncryptText(const std::wstring& text);
    // A password in the form the servers expect: encrypted as EncryptText
    // does, so that the clear password never travels nor is stored.
    virtual String EncodePassword(const std::wstring& password);
    virtual SoundChannelAccess* GetMenuMusic() const { return mMenuMusic; }
    virtual void StartMenuMusic();
    virtual String GetVersionHashName() const;
    virtual void ClearVersionHash() { mVersionHash = String(); }
    // The version hash the start-up read; empty when none was given.
    const String& GetVersionHash() const { return mVersionHash; }
    // Null when the index is past the end.
    virtual Object* GetSession(int32_t index) const;
    virtual int32_t GetNumberHook() { return -1; }
    virtual bool SceneFileExists(const String& part, const String& trackName);
    virtual bool SceneFileExists(const String& part);
    // Whether the track's scene file exists; an empty scene name means the
    // scene the configuration gives the track.
    virtual bool TrackSceneExists(const String& trackName, const String& sceneName);
    virtual void BuildSceneFileName(String& out, const String& trackName, const String& part,
                                    bool withExtension) const;
    virtual void GetMouseMovement(float& dx, float& dy) const;
    virtual AchievementManagerAccess* GetAchievementManager() const { return mAchievementManager; }
    virtual AchievementManagerAccess* CreateAchievementManager();
    // Keeps the console dialog in step with the current console page.
    virtual void Console();

    // The game adds its server sessions; the application owns them.
    void AddSession(Object* session);
    int32_t GetSessionCount() const { return mSessions.GetQuantity(); }
    double GetTimeScale() const { return mTimeScale; }
    // The developer's factor on race time (F6 halves it, F7 resets it, F8 doubles it).
    void SetTimeScale(double scale) { mTimeScale = scale; }
    bool IsDeveloper() const { return mDeveloper; }
    bool IsTvModeOn() const { return mTvMode; }
    bool IsStartedFlag() const { return mStarted; }
    bool IsMinimizedFrame() const { return mMinimized; }
    int32_t GetInitialMode() const { return mInitialMode; }
    int32_t GetBenchmarkFps() const { return mBenchmarkFps; }
    int32_t GetPrivateTournament() const { return mPrivateTournament; }
    // The group name of the private tournament whose race was started last
    // (the race menus title its start with it).
    const std::wstring& GetPrivateTournamentName() const { return mPrivateTournamentName; }
    void SetPrivateTournamentName(const std::wstring& name) { mPrivateTournamentName = name; }
    const std::wstring& GetNickname() const { return mNickname; }
    bool AreChatFilesLoaded() const { return mChatFilesLoaded; }
    // The GUI document itself (not the chat's) did not load at the last
    // InitGuiSystem: there is no GUI to show anything with.
    bool IsGuiFileMissing() const { return mGuiFileMissing; }
    int32_t GetDispatchIndex() const { return mDispatchIndex; }
    int32_t GetOpenModeCount() const { return mOpenModes.GetQuantity(); }
    // Null outside the list; index 0 is the bottom mode.
    Mode* GetOpenMode(int32_t index) const;
    Mode* GetSplashMode() const { return mSplashMode; }
    Mode* GetLoadingMode() const { return mLoadingMode; }
    Mode* GetMenuMode() const { return mMenuMode; }
    virtual Mode* GetXmppMode() const { return mXmppMode; }
    virtual Mode* GetCommonMode() const { return mCommonMode; }
    Mode* GetValidationMode() const { return mValidationMode; }
    Mode* GetValidationRaceMode() const { return mValidationRaceMode; }
    SectionProfiler* GetProfiler() const { return mProfiler; }
    TiXmlDocument* GetGuiDocument() const { return mGuiDocument; }
    TiXmlDocument* GetStringsDocument() const { return mStringsDocument; }
    GuiDialogAccess* GetConsoleDialog() const { return mConsoleDialog; }
    bool IsObjectSnapshotOn() const { return mObjectSnapshotOn; }
    double GetLastStatisticsTime() const { return mLastStatisticsTime; }

    // Read the application held by the platform system; false without one.
    static bool IsDeveloperMode();
    static bool IsTvMode();
    static bool IsGuiWireframe();
    static int32_t GetTestServerIndex();
    // True once PostStartup ran on the application of the platform system.
    static bool IsStarted();
    // Hands the code to the menu mode's switch to its bad-connection state.
    static void ShowBadConnection(int32_t errorCode);
    // True when the string table holds a non-empty "hide_newregister_button".
    static bool IsNewRegisterButtonHidden();

    // The hidden key sequence that switches the TV mode on.
    static const char* const kHiddenSequence;

protected:
    // Reads the display mode from the system configuration and hands it to the
    // platform system.
    void ApplyDisplayMode();
    // The developer and hidden-sequence keys; true when the key was used up.
    bool HandleKeyEvent(Event* event, bool& handled);
    bool DispatchEvent(Event* event);
    void HandleDeveloperKey(int32_t key, bool& handled, bool& done);
    void ReloadGui();
    void ToggleObjectSnapshot();
    // Loads the merged application configuration document, or null.
    TiXmlDocument* LoadAppConfigDocument(CommandLineOptions* options, FileIO* fileAccess, bool& chatMerged);
    // The platform system's options and file access (null without a system):
    // the application keeps no pointers of its own to what the start function owns.
    static CommandLineOptions* SystemOptions();
    static FileIO* SystemFileAccess();
    void DeleteMode(Mode*& mode);

private:
    String mLoadFailure;
    bool mGuiFileMissing = false;
    bool mStarted;
    bool mFirstStart;
    double mAppTime;
    float mFrameTime;
    double mRealTime;
    double mPendingRealTime;
    int32_t mTimerSlot;
    double mTimeScale;
    bool mMinimized;
    AppConfig* mAppConfig;
    SystemConfig* mSystemConfig;
    ProfileConfigAccess* mProfileConfig;
    PropertyContainer* mProperties;
    ResourceManager* mResourceManager;
    ResourceHost* mResourceHost;
    ApplicationConfigHost* mConfigHost;
    bool mDeveloper;
    bool mBroadcastClient;
    bool mHqVideo;
    int32_t mTestServer;
    int32_t mOmraMode;
    bool mTvMode;
    bool mGuiWireframe;
    TiXmlDocument* mGuiDocument;
    TiXmlDocument* mStringsDocument;
    SoundChannelAccess* mMenuMusic;
    Array<Ptr<Object>> mSessions;
    int32_t mHiddenKeyPos;
    float mMouseMovement[2];
    Mode* mSplashMode;
    Mode* mLoadingMode;
    Mode* mMenuMode;
    Array<Mode*> mOpenModes;
    int32_t mDispatchIndex;
    Mode* mXmppMode;
    Mode* mCommonMode;
    Mode* mValidationMode;
    Mode* mValidationRaceMode;
    SectionProfiler* mProfiler;
    double mLastStatisticsTime;
    AdManagerAccess* mAdManager;
    String mOmraPath;
    GuiDialogAccess* mConsoleDialog;
    bool mObjectSnapshotOn;
    int32_t mPrivateTournament;
    std::wstring mPrivateTournamentName;
    std::wstring mNickname;
    std::wstring mGameText;
    bool mChatFilesLoaded;
    int32_t mInitialMode;
    int32_t mBenchmarkFps;
    AchievementManagerAccess* mAchievementManager;
    String mVersionHash;
    LocalListenerAccess* mLocalListener;
};

} // namespace Ro3
