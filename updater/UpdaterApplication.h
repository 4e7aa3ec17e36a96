#pragma once
// The updater's application object: reads its options and configuration file,
// runs the special modes, shows the progress window while the update runs,
// then starts the game as a watched child and waits for it. One per process.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class CommandLineOptions;
class Extractor;
class OmraContentUpdater;
class PatchUpdater;
struct PacketFileEntry;
class UpdaterWindow;
class WinWatchdogServer;

class UpdaterApplication {
public:
    // The 13 window texts LoadTexts fills, by their place.
    enum Text {
        TextError,
        TextCheckingVersion,
        TextNewUpdater,
        TextPlay,
        TextPackets,
        TextSkip,
        TextRemain,
        TextFailedTempFile,
        TextFailedUpdater,
        TextOmraCheck,
        TextOmraDownload,
        TextExtracting,
        TextCancel,
        TextCount
    };

    UpdaterApplication();
    virtual ~UpdaterApplication();
    UpdaterApplication(const UpdaterApplication&) = delete;
    UpdaterApplication& operator=(const UpdaterApplication&) = delete;

    // The one application of the process, or null.
    static UpdaterApplication* GetCurrent() { return gCurrent; }

    virtual void StatusStep();
    // From the window thread: the button was pressed (and the skip confirmed).
    virtual void RequestQuit() { mQuitRequested = true; }
    // From the window thread: StatusStep does nothing while the skip question
    // is open.
    virtual void SetNoWait(bool noWait) { mNoWait = noWait; }
    // The whole run; the result is the process's exit code: 0 after a normal
    // run or a special mode, 4 when Init or the window fails.
    virtual int32_t Run(int32_t instanceFlag, const String& commandLine, WinWatchdogServer* services);
    virtual bool Init(const String& commandLine);
    virtual void StartGame();
    virtual void BeforeExit() {}
    // Takes the options; false when a required one is missing or the
    // configuration does not fit this updater.
    virtual bool ParseOptions(CommandLineOptions* options);
    virtual void LoadTexts();
    // A copy running under another name than the installed updater (option
    // "updater", "updater" without one) is a new updater: it replaces the
    // installed file (through a temporary file renamed over it) and starts it
    // with " -delete \"<own name>\"" and the command line. The installed
    // updater deletes that copy. False when this process must end now.
    virtual bool RenewUpdater(const String& commandLine);
    // The watched game ended with exitCode (or asked for the report page):
    // the crash-report page opens with the address of BuildCrashReport.
    virtual void ReportCrash(int32_t exitCode, bool emergency);
    // A watched program could not be started: logged as such, no report.
    virtual void ReportFailedStart(const String& program);
    virtual String BuildCrashReport(int32_t exitCode);
    // Opens the address in the browser; tests look instead.
    virtual void OpenCrashPage(const String& address, bool noActivate);
    // Tries and pause of the renewal's wait for a locked file.
    void SetRenewAttempts(int32_t attempts, int32_t delayMs)
    {
        mRenewAttempts = attempts;
        mRenewDelayMs = delayMs;
    }
    // The kill switch: with restricted set, a notice on the update server
    // ("deactivated.txt.bin" in the version files' folder) is shown and the
    // run ends without update or game. True when it was shown.
    virtual bool CheckDeactivated();
    virtual void Release();
    // Writes the packet of the entries (read from the source folder) into the
    // target folder as tag "_" [first module "_"] name; its size in bytes, or
    // 0 with errorText set.
    virtual int64_t WriteArchive(const String& name, const std::vector<PacketFileEntry>& entries);
    virtual void WriteUpdaterHash();
    // One packet record of the new version file: the accumulator's digest,
    // url "/" tag "_" [first module "_"] name, size and type, then the
    // entries' paths and an empty line. Empties the entries.
    virtual void WriteVersionLine(FILE* file, uint8_t* accumulator, const String& name, int64_t size,
                                  std::vector<PacketFileEntry>& entries, const char* type);
    virtual void Restart();
    virtual void PrepareGameStart();
    virtual void Exit();
    virtual bool ShowProgress();
    // One step of the ad-content update; false when it has ended (a failure
    // is shown).
    virtual bool OmraStep();
    // One step of a fresh installation's extraction; false when it has ended
    // (a failure is shown).
    virtual bool ExtractorStep();
    // A chooser of installations would start here; this build has none.
    virtual void StartChooser() {}
    virtual bool AcquireRunOnceMutex() = 0;
    virtual void ReleaseRunOnceMutex() = 0;

    // The patch updater Init makes; tests give their own.
    virtual PatchUpdater* CreatePatchUpdater(const String& host, const String& programPath,
                                             const String& versionPath);
    // A new installation id: base64 of 16 bytes of clock entropy (24 characters).
    virtual String MakeInstallationId();
    // Installs one packet file of the working folder (InstallPacketFile).
    virtual bool InstallPacket(const String& path, std::wstring& error);

