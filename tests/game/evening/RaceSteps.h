#pragma once
// A live race as input-script steps, from its start menu to its result: the
// start from the menu, the push-off, the driver down the course to the
// finish and the result dialog shown. Every whole-program run of the
// players' road races this way.
#include <string>

namespace Ro3Test {

// From the start menu (waited for as long as a server's match may take to
// open) to the result dialog given ("race_result", "race_result_friendmatch").
// With a shot path, the shot is taken four seconds into the run.
inline std::string RaceToResultSteps(const std::string& resultDialog, const std::string& racingShot = "")
{
    return "0 until StateRaceLiveStartMenu/race_startmenu/race 300\n"
           "0.3 click race_startmenu/race\n"
           "0 until StateRaceLiveStarting 120\n"
           "1 press Up\n"
           "0 until StateRaceLiveRacing\n"
           "0 release Up\n"
           "0 drive on\n" +
           (racingShot.empty() ? std::string() : "4 shot " + racingShot + "\n") +
           "0 until StateRaceLiveFinished 300\n"
           "0 drive off\n"
           "0 until StateRaceLiveFinished/" + resultDialog + " 120\n";
}

// With the other player's nick: once the other's result is shot too, the
// player's result, which asks for the other's run while it lacks it, is shot
// again 3 s later ("<kind>_ranked_<nick>.png"), ranking both runs.
inline std::string RankedAgainSteps(const std::string& shots, const std::string& kind, const std::string& nick,
                                    const std::string& other)
{
    if (other.empty())
        return std::string();
    return "0 until file:" + shots + kind + "_result_" + other + ".png 300\n"
           "3 shot " + shots + kind + "_ranked_" + nick + ".png\n";
}

} // namespace Ro3Test
