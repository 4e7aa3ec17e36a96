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
    return "0 until StateRaceLiveStartMenu/race_startmenu/menu 300\n"
           "0.3 key Return\n"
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

} // namespace Ro3Test
