#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/system/HardwareInfo.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "core/codecs/Base64.h"
#include "core/codecs/GatherClockEntropy.h"
#include "core/files/ScrambleFileData.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "net/protocol/ProxySettings.h"
#include "platform/process/DescriptorIo.h"
#include "platform/process/UrlOpener.h"
#include "updater/CrashReport.h"
#include "updater/Extractor.h"
#include "updater/FileDigests.h"
#include "updater/GameStart.h"
#include "updater/InstalledFiles.h"
#include "updater/LumArchive.h"
#include "updater/OptionText.h"
#include "updater/OmraContentUpdater.h"
#include "updater/PatchUpdater.h"
#include "updater/ReleaseLists.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterTexts.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Ro3 {

UpdaterApplication* UpdaterApplication::gCurrent = nullptr;

// The built-in update server is the local one (tools/updateserver.py on port
// 80); the setting RO3_UPDATE_HOST names another (UpdateSettings).
const char* const UpdaterApplication::kDefaultUpdateHost = "127.0.0.1";
const char* const UpdaterApplication::kDefaultCrashUrl = "http://127.0.0.1/errorHandler.aspx?";
const char* const UpdaterApplication::kDefaultConfigFile = "gameconfig.bin";
const char* const UpdaterApplication::kLegacyConfigFile = "config.bin";
const char* const UpdaterApplication::kDefaultUpdaterName = "updater";

