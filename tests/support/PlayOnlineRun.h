#pragma once
// Runs the README's way online, scripts/play-online, on this build and a
// generated content as a player at home runs it: the script starts the update
// server, the ad service and (unless RO3_GAME_SERVER names one already
// running) the game server, writes the installation's configuration with the
// extra arguments, and the updater starts the game from the installation,
// which reaches its server through http_proxy, without developer mode. The
// folder of one player's installation, settings home and shots stays between
// runs, as build/online/ does. After each run the game's log is read back
// and every shot it took is checked by the game's screen checks.
#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

struct PlayOnlineOutcome {
    // The script's exit status; 1000 + the signal for a killed script, -1 past the time limit.
    int exitCode = -2;
    // What the script and the updater printed.
    std::string output;
    // The game's own log (the installation's game.log) of this run.
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    // The first of the lines missing from the log in this order, "" when all stand there.
    std::string MissingInOrder(const std::vector<std::string>& lines) const;
};

// Input script steps from the main menu through "Play" and "Qualifying" to
// the sign-up page, the login form with the nick and password, past the
// qualifying's ad to its track selection: the way a player never logged in
// before goes online.
std::string LoginToTrackSelectionSteps(const std::string& nick, const std::string& password);

// The steps above and on to the qualifying's start menu on the demo track:
// the way a player never logged in before goes online for his first race.
std::string LoginToQualifyingSteps(const std::string& nick, const std::string& password);

class PlayOnlineRun {
public:
    // content: the generated content folder, ending in '/'; online: the
    // player's folder ($RO3_ONLINE_DIR), made when missing.
    PlayOnlineRun(const std::string& content, const std::string& online);

    // The lightest picture the options give, as the installation's options,
    // before the first run: for runs that draw many frames.
    void WriteLightOptions() const;

    // One run of the script with the game's extra arguments (none: the
    // script's own way without a display) and further settings of its
    // environment (RO3_GAME_SERVER, ...); killed after the time limit.
    PlayOnlineOutcome Run(const std::vector<std::string>& arguments = {},
                          const std::map<std::string, std::string>& settings = {}, int timeLimitSeconds = 480);

    // The player's folder, ending in '/'.
    const std::string& OnlineFolder() const { return mOnline; }
    // The installation the updater runs in (the game's working folder), ending in '/'.
    std::string InstallFolder() const { return mOnline + "install/"; }
    // The database of the script's own game server.
    std::string Database() const { return mOnline + "game.sqlite"; }

private:
    std::string mContent;
    std::string mOnline;
};

} // namespace Ro3Test
