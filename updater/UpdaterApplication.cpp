/*
 * Carries one updater run from the command line to the process's exit code. Run is the path: it
 * gives the watchdog its crash callback, lets RenewUpdater end the run early, unpacks a fresh
 * installation if one is needed, then calls Init, shows the window and repeats StatusStep until
 * the window closes, after which StartGame runs and the watchdog is polled. The steps share their
 * state through members, and the static gCurrent leads the watchdog's plain callback back to the
 * object.
 */
#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "core/codecs/Base64.h"
#include "core/codecs/GatherClockEntropy.h"
#include "core/text/TextConversion.h"
#include "updater/Extractor.h"
#include "updater/GameStart.h"
#include "updater/InstalledFiles.h"
#include "updater/OmraContentUpdater.h"
#include "updater/OptionText.h"
#include "updater/PatchUpdater.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterTexts.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Ro3 {

namespace {

// The message ids of the 13 window texts, in their order.
const char* const kTextIds[UpdaterApplication::TextCount] = {
    "error",          "checking version...", "new updater",    "play",       "packets",
    "skip",           "remain",              "failed temp file", "failed updater", "omra check",
    "omra download",  "extracting",          "cancel",
};

// The watchdog server's report of a watched program that ended abnormally,
// asked for the report page itself or could not be started; the application
// reports a crash only for a program that ran.
void ReportCrashToApplication(const String& program, const String& /*text*/, int32_t exitCode,
                              const String& /*logFile*/, bool emergency)
{
    // The callback carries no object, so the application is found through the static pointer; a
    // report that comes after its destructor is dropped.
    UpdaterApplication* application = UpdaterApplication::GetCurrent();
    if (application == nullptr)
        return;
    if (exitCode == kProcessNotStarted && !emergency)
        application->ReportFailedStart(program);
    else
        application->ReportCrash(exitCode, emergency);
}

// The file name of the command line's program path (after the last '/' or '\').
String ProgramFileName(const String& commandLine)
{
    CommandLineOptions options(commandLine.GetText());
    String programPath;
    char* path = nullptr;
    if (options.GetFileName(path) > 0) {
        programPath = path;
        delete[] path;
    }
    // The later of the two separators counts: in "a/b\c" they stand at 1 and 3, so the name starts
    // at 4 and is "c".
    const int32_t nameStart = std::max(programPath.FindLast('/'), programPath.FindLast('\\')) + 1;
    return programPath.MidFrom(nameStart);
}

} // namespace

UpdaterApplication* UpdaterApplication::gCurrent = nullptr;

// The built-in update server is the local one (tools/updateserver.py on port
// 80); the setting RO3_UPDATE_HOST names another (UpdateSettings).
const char* const UpdaterApplication::kDefaultUpdateHost = "127.0.0.1";
const char* const UpdaterApplication::kDefaultCrashUrl = "http://127.0.0.1/errorHandler.aspx?";
const char* const UpdaterApplication::kDefaultConfigFile = "gameconfig.bin";
const char* const UpdaterApplication::kLegacyConfigFile = "config.bin";
const char* const UpdaterApplication::kDefaultUpdaterName = "updater";