namespace {

// The message ids of the 13 window texts, in their order.
const char* const kTextIds[UpdaterApplication::TextCount] = {
    "error",          "checking version...", "new updater",    "play",       "packets",
    "skip",           "remain",              "failed temp file", "failed updater", "omra check",
    "omra download",  "extracting",          "cancel",
};

// The configuration's record of the newest version installed.
const char* const kInstalledNumberOption = "installedupdate";

const char* const kReleaseOptionNames[9] = {"old_version", "old_hashes", "new_version", "new_hashes", "source",
                                            "target",      "tag",        "url",         "platform"};

void Pause(int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A value appended to the merged option text stays one token when it is read
// back: one that holds a separator goes in double quotes.
String OptionValueText(const String& value)
{
    bool separated = value.IsEmpty();
    for (int32_t i = 0; i < value.GetLength() && !separated; ++i) {
        const char c = value.GetText()[i];
        separated = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }
    if (!separated || value.Find('"') >= 0)
        return value;
    return "\"" + value + "\"";
}

void AppendOption(std::string& text, const char* name, const String& value)
{
    text.append("-").append(name).append("\n").append(OptionValueText(value).GetText()).append("\n");
}

// The modes that Init runs by itself (hash, release, install) are asked for on
// the command line, and a configuration file never hides them. They go before
// the configuration's text, so that the command line's values come first.
void AppendModeOptions(CommandLineOptions& commandOptions, std::string& text)
{
    String value;
    if (commandOptions.GetString("hash", value) > 0)
        AppendOption(text, "hash", value);
    if (commandOptions.GetString("install", value) > 0)
        AppendOption(text, "install", value);
    if (!HasOption(commandOptions, "release"))
        return;
    // A flag counts whatever follows it, also another option's name.
    text.append("-release\n1\n");
    for (const char* name : kReleaseOptionNames) {
        if (commandOptions.GetString(name, value) > 0)
            AppendOption(text, name, value);
    }
    if (commandOptions.GetString("module", value) > 0)
        AppendOption(text, "module", value);
}

// The command line's options by name, read in one pass: a lookup per allowed
// name would read the whole line again for each of them.
class CommandLineIndex {
public:
    explicit CommandLineIndex(const CommandLineOptions& options) : mOptions(options)
    {
        for (int32_t i = 1; i < options.GetCount(); ++i) {
            const char* token = options.GetToken(i).GetText();
            if (token[0] == '-')
                mFirst.emplace(token + 1, i);
        }
    }
    // As CommandLineOptions::GetString finds it: the value after the first
    // "-name", unless that value is missing or is itself an option's name.
    bool Find(const char* name, String& value) const
    {
        const auto found = mFirst.find(name);
        if (found == mFirst.end() || found->second + 1 >= mOptions.GetCount())
            return false;
        const String& token = mOptions.GetToken(found->second + 1);
        if (token.GetText()[0] == '-')
            return false;
        value = token;
        return true;
    }

private:
    const CommandLineOptions& mOptions;
    std::unordered_map<std::string, int32_t> mFirst;
};

// For each comma-separated name of the list, in order until an empty one, the
// command line's value when it has that option: LF, "-", name, LF, value.
void AppendAllowedOptions(const String& allowed, const CommandLineOptions& commandOptions, std::string& text)
{
    const CommandLineIndex index(commandOptions);
    const char* list = allowed.GetText();
    const int32_t length = allowed.GetLength();
    for (int32_t start = 0; start <= length;) {
        int32_t end = start;
        while (end < length && list[end] != ',')
            ++end;
        const String name = String(end - start, list + start).Trim();
        if (name.IsEmpty())
            break;
        String value;
        if (index.Find(name.GetText(), value))
            text.append("\n-").append(name.GetText()).append("\n").append(OptionValueText(value).GetText());
        start = end + 1;
    }
}

// The watchdog server's report of a watched program that ended abnormally,
// asked for the report page itself or could not be started; the application
// reports a crash only for a program that ran.
void ReportCrashToApplication(const String& program, const String& /*text*/, int32_t exitCode,
                              const String& /*logFile*/, bool emergency)
{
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
    const int32_t nameStart = std::max(programPath.FindLast('/'), programPath.FindLast('\\')) + 1;
    return programPath.MidFrom(nameStart);
}

// Copies the file over target through a temporary file beside it, renamed
// into place: the installed file is whole, old or new, at every moment.
bool ReplaceFileWith(const String& source, const String& target)
{
    FILE* in = std::fopen(source.GetText(), "rb");
    if (in == nullptr)
        return false;
    std::string temporary = std::string(target.GetText()) + ".renew-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::fclose(in);
        return false;
    }
    bool copied = true;
    char block[65536];
    size_t got = 0;
    while (copied && (got = std::fread(block, 1, sizeof(block), in)) > 0)
        copied = WriteFully(fd, block, got);
    copied = copied && std::ferror(in) == 0;
    std::fclose(in);
    copied = fchmod(fd, 0755) == 0 && copied && fsync(fd) == 0;
    copied = close(fd) == 0 && copied;
    if (!copied || rename(temporary.c_str(), target.GetText()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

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
    if (gCurrent == this)
        gCurrent = nullptr;
}

void UpdaterApplication::SetWindow(UpdaterWindow* window) { mWindow.reset(window); }

int32_t UpdaterApplication::Run(int32_t instanceFlag, const String& commandLine, WinWatchdogServer* services)
{
    mServices = services;
    if (mServices != nullptr)
        mServices->Start("server", commandLine, ReportCrashToApplication);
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
        mLanguage = mExtractor->GetLanguage();
        LoadTexts();
        mWindow->SetStatusText(mTexts[TextExtracting]);
        mWindow->SetButtonText(mTexts[TextCancel]);
        if (AcquireRunOnceMutex()) {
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
    if (CheckDeactivated()) {
        mWindow->Close();
        return 0;
    }
    mWindow->SetButtonText(mTexts[TextSkip]);
    mStatus = 1;
    for (;;) {
        const bool closed = !mWindow->Update();
        if (mQuitRequested && (!mRestricted || mUpdateSucceeded)) {
            mWindow->StopTimer();
            PrepareGameStart();
            mWindow->Close();
        }
        if (closed)
            break;
        StatusStep();
        const bool parsing = mPatchUpdater != nullptr && mPatchUpdater->GetState() == PatchUpdater::ParsingVersionFile;
        if (!parsing || mNoWait)
            Pause(100);
    }
    const int32_t code = mWindow->GetExitCode();
    StartGame();
    UpdaterLog(FormatString("return %d", code));

    while (mPolling && mServices != nullptr && mServices->Update())
        Pause(100);
    return code;
}

bool UpdaterApplication::MergeOptions(const String& commandLine, CommandLineOptions& commandOptions)
{
    const String previous = mConfigFile;
    String configName;
    if (commandOptions.GetString("config", configName) > 0)
        mConfigFile = configName;
    String configText;
    if (!ReadScrambledTextFile(mConfigFile, configText)) {
        String value;
        const bool modeWithoutConfig =
            HasOption(commandOptions, "release") || commandOptions.GetString("hash", value) > 0;
        if (mConfigFile.EqualsNoCase(previous) && ReadScrambledTextFile(kLegacyConfigFile, configText)) {
            mLegacyConfig = true;
            mConfigFile = kLegacyConfigFile;
        } else if (!modeWithoutConfig) {
            UpdaterLog("bad config file");
            std::fputs("bad config file\n", stdout);
            std::fflush(stdout);
            return false;
        } else {
            UpdaterLog("bad config file ignored.");
            mOptions = std::make_unique<CommandLineOptions>(commandLine.GetText());
            return true;
        }
    }

    // Built in one buffer: a configuration may name tens of thousands of
    // options, and each String append would copy the whole text again.
    std::string text = "\"";
    text.append(mProgramPath.GetText()).append("\"\n");
    AppendModeOptions(commandOptions, text);
    text.append(configText.GetText(), static_cast<size_t>(configText.GetLength()));
    CommandLineOptions configOptions(configText.GetText());
    // Read from the configuration alone: no command line may lower it.
    int32_t installed = -1;
    if (configOptions.GetInt(kInstalledNumberOption, installed) > 0 && installed >= 0)
        mInstalledNumber = installed;
    String allowed;
    if (configOptions.GetString("allowedgameflags", allowed) > 0)
        AppendAllowedOptions(allowed, commandOptions, text);
    const String merged(static_cast<int32_t>(text.size()), text.data());
    mOptions = std::make_unique<CommandLineOptions>(merged.GetText());

    String installation;
    if (mOptions->GetString("installation", installation) <= 0) {
        const String addition = "\n-installation " + MakeInstallationId();
        WriteScrambledTextFile(configText + addition, mConfigFile);
        mOptions = std::make_unique<CommandLineOptions>((merged + addition).GetText());
    }
    return true;
}

bool UpdaterApplication::Init(const String& commandLine)
{
    UpdaterLog("init");
    CommandLineOptions commandOptions(commandLine.GetText());
    char* path = nullptr;
    if (commandOptions.GetFileName(path) > 0) {
        mProgramPath = path;
        delete[] path;
    }
    String install;
    mAskedMode = HasOption(commandOptions, "release")                 ? AskedRelease
                 : commandOptions.GetString("install", install) > 0 ? AskedInstall
                                                                      : AskedNone;

    if (HasOption(commandOptions, "check"))
        mOptions = std::make_unique<CommandLineOptions>(commandLine.GetText());
    else if (!MergeOptions(commandLine, commandOptions))
        return false;

    // ParseOptions takes the object as its own.
    if (!ParseOptions(mOptions.release()))
        return false;
    LoadTexts();

    if (!mHash.IsEmpty()) {
        WriteUpdaterHash();
        if (!mErrorText.empty()) {
            ShowUpdaterLastError(mErrorText);
            return false;
        }
        return true;
    }

    String modules;
    for (const String& module : mModules)
        modules += module + ".";
    mVersionPath = GetBasePath() + "_" + (mModules.GetQuantity() > 0 ? modules : String("main.")) + "txt.bin";

    // The game and the updater are installed executable, also from a local packet.
    String executable = mExecute;
    if (executable.IsEmpty() && mOptions->GetString("execute", executable) <= 0)
        executable = String();
    RegisterExecutableNames(mUpdaterName, executable);

    if (!mInstall.IsEmpty() || mRelease) {
        if (mRelease)
            Release();
        else
            InstallPacket(mInstall, mErrorText);
        if (!mErrorText.empty()) {
            ShowUpdaterLastError(mErrorText);
            return false;
        }
        return true;
    }

    // Files of an install stopped before their rename (a crash, a kill) are
    // those older than this holder of the lock: no other updater writes now.
    timespec lockTime{};
    clock_gettime(CLOCK_REALTIME, &lockTime);
    if (!AcquireRunOnceMutex())
        return false;
    if (const int removed = RemoveStaleInstallTemporaries(lockTime); removed > 0)
        UpdaterLog(FormatString("removed %d stale temporary file(s) of an earlier install", removed));
    // An installation unpacked without execute bits is mended here: an update
    // rewrites only the files that changed, so it would never be.
    for (const String& name : {mUpdaterName, executable}) {
        if (MendExecutableMode(std::string(name.GetText(), static_cast<size_t>(name.GetLength()))))
            UpdaterLog("made executable " + name);
    }
    mUpdateHost = UpdateSettings::GetHost();
    LoadPublicKey();
    UpdaterLog("connect");
    mPatchUpdater.reset(CreatePatchUpdater(mUpdateHost, mProgramPath, mVersionPath));
    if (mPatchUpdater != nullptr) {
        PatchUpdaterOptions options;
        options.game = mGame;
        options.modules.assign(mModules.GetElements(), mModules.GetElements() + mModules.GetQuantity());
        options.basePath = GetBasePath();
        options.installation = mInstallation;
        options.noHash = mNoHash;
        options.local = mLocal;
        options.localFile = mLocalVersionFile;
        options.installedNumber = mInstalledNumber;
        mPatchUpdater->Configure(options);
        String proxyHost;
        int32_t proxyPort = 0;
        if (ReadProxySettings(proxyHost, proxyPort) && !proxyHost.IsEmpty())
            mPatchUpdater->SetProxy(proxyHost, proxyPort);
    }
    if (mOmraUpdate)
        mOmraUpdater = std::make_unique<OmraContentUpdater>(OmraContentUpdater::GetServiceUrl(), mOmraPath, mGame,
                                                            mEdition);
    return true;
}

bool UpdaterApplication::ParseOptions(CommandLineOptions* options)
{
    mOptions.reset(options);
    if (options == nullptr)
        return false;
    char* path = nullptr;
    if (options->GetFileName(path) <= 0) {
        UpdaterLog("UpdaterApplication::ParseOptions: no program path");
        return false;
    }
    mProgramPath = path;
    delete[] path;
    // An installed updater that is not told its installed name takes its own,
    // so that it never counts itself as a new copy.
    const int32_t nameStart = std::max(mProgramPath.FindLast('/'), mProgramPath.FindLast('\\')) + 1;
    mUpdaterName = mProgramPath.MidFrom(nameStart);

    if (HasOption(*options, "noencryption"))
        SetScrambling(false);
    if (options->GetString("hash", mHash) > 0)
        return true;

    const char* const required[] = {"language", "edition", "game"};
    String* const targets[] = {&mLanguage, &mEdition, &mGame};
    // An empty word would name no server path and no lock of its own.
    for (int i = 0; i < 3; ++i) {
        if (options->GetString(required[i], *targets[i]) <= 0 || targets[i]->IsEmpty()) {
            UpdaterLog(FormatString("UpdaterApplication::ParseOptions: option '%s' missing", required[i]));
            return false;
        }
    }
    if (mLegacyConfig && !mGame.EqualsNoCase("pellwick")) {
        UpdaterLog("UpdaterApplication::ParseOptions: config.bin belongs to another game");
        return false;
    }
    options->GetString("gamelogfile", mGameLogFile);
    options->GetString("bugreport", mCrashUrl);

    // A mode asked for on the command line comes before the configuration's game.
    if (HasOption(*options, "check")) {
        UpdaterLog("ERROR: commandline option \"check\" does not exist anymore!");
    } else if (mAskedMode == AskedRelease) {
        mRelease = true;
    } else if (mAskedMode == AskedInstall && options->GetString("install", mInstall) > 0) {
    } else if (options->GetString("execute", mExecute) > 0) {
    } else if (HasOption(*options, "release")) {
        mRelease = true;
    } else if (options->GetString("install", mInstall) <= 0) {
        UpdaterLog("UpdaterApplication::ParseOptions: none of execute, release and install given");
        return false;
    }

    // Collected first, then sorted once: a configuration may name tens of
    // thousands of modules.
    std::vector<String> modules(mModules.GetElements(), mModules.GetElements() + mModules.GetQuantity());
    String module;
    if (mRelease) {
        for (int i = 0; i < 9; ++i) {
            if (options->GetString(kReleaseOptionNames[i], mReleaseOptions[i]) <= 0) {
                UpdaterLog(FormatString("UpdaterApplication::ParseOptions: release option '%s' missing",
                                        kReleaseOptionNames[i]));
                return false;
            }
        }
        if (options->GetString("module", module) > 0)
            modules.push_back(module);
        EnsureTrailingSlash(mReleaseOptions[4]);
        EnsureTrailingSlash(mReleaseOptions[5]);
    } else if (mInstall.IsEmpty()) {
        options->GetString("installation", mInstallation);
        for (int32_t at = options->GetString("module", module); at > 0; at = options->GetString("module", module, at))
            modules.push_back(module);
    }
    std::sort(modules.begin(), modules.end());
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    mModules = Array<String>(static_cast<int32_t>(modules.size()), 1);
    for (const String& name : modules)
        mModules.Append(name);

    mTest = HasOption(*options, "test");
    mLocal = options->GetString("local", mLocalVersionFile) > 0;
    mNoHash = HasOption(*options, "nohash");
    options->GetString("updater", mUpdaterName);
    mOmraUpdate = options->GetString("omrapath", mOmraPath) > 0;
    mRestricted = HasOption(*options, "restricted");
    mHidden = HasOption(*options, "hidden");
    String text;
    if (options->GetString("apptitle", text) > 0 && !text.IsEmpty())
        mAppTitle = text;
    if (options->GetString("crashurl", text) > 0 && !text.IsEmpty())
        mCrashUrl = text;
    if (HasOption(*options, "nopolling"))
        mPolling = false;

    int32_t wanted = 0;
    if (options->GetInt("updaterversion", wanted) > 0) {
        if (mUpdaterVersion < wanted)
            UpdaterLog(FormatString("UpdaterApplication::ParseOptions: updater version %d wanted, this is %d", wanted,
                                    mUpdaterVersion));
        return mUpdaterVersion >= wanted;
    }
    return mLegacyConfig;
}

void UpdaterApplication::LoadTexts()
{
    UpdaterTexts& texts = UpdaterTexts::Instance();
    if (!mLanguage.IsEmpty())
        texts.SetCurrentLanguage(mLanguage);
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

bool UpdaterApplication::CheckDeactivated()
{
    if (!mRestricted)
        return false;
    const String url = UpdateSettings::GetHost() + GetBasePath() + "deactivated.txt.bin";
    UpdaterLog("checking the kill switch");
    UpdaterDownload download;
    // A notice is a few lines of text.
    download.SetBodyCap(64 * 1024);
    String proxyHost;
    int32_t proxyPort = 0;
    if (ReadProxySettings(proxyHost, proxyPort) && !proxyHost.IsEmpty())
        download.SetProxy(proxyHost, proxyPort);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!download.Exists(url) || !download.Download(url, String(), data, size))
        return false;
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    // The notice is what the first "<div>" and the "</div>" after it enclose.
    const size_t open = text.find("<div>");
    if (open != std::string::npos) {
        text = text.substr(open + 5);
        const size_t close = text.find("</div>");
        if (close != std::string::npos)
            text.erase(close);
    }
    UpdaterLog("deactivated");
    ShowUpdaterMessage(String(static_cast<int32_t>(text.size()), text.data()), false);
    return true;
}

void UpdaterApplication::KeepInstalledNumber(int32_t number)
{
    if (number < 0 || number <= mInstalledNumber)
        return;
    String configText;
    if (!ReadScrambledTextFile(mConfigFile, configText)) {
        UpdaterLog("UpdaterApplication::KeepInstalledNumber: could not read " + mConfigFile);
        return;
    }
    const std::string kept = RemoveOptionFromText(std::string(configText.GetText(), configText.GetLength()),
                                                  kInstalledNumberOption) +
                             "\n-" + kInstalledNumberOption + " " + std::to_string(number);
    if (WriteScrambledTextFile(String(static_cast<int32_t>(kept.size()), kept.data()), mConfigFile))
        mInstalledNumber = number;
}

bool UpdaterApplication::RenewUpdater(const String& commandLine)
{
    CommandLineOptions options(commandLine.GetText());
    String programPath;
    char* path = nullptr;
    if (options.GetFileName(path) > 0) {
        programPath = path;
        delete[] path;
    }
    const int32_t nameStart = std::max(programPath.FindLast('/'), programPath.FindLast('\\')) + 1;
    const String own = programPath.MidFrom(nameStart);
    String installed;
    if (options.GetString("updater", installed) <= 0 || installed.IsEmpty())
        installed = kDefaultUpdaterName;

    String temporary;
    const bool renewing = !own.IsEmpty() && !own.EqualsNoCase(installed);
    const bool renewed = options.GetString("delete", temporary) > 0 && !temporary.IsEmpty();
    // The updater that downloaded this copy, this copy and the installed
    // updater it starts make one run: their lines stay together in the log.
    if (renewing || renewed)
        ContinueUpdaterLog();

    if (renewing) {
        UpdaterLog("renew updater");
        bool replaced = false;
        for (int32_t attempt = 0; attempt < mRenewAttempts && !replaced; ++attempt) {
            // A running or locked installed updater is waited for.
            const int fd = open(installed.GetText(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0 || errno == ENOENT) {
                if (fd >= 0)
                    close(fd);
                replaced = ReplaceFileWith(programPath, installed);
                break;
            }
            if (attempt + 1 < mRenewAttempts)
                Pause(mRenewDelayMs);
        }
        ReleaseRunOnceMutex();
        if (!replaced) {
            // The installed updater is as it was; this copy has no game to
            // start yet (the options are not read): the player starts again.
            ShowUpdaterLastError(mTexts[TextFailedUpdater] + L"\n" + ToWide(installed.GetText()));
            return false;
        }
        const String arguments = BuildCommandLine(" -delete \"" + own + "\"", commandLine);
        // Started by its path in the working folder, never looked up elsewhere.
        const String program = installed.Find('/') >= 0 ? installed : "./" + installed;
        startProgramm(program, arguments, false, nullptr);
        return false;
    }

    if (renewed) {
        UpdaterLog("deletefile " + temporary);
        // Only a copy beside this one, never this updater itself.
        const bool allowed = IsSafeArchivePath(temporary) && temporary.Find('/') < 0 &&
                             !temporary.EqualsNoCase(installed) && !temporary.EqualsNoCase(own);
        bool deleted = false;
        for (int32_t attempt = 0; allowed && attempt < mRenewAttempts; ++attempt) {
            const int fd = open(temporary.GetText(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                close(fd);
                deleted = unlink(temporary.GetText()) == 0;
                break;
            }
            if (attempt + 1 < mRenewAttempts)
                Pause(mRenewDelayMs);
        }
        if (!deleted)
            ShowUpdaterLastError(mTexts[TextFailedTempFile] + L"\n" + ToWide(temporary.GetText()));
    }
    return true;
}

void UpdaterApplication::RegisterExecutableNames(const String& updaterName, const String& execute)
{
    std::vector<String> names = {updaterName};
    if (!execute.IsEmpty())
        names.push_back(execute);
    LumArchive::SetExecutableNames(names);
}

void UpdaterApplication::ReportFailedStart(const String& program)
{
    // The watchdog log says why; a program that never ran has no crash to report.
    UpdaterLog("could not start " + program);
}

void UpdaterApplication::ReportCrash(int32_t exitCode, bool emergency)
{
    // A negative code reaches a Linux parent as 256 + code.
    const int32_t code = exitCode < 0 && exitCode > -256 ? 256 + exitCode : exitCode;
    UpdaterLog("ReportCrash");
    LogInfo("exitcode %i", code);
    OpenCrashPage(BuildCrashReport(code), emergency);
}

String UpdaterApplication::BuildCrashReport(int32_t exitCode)
{
    const String versionHash = mServices != nullptr ? mServices->GetParameter("versionhash") : String();
    const HardwareInfo* hardware = GetHardwareInfo();
    const String os = hardware != nullptr ? hardware->GetItem(HardwareInfo::OsName) : String();
    const String query = mOptions != nullptr ? ToQueryString(*mOptions) : String();
    String address = CrashReportAddress(mCrashUrl, exitCode, versionHash, os, query,
                                        CrashReportCheckValue(exitCode, mInstallation));
    if (address.GetLength() >= kCrashReportAddressLimit)
        return address;
    std::string system;
    if (hardware != nullptr) {
        const String description = hardware->GetDescription('\n');
        system = "\n" + std::string(description.GetText(), description.GetLength());
    }
    std::string text;
    std::string error;
    if (!ReadCrashLogTail(mGameLogFile, mWideGameLog, system, text, error)) {
        LogInfo("gamelogfile '%s': %s", mGameLogFile.GetText(), error.c_str());
        return address + UrlEncode(String(static_cast<int32_t>(error.size()), error.data()));
    }
    return address + FitCrashLog(std::move(text), address.GetLength());
}

void UpdaterApplication::OpenCrashPage(const String& address, bool noActivate)
{
    UpdaterLog("crash report " + address);
    (void)noActivate;
    if (!UrlOpener::Open(std::string(address.GetText(), address.GetLength())))
        UpdaterLog("UpdaterApplication::OpenCrashPage: the report page could not be opened");
}

void UpdaterApplication::Release()
{
    const String& oldVersion = mReleaseOptions[0];
    const String& oldHashes = mReleaseOptions[1];
    const String& newVersion = mReleaseOptions[2];
    const String& newHashes = mReleaseOptions[3];
    const String& source = mReleaseOptions[4];
    const String& platform = mReleaseOptions[8];
    mReleaseFresh = oldHashes.IsEmpty();
    std::vector<ArchiveEntry> entries;
    ReleasePathIndex index;

    std::string listText;
    if (!mReleaseFresh && ReadReleaseInput(oldHashes, listText)) {
        std::vector<HashListLine> lines;
        if (!ParseHashList(listText, oldHashes, lines, mErrorText))
            return;
        for (const HashListLine& line : lines) {
            const String path(static_cast<int32_t>(line.path.size()), line.path.data());
            const String file = source + path;
            struct stat status {};
            uint8_t digest[kFileDigestSize];
            // Files of the old list that are gone are dropped from the new one.
            if (lstat(file.GetText(), &status) != 0 || !S_ISREG(status.st_mode) ||
                !ScrambledFileDigest(file, path, digest))
                continue;
            const String hex = DigestToHex(digest);
            AddFileEntry(entries, index, path, hex, !(hex == line.digest.c_str()), static_cast<int64_t>(status.st_size),
                         mReleaseFresh);
        }
    }
    // A folder that could not be listed whole would publish a release that
    // lacks files, and installations would keep their old ones.
    if (ScanFolder(source, String(), entries, index, mReleaseFresh) != 0) {
        mErrorText = L"File Error: Could not list source '" + ToWide(source.GetText()) + L"'";
        return;
    }

    FILE* hashes = std::fopen(newHashes.GetText(), "wb");
    if (hashes == nullptr) {
        mErrorText = L"File Error: Could not write to new_hashes '" + ToWide(newHashes.GetText()) + L"'";
        return;
    }
    for (const ArchiveEntry& entry : entries)
        std::fprintf(hashes, "%s %s\r\n", entry.digest.GetText(), entry.path.GetText());
    if (std::fclose(hashes) != 0) {
        mErrorText = L"File Error: Could not write to new_hashes '" + ToWide(newHashes.GetText()) + L"'";
        return;
    }

    FILE* version = std::fopen(newVersion.GetText(), "wb");
    if (version == nullptr) {
        mErrorText = L"File Error: Could not write to new_version '" + ToWide(newVersion.GetText()) + L"'";
        return;
    }
    FILE* previous = std::fopen(oldVersion.GetText(), "rb");
    if (previous == nullptr) {
        std::fclose(version);
        mErrorText = L"File Error: Could not read old_version '" + ToWide(oldVersion.GetText()) + L"'";
        return;
    }
    char line[1024];
    for (int i = 0; i < 2; ++i) {
        if (std::fgets(line, sizeof(line), previous) != nullptr)
            std::fputs(line, version);
    }
    if (mReleaseFresh) {
        std::fputs("0\r\n\r\n", version);
    } else {
        const long number = std::fgets(line, sizeof(line), previous) != nullptr ? std::strtol(line, nullptr, 10) : 0;
        const int32_t slash = std::max(oldVersion.FindLast('/'), oldVersion.FindLast('\\'));
        std::fprintf(version, "%ld\r\n%s.txt.bin\r\n", number + 1, oldVersion.MidFrom(slash + 1).GetText());
    }
    std::fputs("\r\n", version);
    std::fclose(previous);

    // The patch: every changed file, also when none changed.
    std::vector<ArchiveEntry> collected;
    uint8_t accumulator[kDigestBlockSize] = {};
    for (const ArchiveEntry& entry : entries) {
        if (!entry.changed)
            continue;
        collected.push_back(entry);
        XorHexIntoDigest(accumulator, entry.digest.GetText());
    }
    const String patchName = "patch_" + platform + ".lum";
    int64_t size = WriteArchive(patchName, collected);
    WriteVersionLine(version, accumulator, patchName, size, collected, "patch");

    // Install packets: the unchanged files, a packet closed after the file
    // that takes its input past the limit.
    int32_t number = 1;
    int64_t total = 0;
    std::memset(accumulator, 0, sizeof(accumulator));
    auto writeInstall = [&]() {
        const String name = FormatString("install_%s_%02d.lum", platform.GetText(), number);
        size = WriteArchive(name, collected);
        WriteVersionLine(version, accumulator, name, size, collected, "install");
        ++number;
        total = 0;
        std::memset(accumulator, 0, sizeof(accumulator));
    };
    for (const ArchiveEntry& entry : entries) {
        if (entry.changed)
            continue;
        if (size == 0)
            break;
        collected.push_back(entry);
        XorHexIntoDigest(accumulator, entry.digest.GetText());
        // The size it had when it was listed and digested.
        total += entry.size;
        if (total > kInstallPacketLimit)
            writeInstall();
    }
    if (size != 0 && !collected.empty())
        writeInstall();
    const bool closed = std::fclose(version) == 0;
    if (!closed && mErrorText.empty()) {
        mErrorText = L"File Error: Could not write to new_version '" + ToWide(newVersion.GetText()) + L"'";
        return;
    }
    if (mWindow != nullptr)
        mWindow->Print(L"versionhash %ls %ls\n", ToWide(newVersion.GetText()).c_str(),
                       ToWide(FileVariantDigestHex(newVersion).GetText()).c_str());
}

void UpdaterApplication::WriteVersionLine(FILE* file, uint8_t* accumulator, const String& name, int64_t size,
                                          std::vector<ArchiveEntry>& entries, const char* type)
{
    const String hex = DigestToHex(accumulator);
    const String& url = mReleaseOptions[7];
    const String& tag = mReleaseOptions[6];
    if (mModules.GetQuantity() > 0)
        std::fprintf(file, "%s %s/%s_%s_%s %lld %s\r\n", hex.GetText(), url.GetText(), tag.GetText(),
                     mModules[0].GetText(), name.GetText(), static_cast<long long>(size), type);
    else
        std::fprintf(file, "%s %s/%s_%s %lld %s\r\n", hex.GetText(), url.GetText(), tag.GetText(), name.GetText(),
                     static_cast<long long>(size), type);
    for (const ArchiveEntry& entry : entries)
        std::fprintf(file, "%s\r\n", entry.path.GetText());
    std::fputs("\r\n", file);
    entries.clear();
}

bool UpdaterApplication::ReadReleaseInput(const String& path, std::string& text)
{
    FILE* file = std::fopen(path.GetText(), "rb");
    if (file == nullptr)
        return false;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxHashListSize) {
        std::fclose(file);
        mErrorText = L"File Error: Could not read old_hashes '" + ToWide(path.GetText()) + L"'";
        return false;
    }
    text.resize(static_cast<size_t>(status.st_size));
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return true;
}

bool UpdaterApplication::InstallPacket(const String& path, std::wstring& error)
{
    return InstallPacketFile(path, error);
}

bool UpdaterApplication::ExtractorStep()
{
    if (mExtractor == nullptr)
        return false;
    if (!mExtractor->Step()) {
        if (mExtractor->GetState() == Extractor::Unpacking && mWindow != nullptr)
            mWindow->SetProgress(mExtractor->GetProgress());
        return true;
    }
    if (mExtractor->GetState() == Extractor::Failed) {
        const String error = mExtractor->GetErrorText();
        UpdaterLog(error);
        ShowUpdaterMessage(error, false);
    }
    return false;
}

int64_t UpdaterApplication::WriteArchive(const String& name, const std::vector<ArchiveEntry>& entries)
{
    const String base =
        mReleaseOptions[6] + "_" + (mModules.GetQuantity() > 0 ? mModules[0] + "_" : String()) + name;
    const String archive = mReleaseOptions[5] + base;
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(entries.size());
    uint64_t total = 0;
    for (const ArchiveEntry& entry : entries) {
        // The directory holds no longer path: a longer one would be cut or
        // run into its neighbour.
        if (entry.path.GetLength() > kMaxArchivePathLength || entry.path.IsEmpty()) {
            mErrorText = L"File Error: path too long '" + ToWide(entry.path.GetText()) + L"'";
            return 0;
        }
        const String source = mReleaseOptions[4] + entry.path;
        FILE* file = std::fopen(source.GetText(), "rb");
        if (file == nullptr) {
            mErrorText = L"File Error: could not open file '" + ToWide(source.GetText()) + L"'";
            return 0;
        }
        std::string bytes;
        char block[4096];
        size_t got = 0;
        while ((got = std::fread(block, 1, sizeof(block), file)) > 0 && total + bytes.size() <= kMaxPacketContentSize)
            bytes.append(block, got);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            mErrorText = L"File Error: could not read from file '" + ToWide(source.GetText()) + L"'";
            return 0;
        }
        total += bytes.size();
        if (total > kMaxPacketContentSize) {
            mErrorText = L"File Error: could not copy file '" + ToWide(source.GetText()) + L"' to archive '" +
                         ToWide(archive.GetText()) + L"'";
            return 0;
        }
        files.emplace_back(std::string(entry.path.GetText(), entry.path.GetLength()), std::move(bytes));
    }
    const std::vector<uint8_t> content = LumArchive::BuildContent(files);
    int32_t error = 0;
    std::vector<uint8_t> packet = content.empty() ? std::vector<uint8_t>() : LumArchive::Compress(content, error);
    if (packet.empty()) {
        mErrorText = L"File Error: could not compress file '" + ToWide(archive.GetText()) + L"'\ncompression error " +
                     std::to_wstring(error);
        return 0;
    }
    ScrambleFileData(base, packet.data(), static_cast<int64_t>(packet.size()));
    FILE* out = std::fopen(archive.GetText(), "wb");
    const bool written = out != nullptr && std::fwrite(packet.data(), 1, packet.size(), out) == packet.size();
    const bool closed = out != nullptr && std::fclose(out) == 0;
    if (!written || !closed) {
        mErrorText = L"File Error: could not write scrambled file '" + ToWide(archive.GetText()) + L"'";
        return 0;
    }
    return static_cast<int64_t>(packet.size());
}

PatchUpdater* UpdaterApplication::CreatePatchUpdater(const String& host, const String& programPath,
                                                     const String& versionPath)
{
    return new PatchUpdater(host, programPath, versionPath);
}

void UpdaterApplication::WriteUpdaterHash()
{
    if (mHash.IsEmpty())
        return;
    uint8_t digest[kFileDigestSize];
    if (!CachedFileDigest(mHash, digest)) {
        // "0" would read as a digest to whoever takes the file or the output.
        UpdaterLog("UpdaterApplication::WriteUpdaterHash: could not read '" + mHash + "'");
        mErrorText = L"File Error: could not read file '" + ToWide(mHash.GetText()) + L"'\n";
        return;
    }
    const String hex = DigestToHex(digest);
    std::fputs((hex + "\n").GetText(), stdout);
    std::fflush(stdout);
    FILE* file = std::fopen("updater.hash", "w");
    if (file == nullptr) {
        mErrorText = L"File Error: could not write hash file\n";
        return;
    }
    const bool written = std::fputs(hex.GetText(), file) >= 0;
    if (std::fclose(file) != 0 || !written)
        mErrorText = L"File Error: could not write hash file\n";
}

void UpdaterApplication::Restart()
{
    mStartProgram = mPatchUpdater != nullptr ? mPatchUpdater->GetFileName() : String();
    UpdaterLog("restart " + mStartProgram);
    mStartArguments = BuildCommandLine(mStartArguments, *mOptions);
    BeforeExit();
}

void UpdaterApplication::PrepareGameStart()
{
    // The button and the status machine may both prepare the start in one
    // round; the second must neither repeat the arguments nor replace a
    // renewed updater chosen by Restart.
    if (mExecute.IsEmpty() || !mStartProgram.IsEmpty() || mOptions == nullptr)
        return;
    mStartProgram = mExecute;
    mStartArguments = BuildCommandLine(mStartArguments, *mOptions);
}

void UpdaterApplication::StartGame()
{
    mPatchUpdater.reset();
    BeforeExit();
    ReleaseRunOnceMutex();
    if (mStartProgram.IsEmpty())
        return;
    Pause(500);
    startProgramm(mStartProgram, mStartArguments, mStartProgram == mExecute, mServices);
}

void UpdaterApplication::Exit()
{
    UpdaterLog("exit");
    BeforeExit();
}

void UpdaterApplication::StatusStep()
{
    if (mStatusBusy > 0 || mNoWait)
        return;
    ++mStatusBusy;
    bool finalPart = false;
    switch (mStatus) {
    case 1:
        mStatus = 2;
        UpdaterLog("Status: GAME_UPDATE");
        [[fallthrough]];
    case 2:
        if (!ShowProgress())
            mStatus = 3;
        break;
    case 3:
        UpdaterLog("Status: GAME_UPDATE_DONE");
        if (mOmraUpdate && mUpdateSucceeded) {
            mStatus = 4;
            UpdaterLog("Status: OMRA_UPDATE");
        } else {
            mStatus = 6;
        }
        break;
    case 4:
        if (!OmraStep())
            mStatus = 5;
        break;
    case 5:
        UpdaterLog("Status: OMRA_UPDATE_DONE");
        mStatus = 6;
        [[fallthrough]];
    case 6:
        UpdaterLog("Status: QUIT");
        finalPart = true;
        break;
    default:
        finalPart = true;
        break;
    }
    if (finalPart) {
        // An update without a version file has no hash to give the game.
        const String hash = mPatchUpdater != nullptr ? mPatchUpdater->GetVersionHash() : String();
        if (mUpdateSucceeded && !hash.IsEmpty()) {
            std::fputs(("set versionhash " + hash).GetText(), stdout);
            std::fflush(stdout);
            if (mServices != nullptr)
                mServices->SetParameter("versionhash", hash);
        }
        mWindow->StopTimer();
        if (!mRestricted || mUpdateSucceeded)
            PrepareGameStart();
        mWindow->Close();
    }
    --mStatusBusy;
}

bool UpdaterApplication::OmraStep()
{
    if (mOmraUpdater == nullptr)
        return false;
    if (mOmraUpdater->Step()) {
        if (mOmraUpdater->GetState() == OmraContentUpdater::Failed) {
            const String error = mOmraUpdater->GetErrorText();
            UpdaterLog(error);
            ShowUpdaterMessage(error, false);
        }
        return false;
    }
    switch (mOmraUpdater->GetState()) {
    case OmraContentUpdater::Answer:
        mWindow->SetStatusText(mTexts[TextOmraCheck]);
        mWindow->SetInfoText(std::wstring());
        mWindow->SetProgress(0.0f);
        break;
    case OmraContentUpdater::Downloading:
        mWindow->SetStatusText(mTexts[TextOmraDownload]);
        mWindow->SetProgress(mOmraUpdater->GetTotal() > 0 ? float(mOmraUpdater->GetDoneCount()) /
                                                                float(mOmraUpdater->GetTotal())
                                                          : 0.0f);
        break;
    case OmraContentUpdater::Moving:
        mWindow->SetStatusText(L" ");
        mWindow->SetProgress(1.0f);
        break;
    case OmraContentUpdater::Idle:
        mWindow->SetProgress(1.0f);
        break;
    default:
        break;
    }
    return true;
}

bool UpdaterApplication::ShowProgress()
{
    if (mPatchUpdater == nullptr)
        return true;
    bool result = true;
    if (mPatchUpdater->Run(0))
        result = false;
    const int32_t state = mPatchUpdater->GetState();
    const bool changed = state != mLastPatchState;
    if (changed)
        UpdaterLog(FormatString("state %d", state));
    switch (state) {
    case PatchUpdater::ParsingVersionFile: {
        const float progress = mPatchUpdater->GetVersionFileProgress();
        if (progress >= 0.0f)
            mWindow->SetProgress(progress);
        break;
    }
    case PatchUpdater::UpdaterWritten:
        Restart();
        mWindow->Close();
        break;
    case PatchUpdater::Succeeded:
        if (changed) {
            mUpdateSucceeded = true;
            KeepInstalledNumber(mPatchUpdater->GetNewestNumber());
            result = false;
        }
        break;
    case PatchUpdater::Failed:
    case PatchUpdater::Offline:
        if (changed) {
            const std::wstring message = mTexts[TextError] + L"\n" + mPatchUpdater->GetErrorText();
            if (state == PatchUpdater::Failed || !mHidden)
                ShowUpdaterMessage(Utf8StringFromWide(message), true);
            UpdaterLogWide(message);
            result = false;
        }
        break;
    case PatchUpdater::DownloadingUpdater:
        if (changed) {
            if (mHidden)
                mWindow->SetVisible(true);
            mWindow->SetStatusText(mTexts[TextNewUpdater]);
        }
        ShowTransfer(state);
        break;
    case PatchUpdater::WaitingForVersionFile:
    case PatchUpdater::DownloadingPacket:
        ShowTransfer(state);
        break;
    default:
        break;
    }
    mLastPatchState = state;
    return result;
}

void UpdaterApplication::ShowTransfer(int32_t state)
{
    const bool showing = mLastPatchState == PatchUpdater::WaitingForVersionFile ||
                         mLastPatchState == PatchUpdater::DownloadingUpdater ||
                         mLastPatchState == PatchUpdater::DownloadingPacket;
    if (!showing) {
        if (state == PatchUpdater::DownloadingPacket && mHidden)
            mWindow->SetVisible(true);
        if (!mPatchUpdater->IsQueueEmpty())
            mWindow->SetStatusText(mTexts[TextPackets] + L" " + IntToWide(mPatchUpdater->GetQueuedCount()) + L", " +
                                   IntToWide(mPatchUpdater->GetTotalSize() / 1024) + L" KB");
    }
    if (state == PatchUpdater::WaitingForVersionFile) {
        const int32_t checked = mPatchUpdater->GetCheckedNumber();
        mWindow->SetStatusText(mTexts[TextCheckingVersion] + (checked > 0 ? L"\n" + IntToWide(checked) : L""));
    }
    const int64_t done = mPatchUpdater->GetDoneBytes();
    const int64_t total = std::max<int64_t>(0, mPatchUpdater->GetTotalSize());
    const int32_t seconds = mPatchUpdater->GetElapsedMs() / 1000;
    if (seconds != mLastDisplaySecond) {
        mLastDisplaySecond = seconds;
        int64_t remaining = 0;
        if (done > 0) {
            remaining = static_cast<int64_t>(double(total) * seconds / double(done) - seconds) + 1;
            if (remaining < 0)
                remaining = 0;
        }
        int64_t rate = done / std::max(1, seconds);
        const wchar_t* unit = L" B/s";
        if (rate > 2000) {
            rate /= 1024;
            unit = L" KB/s";
        }
        wchar_t time[32];
        std::swprintf(time, 32, L"%lld:%02lld", static_cast<long long>(remaining / 60),
                      static_cast<long long>(remaining % 60));
        mWindow->SetInfoText(mTexts[TextRemain] + L" " + time + L"\n" + std::to_wstring(rate) + unit);
    }
    mWindow->SetProgress(total > 0 ? float(std::min(done, total)) / float(total) : 0.0f);
}

} // namespace Ro3
