/*
 * Works out the user's folders from HOME, XDG_CONFIG_HOME and the file "user-dirs.dirs", reading
 * them anew on each call. Folders are handed on as text that ends with '/', so that names can be
 * added directly, and an empty text means that no folder could be named. Nothing is created here,
 * and only GetFontFolders looks whether its folders exist. GetPlayerFile builds on GetSettings,
 * which builds on ConfigHome.
 */
#include "platform/process/UserFolders.h"

#include "core/system/Log.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace Ro3 {

namespace {
// An unset variable and an empty one look the same to the callers.
std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ConfigHome()
{
    const std::string configured = FromEnvironment("XDG_CONFIG_HOME");
    // A relative value is passed over, as it would depend on the working folder. "/cfg" gives
    // "/cfg/"; without it, a home of "/home/u" gives "/home/u/.config/".
    if (!configured.empty() && configured[0] == '/')
        return WithSlash(configured);
    const std::string home = FromEnvironment("HOME");
    return home.empty() ? "" : WithSlash(home) + ".config/";
}
} // namespace

namespace {
// A folder of the user's "user-dirs.dirs" (key "XDG_..._DIR"), else the
// fallback under the home folder; empty without a home folder.
std::string UserDirectory(const std::string& name, const char* fallback)
{
    const std::string home = FromEnvironment("HOME");
    if (home.empty())
        return "";
    const std::string config = ConfigHome();
    std::ifstream dirs(config + "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = name + "=\"";
        // The size test asks for a closing quote besides the opening one. A line that stops right
        // after the opening quote also ends in '"', and the length taken below would then wrap
        // around.
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        // With the home "/home/u", the line XDG_DESKTOP_DIR="$HOME/Desk" gives "$HOME/Desk" here,
        // then "/home/u/Desk", and "/home/u/Desk/" is returned.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // A value that is not absolute is skipped and the search goes on. When no line fits, or
        // the file cannot be opened, the fallback is used.
        if (!value.empty() && value[0] == '/')
            return WithSlash(value);
    }
    return WithSlash(home) + fallback;
}
} // namespace

std::string UserFolders::GetDesktop() { return UserDirectory("XDG_DESKTOP_DIR", "Desktop/"); }

std::string UserFolders::GetPictures() { return UserDirectory("XDG_PICTURES_DIR", "Pictures/"); }

std::string UserFolders::GetSettings()
{
    const std::string config = ConfigHome();
    return config.empty() ? "" : config + "ro3/";
}

namespace {
// One safe path step: never empty, ".", ".." or holding a '/'.
std::string CleanStep(const std::string& text, bool lowerCase)
{
    std::string step;
    step.reserve(text.size());
    for (const char c : text) {
        char byte = c;
        if (lowerCase && byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
        const bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                             (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
        // Replaced byte by byte: "My Map.txt" becomes "My_Map.txt", and a letter of two UTF-8
        // bytes becomes two underscores.
        step += allowed ? byte : '_';
    }
    // Slashes are gone by now, so only the whole step can still be "." or ".."; "../x" has already
    // become ".._x".
    if (step.empty() || step == "." || step == "..")
        return "_";
    return step;
}
} // namespace

std::string UserFolders::GetPlayerFile(const std::string& game, const std::string& edition, const std::string& name)
{
    // An absolute path is returned as it is, without cleaning and without the game's folders.
    if (!name.empty() && name[0] == '/')
        return name;
    const std::string file = CleanStep(name, false);
    const std::string settings = GetSettings();
    if (settings.empty()) {
        LogWarning("UserFolders::GetPlayerFile: no home folder, '%s' is kept in the working folder", file.c_str());
        return file;
    }
    // Game and edition are put in lower case, the file name keeps its case: "My Game", "DE" and
    // "Save.dat" end in "my_game/de/Save.dat".
    return settings + CleanStep(game, true) + "/" + CleanStep(edition, true) + "/" + file;
}

std::vector<std::string> UserFolders::GetFontFolders()
{
    std::vector<std::string> folders;
    const std::string candidates[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/",
                                      "/usr/share/fonts/", "/usr/local/share/fonts/"};
    // The order of the candidates is kept in the result, with the narrower folders before the
    // wider ones that contain them and the user's own folder last.
    for (const std::string& candidate : candidates) {
        if (IsFolder(candidate))
            folders.push_back(candidate);
    }
    const std::string home = FromEnvironment("HOME");
    if (!home.empty() && IsFolder(WithSlash(home) + ".local/share/fonts/"))
        folders.push_back(WithSlash(home) + ".local/share/fonts/");
    return folders;
}

} // namespace Ro3
