#pragma once
// Runs the game program of this build on a content folder, as a developer
// starts it by hand: in a fresh working folder (the player's option file
// copied in), a fresh settings home, SDL's offscreen driver and OpenAL's
// silent output, with the developer check value so that the game obeys its
// command line. The run's UTF-16 log "game.log" and its output are read back;
// every shot the run's input script took is checked by the game's screen
// checks, and their findings fail the test.
#include "support/TempFolder.h"

#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

// Every run of the game draws a new player's look as at this second of the
// clock ("-lookseed"): the same skier in a green suit on every run, where the
// clock's look would tint what a screenshot counts differently each time.
inline constexpr const char* kLookSeed = "6";

struct GameProgramOutcome {
    // The exit status; 1000 + the signal for a killed game, -1 past the time limit.
    int exitCode = -2;
    std::string log;
    std::string output;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    // How many times the text stands in the log.
    int CountLogged(const std::string& text) const;
};

// Fails the running test for every finding of the screen checks in the log
// (a shot's dialogs covering each other, a text too faint against what lies
// behind it) that the known findings do not name.
void ExpectNoScreenFindings(const std::string& log);

// Writes the player's option file of the lightest picture the options give
// (no shaders, effects, scenery, particles or shadow; 800x600 in a window) to
// the path: for runs that draw many frames.
void WriteLightOptionsFile(const std::string& path);

class GameProgramRun {
public:
    // content: the generated content folder, ending in '/'.
    explicit GameProgramRun(const std::string& content);

    // One run with the extra arguments (after the standard ones); settings
    // adds to or replaces the run's environment (ALSOFT_DRIVERS...).
    GameProgramOutcome Run(const std::vector<std::string>& extra,
                           const std::map<std::string, std::string>& settings = {});

    // Replaces the player's option file with the lightest picture the options
    // give (no shaders, effects, scenery, particles or shadow; 800x600 in a
    // window): for runs that draw many frames.
    void WriteLightOptions() const;

    // How long a run may take before it is killed and fails (300 s unless set).
    void SetTimeLimit(int seconds) { mTimeLimitSeconds = seconds; }

    // The working folder (the log, the option file), ending in '/'.
    std::string WorkFolder() const { return mWork.Path(); }
    // The settings home ($HOME: the desktop, the configuration), ending in '/'.
    std::string HomeFolder() const { return mHome.Path(); }
    // The profile store's file in the settings home.
    std::string ProfileFile() const { return mHome.Path() + "config/ro3/ski/demo/ProfileConfig.xml"; }

private:
    std::string mContent;
    TempFolder mWork;
    TempFolder mHome;
    int mTimeLimitSeconds = 300;
};

} // namespace Ro3Test
