/*
 * Takes a program from its command line to its exit code: options, file access, application,
 * optional launcher, then the run itself. StartSystem owns the options, its file access reference,
 * the application and the string table until RunApplication takes over the last two. A stub run
 * and a failed creation skip the launcher and the run but still reach the common end, where Finish
 * releases the rest. The flag play decides at that end whether the application is run or just
 * deleted.
 */
#include "app/startup/StartSystem.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/images/ImageLibrary.h"
#include "app/java/FerixInterface.h"
#include "app/java/ScriptCallback.h"
#include "app/java/ScriptInterfaces.h"
#include "app/launcher/LauncherBase.h"
#include "app/startup/CommandLineOptions.h"
#include "app/startup/CreateApplication.h"
#include "app/startup/CreateFileIO.h"
#include "app/startup/RunApplication.h"
#include "app/startup/XmppStartup.h"
#include "app/system/BenchmarkRunner.h"
#include "app/system/HardwareDefaults.h"
#include "app/system/HardwareInfo.h"
#include "app/text/StringTable.h"
#include "app/watchdog/Watchdog.h"
#include "core/files/FileIO.h"
#include "core/objects/Object.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/UrlOpener.h"

#include <string>

namespace Ro3 {

namespace {
void ApplyLogOptions(CommandLineOptions& options)
{
    int32_t level = 0;
    if (options.GetInt("loglevel", level) > 0)
        SetMinimumLogLevel(level);
    String names;
    // Each search continues from the position the last one returned, so a repeated "logcategory"
    // is applied every time.
    for (int32_t position = options.GetString("logcategory", names); position > 0;
         position = options.GetString("logcategory", names, position)) {
        Array<String> tokens;
        // One option may name several categories: "a,b" sets both to LOG_DEBUG. Empty names are
        // skipped, and an unknown one is logged without stopping the rest.
        Tokenize(tokens, names, ',', true, '"');
        for (int32_t i = 0; i < tokens.GetQuantity(); ++i) {
            const String& name = tokens[i];
            if (name.GetLength() == 0)
                continue;
            LogCategory* category = FindLogCategory(name.GetText());
            if (category != nullptr)
                category->level = LOG_DEBUG;
            else
                LogError("logcategory %s not found", name.GetText());
        }
    }
}

// The Java bridge for the option "classes", and its stub generator for
// "generatejavastubs". True when the run is a stub run; exitCode is then its result.
bool GenerateJavaStubsIfAsked(CommandLineOptions& options, int32_t& exitCode)
{
    String classes;
    // No "classes" means an ordinary run without the bridge, so exitCode is left alone.
    if (options.GetString("classes", classes) <= 0) {
        LogDebug("could not initialize Javainterface: missing -classes");
        return false;
    }
    // The bridge starts its VM only when the platform system initialises, so
    // a stub run never starts one.
    FerixInterface* bridge = CreateScriptInterface(classes);
    String referenceName;
    // The bridge just made stays in place for the ordinary run that follows.
    if (options.GetString("generatejavastubs", referenceName) <= 0)
        return false;
    String source;
    // Still a stub run when "source" is missing: the result is true with exit code -1, so no
    // application is created.
    if (options.GetString("source", source) <= 0) {
        LogError("could not generate java stubs: missing -source");
        exitCode = -1;
    } else {
        ScriptCallback* generator = bridge->CreateStubGenerator(referenceName, source);
        // Success needs both a generator and a non-null call result; either one missing gives -1.
        exitCode = generator != nullptr && generator->Call(nullptr) != nullptr ? 0 : -1;
        delete generator;
    }
    DestroyScriptInterfaces();
    return true;
}

void OpenStartLink(StringTable* stringTable)
{
    std::wstring link;
    // The link is optional: no table, no entry or an empty entry opens nothing.
    if (stringTable == nullptr || !stringTable->GetString(link, "startlink_href") || link.empty())
        return;
    LogInfoW(L"open url: %ls", link.c_str());
    std::string url;
    WideToUtf8(url, link);
    UrlOpener::Open(url);
}

// Releases what the start function holds and runs the end-of-run callbacks.
void Finish(FileIO*& fileAccess, CommandLineOptions*& options)
{
    // The parameters are references, so the caller's pointers are null afterwards. Object::Destroy
    // comes last, once the file access is released and the terminators have run.
    if (fileAccess != nullptr)
        Object::Release(fileAccess);
    fileAccess = nullptr;
    delete options;
    options = nullptr;
    RunPostMainTerminators();
    Object::Destroy();
}
} // namespace

// Exit codes set here: -1 without an application, -4 when PreStartup fails, -6 when the system
// configuration does not load, -5 for an unknown launcher result. Otherwise the code is that of
// the stub run or of RunApplication, or 0 after quitting in the launcher.
int StartSystem(void* instance, const String& commandLine, Watchdog* services)
{
    RunPreMainInitializers();
    LockImageLibrary();
    UnlockImageLibrary();
    LogInfo("=======Starting System========");
    LogInfo("command line %s", commandLine.GetText());

    CommandLineOptions* options = new CommandLineOptions(commandLine.GetText());
    // Before the file access is made, so that its log lines already obey the options.
    ApplyLogOptions(*options);
    FileIO* fileAccess = CreateFileIO(options);
    // CreateFileIO hands the object over without a reference; this is the one that Finish
    // releases.
    fileAccess->IncrementReferences();

    char* fileName = nullptr;
    options->GetFileName(fileName);
    const std::wstring executableName = WideFromLatin1(fileName);
    // The name arrives as an array that belongs to this function and is no longer needed once
    // converted.
    delete[] fileName;

    bool skipLauncher = options->IsSet("skiplauncher");
    int32_t exitCode = 0;
    const bool stubMode = GenerateJavaStubsIfAsked(*options, exitCode);
    if (stubMode)
        skipLauncher = true;

    Application* application = nullptr;
    StringTable* stringTable = nullptr;
    bool requirementsMet = true;
    bool failed = false;
    if (!stubMode) {
        application = CreateApplication(executableName, options);
        if (application == nullptr) {
            LogError("Error: Could not create application");
            exitCode = -1;
            // No early return here: the flag leads past the chat, launcher and run steps to the
            // common cleanup, with exitCode -1.
            failed = true;
        } else {
            if (!application->PreStartup(fileAccess, options)) {
                LogError("Error: PreStartup failed");
                // Deleted before Finish, because the application was given the file access and the
                // options that Finish releases. No string table exists yet on this path or the
                // next.
                delete application;
                Finish(fileAccess, options);
                return -4;
            }
            if (!application->LoadSystemConfig()) {
                LogError("Error: Load System Config failed");
                delete application;
                Finish(fileAccess, options);
                return -6;
            }
            stringTable = application->CreateStringTable(fileAccess, options);
            OpenStartLink(stringTable);
            if (application->IsFirstStart()) {
                // The original chose Direct3D 9 on newer systems; here that
                // system has no renderer, so the OpenGL choice is kept.
                SystemConfig* systemConfig = application->GetSystemConfig();
                // The result is only passed on to the launcher; unmet requirements do not stop the
                // run here.
                if (systemConfig != nullptr)
                    requirementsMet = RunConfigurationDefaults(systemConfig);
            }
        }
    }
    if (!failed) {
        XmppStartup chat("pellwick", "DEFAULT");
        chat.Start();
        String port;
        int32_t portNumber = 0;
        // The port changes only if the option is present and its text converts to a number;
        // otherwise 34556 stays.
        if (options->GetString("xmppport", port) > 0 && port.ToInt(portNumber))
            SetChatPort(portNumber);
    }

    bool play = !stubMode && !failed;
    if (play && !skipLauncher) {
        // When CreateLauncher gives null, play stays true and the application runs directly.
        if (LauncherBase* launcher = CreateLauncher(application, options)) {
            for (;;) {
                // Made anew each round, so a launcher shown again after the help starts with a
                // fresh runner.
                BenchmarkRunner runner(services);
                const int32_t result = launcher->Run(instance, stringTable, application, fileAccess, &runner,
                                                     requirementsMet);
                // Help is the one result that shows the launcher again; the others leave the loop
                // or the function.
                if (result == LauncherBase::RESULT_HELP) {
                    LogInfo("Launcher: calling Watchdog::OpenHelpCMS()");
                    if (services != nullptr)
                        services->OpenHelpCMS("");
                    continue;
                }
                // Quitting is a normal end with code 0. Both play results reach the break with
                // play still true.
                if (result == LauncherBase::RESULT_QUIT) {
                    play = false;
                    exitCode = 0;
                } else if (result != LauncherBase::RESULT_PLAY && result != LauncherBase::RESULT_PLAY_SAVED) {
                    delete launcher;
                    delete application;
                    delete stringTable;
                    if (fileAccess != nullptr)
                        Object::Release(fileAccess);
                    delete options;
                    return -5;
                }
                break;
            }
            delete launcher;
        }
    }
    if (play) {
        SystemConfig* systemConfig = application->GetSystemConfig();
        // Set before RunApplication, which reads the choice to pick the system. Without a
        // configuration it is 0, OpenGL.
        SetRendererChoice(systemConfig != nullptr ? systemConfig->GetSelectedOptionInt("renderer") : 0);
        LogDebug("RunApplication");
        // Application and string table are given away here and must not be touched afterwards; the
        // file access reference and the options remain for Finish.
        exitCode = RunApplication(application, options, fileAccess, stringTable, instance, services);
        LogDebug("RunApplication returned, errorcode=%i", exitCode);
    } else {
        // Nothing took these over on this path. Either may be null, after a stub run for instance,
        // and delete accepts that.
        delete application;
        delete stringTable;
    }
    Finish(fileAccess, options);
    return exitCode;
}

} // namespace Ro3
