/*
 * Finds out whether a second program can take over at exit and builds the command line for it.
 * LocateForSystem runs the whole check: it turns the option into a file name, looks for that file
 * in the program folder, then looks for configuration files in the working folder. Its path, when
 * not empty, is what BuildExitProcess expects. The two folders come from process-wide settings,
 * which have to be set before the check to count.
 */
#include "modestates/UpdaterHandOver.h"

#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCommandLine.h"

#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

const char* const UpdaterHandOver::kDefaultName = "updater";
const char* const UpdaterHandOver::kFailureTextKey = "message_updater_failed";
const char* const UpdaterHandOver::kNoInstallationTextKey = "message_updater_noinstall";

namespace {
// A static inside a function is built on first use, so a setter may run even during another unit's
// static initialisation.
std::string& ProgramFolderSetting()
{
    static std::string folder;
    return folder;
}

std::string& WorkingFolderSetting()
{
    static std::string folder;
    return folder;
}
} // namespace

void UpdaterHandOver::SetWorkingFolder(const std::string& folder) { WorkingFolderSetting() = folder; }

std::string UpdaterHandOver::GetWorkingFolder()
{
    if (!WorkingFolderSetting().empty())
        return WorkingFolderSetting();
    // With an error_code the call reports failure instead of throwing, and "." then stands for the
    // current folder.
    std::error_code failed;
    const std::filesystem::path current = std::filesystem::current_path(failed);
    return failed ? std::string(".") : current.string();
}

bool UpdaterHandOver::HasInstallation(const std::string& folder)
{
    // A file that cannot be examined counts as absent, since this overload returns false on an
    // error.
    std::error_code failed;
    for (const char* name : {"gameconfig.bin", "config.bin"})
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / name, failed))
            return true;
    return false;
}

void UpdaterHandOver::SetProgramFolder(const std::string& folder) { ProgramFolderSetting() = folder; }

std::string UpdaterHandOver::GetProgramFolder()
{
    const std::string& folder = ProgramFolderSetting();
    return folder.empty() ? ChildProcess::GetOwnFolder() : folder;
}

// Falling back is silent: "../tool" and an empty option both give "updater", while "updater2"
// passes unchanged. A NUL is refused because c_str() would end the name there, and Locate would
// then examine a different file from the one named.
std::string UpdaterHandOver::ChooseName(const std::string& option)
{
    // A name with a folder in it would let the option run any program.
    if (option.empty() || option == "." || option == ".." || option.find('/') != std::string::npos ||
        option.find('\0') != std::string::npos)
        return kDefaultName;
    return option;
}

std::string UpdaterHandOver::Locate(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.empty())
        return std::string();
    // The root folder already ends in a slash, so "/" and "updater" give "/updater" instead of
    // "//updater".
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat status {};
    // Directories can carry the execute bit too, so the regular-file test is needed beside access.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || access(path.c_str(), X_OK) != 0)
        return std::string();
    return path;
}

String UpdaterHandOver::BuildExitProcess(const std::string& updaterPath, const std::string& arguments)
{
    // No blank is put between the two parts, so arguments that are not empty must begin with their
    // own.
    const std::string line = ProcessCommandLine::Quote(updaterPath) + arguments;
    return String(static_cast<int32_t>(line.size()), line.data());
}

std::string UpdaterHandOver::LocateForSystem(System* system, const char** failureKey)
{
    String option;
    CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr;
    if (options != nullptr)
        options->GetString("updater", option);
    const std::string name = ChooseName(std::string(option.GetText(), static_cast<size_t>(option.GetLength())));
    const std::string folder = GetProgramFolder();
    const std::string path = Locate(folder, name);
    if (path.empty()) {
        LogError("UpdaterHandOver: no updater program '%s' to start in '%s'", name.c_str(), folder.c_str());
        // The key is written only on failure, so a caller that reads it afterwards must give it a
        // starting value.
        if (failureKey != nullptr)
            *failureKey = kFailureTextKey;
        return path;
    }
    const std::string working = GetWorkingFolder();
    if (!HasInstallation(working)) {
        LogError("UpdaterHandOver: no installation (gameconfig.bin) for the updater in '%s'", working.c_str());
        if (failureKey != nullptr)
            *failureKey = kNoInstallationTextKey;
        return std::string();
    }
    return path;
}

} // namespace Ro3
