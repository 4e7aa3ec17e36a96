#pragma once
// The run statistics a finished online run goes to the server with: frame
// rates and physics shares of the run's frames, the run's record as text and
// its time. The server reads them under "fps_sum", "fps_sum2", "phys_sum",
// "phys_sum2", "data", "time", "fps_count" and "phys_count".
//
// A frame that took no time (or a time that is no number) says nothing about
// the rate and is left out of the sums and counts; the sums are kept in
// doubles and saturate at the ends of the 32-bit range, so a long run or a
// stalled clock never wraps a sum into a negative number.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class RaceDataBase;

class LiveRunStatistics {
public:
    // One hour, added to the time of a developer's run so that the server can
    // tell it from a player's.
    static constexpr int32_t kDeveloperExtraMilliseconds = 3600000;

    // From the run's frame times (seconds of each frame) and the seconds the
    // physics took in each frame: per frame the rate 1/F and the physics share
    // P x 1000 / F (0 for a frame without a physics time).
    void SetTimings(const Array<float>& frameSeconds, const Array<float>& physicsSeconds);
    // The record's text (empty without a record) and final time, an hour more
    // for a developer's run (saturated).
    void SetRun(const String& raceText, int32_t finalTime, bool developer);

    int32_t fpsSum = 0;
    int32_t fpsSum2 = 0;
    int32_t physSum = 0;
    int32_t physSum2 = 0;
    String data;
    int32_t time = 0;
    int32_t fpsCount = 0;
    int32_t physCount = 0;

    // A double as a 32-bit int: truncated, saturated at both ends; NaN gives 0.
    static int32_t SaturateToInt(double value);
};

} // namespace Ro3