void UpdaterApplication::Pause(int32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The installed number starts at -1, so that 0 already counts as newer in KeepInstalledNumber. The
// renewal's 180 tries with 300 ms between them pause for at most 179 * 300 ms, about 54 seconds.
UpdaterApplication::UpdaterApplication()
    : mOmraUpdate(false), mNoHash(false), mLocal(false), mTest(false), mRestricted(false), mHidden(false),
      mPolling(true), mModules(0, 1), mUpdaterVersion(0), mServices(nullptr), mStatusBusy(0), mNoWait(false),
      mReleaseFresh(false), mWideGameLog(false), mConfigFile(kDefaultConfigFile), mRelease(false),
      mGameLogFile("game.log"), mCrashUrl(kDefaultCrashUrl), mLastPatchState(PatchUpdater::Offline), mStatus(0),
      mUpdateSucceeded(false), mLegacyConfig(false), mAppTitle("Morvelund"), mQuitRequested(false),
      mUpdateHost(kDefaultUpdateHost), mLastDisplaySecond(-1), mInstalledNumber(-1), mAskedMode(AskedNone),
      mRenewAttempts(180), mRenewDelayMs(300)
{
    gCurrent = this;
}

UpdaterApplication::~UpdaterApplication()
{
    mPatchUpdater.reset();
    mWindow.reset();
    mOptions.reset();
    mExtractor.reset();
    mOmraUpdater.reset();
    UpdaterTexts::Destroy();
    // An application made later has taken the pointer over and keeps it.
    if (gCurrent == this)
        gCurrent = nullptr;
}

void UpdaterApplication::SetWindow(UpdaterWindow* window) { mWindow.reset(window); }

int32_t UpdaterApplication::Run(int32_t instanceFlag, const String& commandLine, WinWatchdogServer* services)
{
    mServices = services;
    if (mServices != nullptr)
        mServices->Start("server", commandLine, ReportCrashToApplication);
    // False covers both a finished and a failed replacement, so either way the exit code is 0.
    if (!RenewUpdater(commandLine)) {
        UpdaterLog("UpgradeUpdater");
        return 0;
    }
    if (ChooserNeeded()) {
        UpdaterLog("start chooser");
        StartChooser();
        ReleaseRunOnceMutex();
    }
    if (ExtractorNeeded()) {
        mExtractor = std::make_unique<Extractor>();
        // The packets hold the game and the updater: they are unpacked
        // executable under the names Init will read from the configuration
        // that the preconfiguration becomes.
        String updaterName = mExtractor->GetOption("updater");
        if (updaterName.IsEmpty())
            updaterName = ProgramFileName(commandLine);
        RegisterExecutableNames(updaterName, mExtractor->GetOption("execute"));
        if (mWindow == nullptr ||
            !mWindow->Init(instanceFlag, commandLine, mServices, mLanguage, mAppTitle, mPatchUpdater.get(), true,
                           false)) {
            ReleaseRunOnceMutex();
            UpdaterLog("init extractor window error");
            return 4;
        }
        mWindow->SetVisible(true);
        // The language has to be known before LoadTexts, which picks the texts by it, and the
        // texts before the window is given any.
        mLanguage = mExtractor->GetLanguage();
        LoadTexts();
        mWindow->SetStatusText(mTexts[TextExtracting]);
        mWindow->SetButtonText(mTexts[TextCancel]);
        if (AcquireRunOnceMutex()) {
            // The window is served before each step, so closing it stops the installation between
            // two steps. The loop also ends when the extraction failed; Init then decides whether
            // the run can go on.
            do {
                if (!mWindow->Update()) {
                    ReleaseRunOnceMutex();
                    UpdaterLog("installation interrupted");
                    return 0;
                }
            } while (ExtractorStep());
        }
        mWindow->Close();
        mExtractor.reset();
        ReleaseRunOnceMutex();
    }

    if (!Init(commandLine)) {
        UpdaterLog("return error RETURN_INIT");
        return 4;
    }
    String value;
    if (HasOption(*mOptions, "release") || mOptions->GetString("hash", value) > 0 ||
        mOptions->GetString("install", value) > 0)
        return 0;

    // The watchdog gets the options as parameters; BuildCrashReport reads from the same server
    // object.
    if (mServices != nullptr) {
        int32_t index = 0;
        String name;
        while (NextPair(*mOptions, index, name, value))
            mServices->SetParameter(name, value);
    }

    if (mWindow == nullptr ||
        !mWindow->Init(instanceFlag, commandLine, mServices, mLanguage, mAppTitle, mPatchUpdater.get(), !mRestricted,
                       !mHidden)) {
        ReleaseRunOnceMutex();
        UpdaterLog("init window error");
        return 4;
    }
    mWindow->SetVisible(!mHidden);
    // The kill-switch check may take its tries' time limits: the window says
    // what is going on meanwhile.
    mWindow->SetStatusText(mTexts[TextCheckingVersion]);
    // Asked before the loop, because neither StatusStep nor StartGame may run after a notice.
    if (CheckDeactivated()) {
        mWindow->Close();
        return 0;
    }
    mWindow->SetButtonText(mTexts[TextSkip]);
    mStatus = 1;
    for (;;) {
        // Kept from before the quit handling: a window closed by this pass still gets one
        // StatusStep, and one already closed still gets PrepareGameStart if quitting was
        // requested.
        const bool closed = !mWindow->Update();
        // A restricted run holds the request back until the update has succeeded; otherwise it
        // takes effect at once.
        if (mQuitRequested && (!mRestricted || mUpdateSucceeded)) {
            mWindow->StopTimer();
            PrepareGameStart();
            mWindow->Close();
        }
        if (closed)
            break;
        StatusStep();
        // Parsing goes on without a pause, as 100 ms per step would hold it to ten steps a second.
        // While mNoWait is set StatusStep does nothing, so the pause returns to keep the loop from
        // spinning.
        const bool parsing = mPatchUpdater != nullptr && mPatchUpdater->GetState() == PatchUpdater::ParsingVersionFile;
        if (!parsing || mNoWait)
            Pause(100);
    }
    const int32_t code = mWindow->GetExitCode();
    StartGame();
    UpdaterLog(FormatString("return %d", code));

    // Keeps the process alive while the watchdog has work, so that its reports still find the
    // application.
    while (mPolling && mServices != nullptr && mServices->Update())
        Pause(100);
    return code;
}

void UpdaterApplication::LoadTexts()
{
    UpdaterTexts& texts = UpdaterTexts::Instance();
    if (!mLanguage.IsEmpty())
        texts.SetCurrentLanguage(mLanguage);
    // kTextIds and enum Text are matched by place alone: an id inserted in only one of them shifts
    // the texts after it.
    for (int i = 0; i < TextCount; ++i)
        mTexts[i] = texts.Get(kTextIds[i], texts.GetCurrentLanguage());
}

String UpdaterApplication::MakeInstallationId()
{
    uint8_t bytes[16];
    GatherClockEntropy(bytes, 16);
    return Base64Encode(bytes, 16);
}

String UpdaterApplication::GetBasePath() const
{
    return "/" + mGame + "/" + mPlatform + (mTest ? "/test/" : "/live/") + mEdition + "/";
}

// Only fills the fields for the start and calls BeforeExit; nothing is started here. Without a
// patch updater the program is empty.
void UpdaterApplication::Restart()
{
    mStartProgram = mPatchUpdater != nullptr ? mPatchUpdater->GetFileName() : String();
    UpdaterLog("restart " + mStartProgram);
    mStartArguments = BuildCommandLine(mStartArguments, *mOptions);
    BeforeExit();
}

void UpdaterApplication::Exit()
{
    UpdaterLog("exit");
    BeforeExit();
}

} // namespace Ro3