    // The server folder of the version files: "/" game "/" platform, "/test/"
    // or "/live/", edition "/".
    String GetBasePath() const;
    // The server path of the newest version file, built by Init.
    const String& GetVersionPath() const { return mVersionPath; }
    const String& GetGame() const { return mGame; }
    const String& GetEdition() const { return mEdition; }
    const String& GetLanguage() const { return mLanguage; }
    const String& GetConfigFile() const { return mConfigFile; }
    const String& GetUpdaterName() const { return mUpdaterName; }
    const String& GetStartProgram() const { return mStartProgram; }
    const String& GetStartArguments() const { return mStartArguments; }
    const String& GetAppTitle() const { return mAppTitle; }
    const String& GetCrashUrl() const { return mCrashUrl; }
    const String& GetInstallation() const { return mInstallation; }
    // The release options by their place: old_version, old_hashes, new_version,
    // new_hashes, source, target, tag, url, platform.
    void SetReleaseOption(int32_t index, const String& value) { mReleaseOptions[index] = value; }
    const Array<String>& GetModules() const { return mModules; }
    const String& GetUpdateHost() const { return mUpdateHost; }
    const std::wstring& GetErrorText() const { return mErrorText; }
    int32_t GetInstalledNumber() const { return mInstalledNumber; }
    const std::wstring& GetText(Text text) const { return mTexts[text]; }
    CommandLineOptions* GetOptions() const { return mOptions.get(); }
    UpdaterWindow* GetWindow() const { return mWindow.get(); }
    PatchUpdater* GetPatchUpdater() const { return mPatchUpdater.get(); }
    OmraContentUpdater* GetOmraUpdater() const { return mOmraUpdater.get(); }
    WinWatchdogServer* GetServices() const { return mServices; }
    int32_t GetStatus() const { return mStatus; }
    int32_t GetUpdaterVersion() const { return mUpdaterVersion; }
    bool IsRestricted() const { return mRestricted; }
    bool IsHidden() const { return mHidden; }
    bool IsPolling() const { return mPolling; }
    bool IsTest() const { return mTest; }
    bool IsLegacyConfig() const { return mLegacyConfig; }
    bool HasUpdateSucceeded() const { return mUpdateSucceeded; }
    bool IsNoWait() const { return mNoWait; }
    bool IsQuitRequested() const { return mQuitRequested; }

    // The update server and its built-in defaults.
    static const char* const kDefaultUpdateHost;
    static const char* const kDefaultCrashUrl;
    static const char* const kDefaultConfigFile;
    static const char* const kLegacyConfigFile;
    static const char* const kDefaultUpdaterName;

    // Install packets are closed after the file that takes their input
    // beyond this many bytes.
    static constexpr int64_t kInstallPacketLimit = 3145727;

protected:
    // A release input file whole, when it opens; larger than a digest list
    // may be sets errorText.
    bool ReadReleaseInput(const String& path, std::string& text);
    void SetWindow(UpdaterWindow* window);
    // Reads the configuration file and merges it with the command line; false
    // (after "bad config file") when it cannot be read and no mode that goes
    // without it was asked for.
    bool MergeOptions(const String& commandLine, CommandLineOptions& commandOptions);
    // The updater and the game (when named) are the files that packets
    // install executable.
    void RegisterExecutableNames(const String& updaterName, const String& execute);
    // The remaining time and rate under the progress (states 2, 4 and 6).
    void ShowTransfer(int32_t state);
    // Keeps the update number of the version now installed in the
    // configuration file ("-installedupdate"), when it is newer than the one
    // kept there: a version file older than it is refused later.
    void KeepInstalledNumber(int32_t number);

    String mGame;
    String mEdition;
    String mPlatform;
    String mOmraPath;
    bool mOmraUpdate;
    bool mNoHash;
    bool mLocal;
    bool mTest;
    bool mRestricted;
    bool mHidden;
    bool mPolling;
    String mInstallation;
    String mLocalVersionFile;
    Array<String> mModules;
    int32_t mUpdaterVersion;
    std::unique_ptr<UpdaterWindow> mWindow;
    std::unique_ptr<PatchUpdater> mPatchUpdater;
    WinWatchdogServer* mServices;
    std::unique_ptr<CommandLineOptions> mOptions;
    std::unique_ptr<Extractor> mExtractor;
    std::unique_ptr<OmraContentUpdater> mOmraUpdater;
    int32_t mStatusBusy;
    std::atomic<bool> mNoWait;
    bool mReleaseFresh;
    bool mWideGameLog;
    String mConfigFile;
    bool mRelease;
    String mInstall;
    String mExecute;
    String mHash;
    String mGameLogFile;
    String mCrashUrl;
    String mProgramPath;
    String mUpdaterName;
    String mLanguage;
    String mStartProgram;
    String mStartArguments;
    int32_t mLastPatchState;
    std::wstring mErrorText;
    String mReleaseOptions[9];
    std::wstring mTexts[TextCount];
    int32_t mStatus;
    bool mUpdateSucceeded;
    bool mLegacyConfig;
    String mAppTitle;
    std::atomic<bool> mQuitRequested;
    String mVersionPath;
    String mUpdateHost;
    // The elapsed second of the last rate display.
    int32_t mLastDisplaySecond;
    // The update number of the newest version installed, as the configuration
    // file keeps it; -1 when it keeps none.
    int32_t mInstalledNumber;

    // The mode the command line asked for, which wins over the
    // configuration's game to start (hash needs no such rule: it is read first).
    enum AskedMode { AskedNone, AskedRelease, AskedInstall };
    AskedMode mAskedMode;
    int32_t mRenewAttempts;
    int32_t mRenewDelayMs;

private:
    // The configuration's record of the newest version installed.
    static constexpr const char* kInstalledNumberOption = "installedupdate";

    static void Pause(int32_t milliseconds);

    static UpdaterApplication* gCurrent;
};

} // namespace Ro3
