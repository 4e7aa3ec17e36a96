#pragma once
// The user's folders that the game asks the system for: the desktop, the
// folder for settings, and the folders holding the system's fonts.
#include <string>
#include <vector>

namespace Ro3 {

class UserFolders {
public:
    // The desktop folder with a trailing '/': XDG_DESKTOP_DIR of the user's
    // "user-dirs.dirs", else "$HOME/Desktop/"; empty without a home folder.
    static std::string GetDesktop();
    // The folder for the program's settings with a trailing '/':
    // $XDG_CONFIG_HOME, else "$HOME/.config/", then "ro3/"; empty without a home.
    static std::string GetSettings();
    // The system's font folders that exist, each with a trailing '/'.
    static std::vector<std::string> GetFontFolders();
};

} // namespace Ro3
