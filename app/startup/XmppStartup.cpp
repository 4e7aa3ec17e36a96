/*
 * Launches a separate program as a child process from a folder recorded in the settings store.
 * Start asks GetInstallPath for that folder, builds the program's path from it and hands both to
 * Execute, which spawns the process and returns without waiting for its end. An empty folder text
 * stops the start before anything is spawned. The two names are set at construction and just read
 * afterwards, so a second Start spawns a second process.
 */
#include "app/startup/XmppStartup.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/process/SettingsStore.h"

#include <cstring>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Ro3 {

XmppStartup::XmppStartup(const char* programName, const char* instanceName)
    : mProgramName(programName)
    , mInstanceName(instanceName)
{
}

bool XmppStartup::Start()
{
    const String path = GetInstallPath();
    if (path.GetLength() == 0)
        return false;
    const std::string program = std::string(path.GetText()) + "/" + mProgramName.GetText() + ".exe";
    return Execute(program.c_str(), "-silent 1", path);
}

String XmppStartup::GetInstallPath()
{
    const std::string key = std::string("Software\\Morvelund\\") + mProgramName.GetText() + "-" +
                            mInstanceName.GetText();
    std::string value;
    // A value that cannot be read and one longer than 2048 bytes both give the empty text, which
    // Start takes as not installed.
    if (!SettingsStore().Read(key, "InstallPath", value) || value.size() > 2048)
        return "";
    return value.c_str();
}

bool XmppStartup::Execute(const String& program, const String& arguments, const String& folder)
{
    // The program path goes in whole, so blanks in it survive; just the arguments are split.
    // "-silent 1" gives the path, "-silent" and "1".
    std::vector<std::string> parts = {program.GetText()};
    std::istringstream words(arguments.GetText());
    for (std::string word; words >> word;)
        parts.push_back(word);
    // These pointers refer into parts, which must not grow or go away before the spawn call has
    // returned.
    std::vector<char*> argv;
    for (std::string& part : parts)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    // The folder change takes effect in the child, so this process keeps its own working
    // directory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder.GetLength() > 0)
        posix_spawn_file_actions_addchdir_np(&actions, folder.GetText());
    pid_t child = 0;
    // posix_spawn returns the error number itself, so the log below prints result and not errno.
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        std::wstring commandLine;
        Utf8ToWide(commandLine, (std::string(program.GetText()) + " " + arguments.GetText()).c_str());
        LogErrorW(L"XmppStartup::Execute: failed, could not create process (%lu): %ls",
                  static_cast<unsigned long>(result), commandLine.c_str());
        return false;
    }
    // Not watched, but reaped, so that it leaves no zombie behind.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace Ro3
