/*
 * Condenses the per-frame times of a run into sums, sums of squares and counts, and stores the
 * run's text and time beside them. Each call to SetTimings starts from zero and replaces the
 * earlier values.
 */
#include "game/live/LiveRunStatistics.h"

#include <cmath>
#include <limits>

namespace Ro3 {

int32_t LiveRunStatistics::SaturateToInt(double value)
{
    // NaN has to go first: it fails both range comparisons below, and converting it to an integer
    // is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void LiveRunStatistics::SetTimings(const Array<float>& frameSeconds, const Array<float>& physicsSeconds)
{
    double fps = 0.0;
    double fps2 = 0.0;
    double phys = 0.0;
    double phys2 = 0.0;
    int32_t frames = 0;
    int32_t physicsFrames = 0;
    const int32_t n = frameSeconds.GetQuantity();
    const int32_t m = physicsSeconds.GetQuantity();
    for (int32_t i = 0; i < n; ++i) {
        const double frame = frameSeconds[i];
        // Written as a negation so that NaN is skipped along with zero and negative times.
        if (!(frame > 0.0))
            continue;
        const double rate = 1.0 / frame;
        fps += rate;
        fps2 += rate * rate;
        ++frames;
        // A frame past the end of the physics array, or with a physics time that is not finite,
        // counts for the rate only, so physCount can be lower than fpsCount.
        if (i < m && std::isfinite(physicsSeconds[i])) {
            // A frame of 0.02 s with 0.005 s of physics adds about 50 to the rates and 250 to the
            // shares, and 2500 and 62500 to their squares.
            const double share = static_cast<double>(physicsSeconds[i]) * 1000.0 / frame;
            phys += share;
            phys2 += share * share;
            ++physicsFrames;
        }
    }
    fpsSum = SaturateToInt(fps);
    fpsSum2 = SaturateToInt(fps2);
    physSum = SaturateToInt(phys);
    physSum2 = SaturateToInt(phys2);
    fpsCount = frames;
    physCount = physicsFrames;
}

void LiveRunStatistics::SetRun(const String& raceText, int32_t finalTime, bool developer)
{
    data = raceText;
    // Added as doubles so that the sum cannot overflow before it is saturated: 90000 becomes
    // 3690000.
    time = developer ? SaturateToInt(static_cast<double>(finalTime) + kDeveloperExtraMilliseconds) : finalTime;
}

} // namespace Ro3
