#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "core/text/TextConversion.h"
#include "net/protocol/ProxySettings.h"
#include "updater/InstalledFiles.h"
#include "updater/OmraContentUpdater.h"
#include "updater/OptionText.h"
#include "updater/PatchUpdater.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ro3 {

namespace {

const char* const kReleaseOptionNames[9] = {"old_version", "old_hashes", "new_version", "new_hashes", "source",
                                            "target",      "tag",        "url",         "platform"};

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

} // namespace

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

} // namespace Ro3
