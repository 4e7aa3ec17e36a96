#pragma once
// Runs a whole program of this build (the game, the content generator) as a
// test would start it by hand: in a folder of its own, stdin from /dev/null,
// its output in "program.out" there, with this process's environment minus
// the display names and the RO3_ settings, plus the given settings (which
// win). A run that hangs is killed after its time limit (300 seconds unless
// the test gives another) so that it fails instead of blocking the suite.
#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

// The exit status; 1000 + the signal for a killed program, -2 when it did not
// start, -1 past the time limit.
int RunProgramInFolder(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder, const std::map<std::string, std::string>& settings,
                       int timeLimitSeconds = 300);

} // namespace Ro3Test
