#pragma once
// Input played into the running game from a text file (the option
// "-inputscript FILE"), for demos and end-to-end tests that drive the program
// without a player. Each line is "<seconds> <command> [argument]": after that
// many seconds of application time since the previous line the command runs;
// after a key, a click or typed text the next line waits too until the game
// has read them and handed them to its screens (two frames), however short
// its delay.
//   key <name>   a press and release of the key (SDL's key name, "Return",
//                "Escape", "Down" ...), put into SDL's event queue so that it
//                reaches the game as the player's keys do;
//   press <name> the key goes down and stays down (a held start or steering
//                key), until
//   release <name> lets it go;
//   drive on|off while on, the player's skier of a race is steered toward the
//                course ahead and between the gates with the arrow keys
//                (Left and Right, held and let go as a player would);
//   type <text>  the rest of the line (UTF-8) typed, as the system's text
//                input gives it to the focused input;
//   shot <file>  the frame on screen saved as a PNG file of that path: the
//                next frame drawn, read before it is shown; the steps after
//                it wait until it is saved (or its failure logged), however
//                long that frame takes, so that neither a key nor the end of
//                the run comes before the picture (a run that ends first, or
//                a frame not drawn within kUntilLimitSeconds, is logged);
//   click <dialog>/<button>  the pointer moved onto the middle of that button
//                (or any clickable element: a link, a check box, a radio
//                button, an input field) of a dialog that the top state of an
//                open mode holds, and its left button pressed and let go
//                there, all put into SDL's event queue at once as a
//                touchpad's tap brings them: the game takes it as a player's
//                click, through whatever lies on top at that point; a button
//                that is missing, hidden or disabled is logged and not
//                clicked, as is one scrolled out of its view's sight;
//   until <type> [seconds]  holds the script until the top state of an open
//                mode has that run-time type name (the following delays count
//                from then); "<type>/<dialog>" also waits until that state has
//                the dialog open and loaded (until then it takes no keys),
//                "<type>/<dialog>/<button>" until that button
//                of it is shown and enabled; after kUntilLimitSeconds (or the seconds
//                given, at most kUntilMostSeconds) without it the run ends, logged;
//                "skier:fallen" and "skier:up" wait instead until the player's
//                running skier of a race lies after a fall, or stands on its skis,
//                and "skier:rewindable" until it holds a snapshot that a skip back
//                would return to; "race:<seconds>" waits until the clock of the
//                open race has run that many seconds since the wait began (a
//                slow frame moves it at most a tenth of a second, a pause stops
//                it), for what a race shows at its own time; "file:<path>" waits
//                until that file exists (a test's sign that something outside
//                the game, a server, is ready); "<a>|<b>|..." waits until any
//                of them is reached, and the log names the first that is;
//   if <wait>    runs the steps up to its "end" only when the wait (any form
//                "until" takes, without seconds) is reached at that moment,
//                else goes on after the "end": for a screen the game shows on
//                some runs only (the sign-up page a player logged in before
//                never sees); "if" blocks may nest, an "end" without its "if"
//                is not understood, an "if" without its "end" reaches to the
//                end of the script;
//   end          closes the innermost "if";
//   text <dialog>/<element>  logs the text that element of a shown dialog
//                (a screen's or a HUD's, of any open mode) holds, as
//                'text <dialog>/<element>: "<text>"', for what a screen says
//                at that moment (a clock);
//   quit         ends the run.
// Each time the player's skier of a race falls or stands up again, the script
// logs it with the race clock ("the player's skier falls at 14.97 s"), so a
// run's falls can be read back.
// Empty lines and lines starting with '#' are skipped; a line that cannot be
// read is logged and skipped.
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Skier;

class GameInputScript {
public:
    struct Step {
        double delay = 0.0;
        std::string command;
        std::string argument;
        // Of an "if": the index of its "end" (the size of the steps when it has none).
        size_t end = 0;
    };

    // Seconds of application time an "until" waits at most.
    static constexpr double kUntilLimitSeconds = 60.0;
    static constexpr double kUntilMostSeconds = 600.0;
    // Frames the step after a key, a click or typed text waits: the frame
    // whose poll reads the window's events and the one that hands them to
    // the screens.
    static constexpr int32_t kInputFrames = 2;

    GameInputScript() = default;
    GameInputScript(const GameInputScript&) = delete;
    GameInputScript& operator=(const GameInputScript&) = delete;
    // Logs a screenshot still waiting for its frame.
    ~GameInputScript();

    // Reads the steps of the text; false when none could be read.
    bool Parse(const std::string& text);
    bool Load(const String& path);
    // Runs every step that is due at the time (seconds of application time).
    void Update(double time);
    bool IsFinished() const { return mNext >= mSteps.size(); }
    const std::vector<Step>& GetSteps() const { return mSteps; }

private:
    void Run(const Step& step);
    // Asks for the next frame drawn as the shot's file.
    void Shoot(const std::string& path);
    // Whether a shot waits for its frame; ends the run when it has waited too long.
    bool IsShotPending(double time);
    // The player's skier of an open race while its physics runs; null otherwise.
    static Skier* FindRunningPlayerSkier();
    // Holds or lets go of the steering keys for the driver's choice.
    void Drive();
    // Logs a change of the running player's skier between lying and standing.
    void NoteSkierFalls();
    // Whether the wait of an "until" is over: any of its "|" alternatives is
    // (IsReachedOne); reached names the alternative that is.
    bool IsReached(const std::string& argument, std::string& reached);
    // A state (see IsStateShown) or "race:<seconds>" of the race clock since
    // the wait began.
    bool IsReachedOne(const std::string& argument);
    // The clock of the first open race; false when no race is open.
    static bool FindRaceClock(double& clock);
    // Whether the top state of some open mode has the type name.
    static bool IsStateShown(const std::string& typeName);
    // Clicks "<dialog>/<button>" with the pointer; false when it is not there
    // to click; queued tells whether the pointer's events were put in.
    static bool ClickButton(const std::string& argument, bool& queued);
    // The text "<dialog>/<element>" shows; false when no shown dialog of an
    // open mode holds that text element.
    static bool ReadShownText(const std::string& argument, std::wstring& text);

    std::vector<Step> mSteps;
    size_t mNext = 0;
    double mLastTime = -1.0;
    // The race clock when the running "until race:" wait began, -1 before.
    double mRaceWaitFrom = -1.0;
    bool mDriving = false;
    // The steering key the driver holds (the skier's key index), -1 none.
    int32_t mDriveKey = -1;
    // Whether the running player's skier lay at the last update (1) or stood
    // (0); -1 while no race runs.
    int32_t mSkierFallen = -1;
    // Whether the last shot still waits for its frame, shared with the
    // renderer's call that saves it (which may come after this script is gone).
    std::shared_ptr<bool> mShotPending;
    std::string mShotPath;
    // Frames to wait before the next step, after input was put in.
    int32_t mInputFramesLeft = 0;
};

} // namespace Ro3
