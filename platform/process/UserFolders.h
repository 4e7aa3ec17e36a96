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
    // The pictures folder with a trailing '/': XDG_PICTURES_DIR of the user's
    // "user-dirs.dirs", else "$HOME/Pictures/"; empty without a home folder.
    static std::string GetPictures();
    // The folder for the program's settings with a trailing '/':
    // $XDG_CONFIG_HOME, else "$HOME/.config/", then "ro3/"; empty without a home.
    static std::string GetSettings();
    // Where a player's file of the game and edition lives: an absolute name as
    // given; a relative one in "<settings>/<game>/<edition>/" (the settings
    // folder as above). Game and edition are lower-cased; in them and in the
    // name, bytes outside [A-Za-z0-9._-] become '_' (so '/' cannot climb out)
    // and "", "." and ".." become "_". Without a home folder the name (so
    // cleaned) is taken in the working folder, with a warning.
    static std::string GetPlayerFile(const std::string& game, const std::string& edition, const std::string& name);
    // The system's font folders that exist, each with a trailing '/'.
    static std::vector<std::string> GetFontFolders();
};

} // namespace Ro3
