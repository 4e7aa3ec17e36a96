/*
 * Turns the text values of a push into the ids of a match, all or nothing. Read passes each value
 * through one strict number reader, checks its range, and fills the caller's struct only once
 * every value has passed.
 */
#include "net/protocol/CreatedMatch.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/protocol/PushEvents.h"

#include <climits>
#include <string>

namespace Ro3 {

namespace {

// A whole decimal number, an optional minus sign and at most 10 digits, that
// fits a 32-bit value; anything else is refused rather than read in part.
bool ReadCreatedMatchNumber(const QelPushEvent& push, const char* key, int32_t& out)
{
    std::wstring text;
    if (!push.GetValue(key, text))
        return false;
    // An empty text or a lone minus sign has no digits after `start` and is refused.
    size_t start = !text.empty() && text[0] == L'-' ? 1 : 0;
    if (text.size() == start || text.size() - start > 10)
        return false;
    // Ten digits reach at most 9999999999, which fits a long long, so the sum can't overflow
    // before the range check; 2147483648 is then refused, -2147483648 accepted.
    long long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    if (start == 1)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

} // namespace

bool CreatedMatch::Read(const QelPushEvent& push, CreatedMatch& out)
{
    CreatedMatch read;
    if (!ReadCreatedMatchNumber(push, "matchid", read.matchId) || read.matchId <= 0 ||
        !ReadCreatedMatchNumber(push, "trackid", read.trackId) || read.trackId < 0) {
        LogErrorTo(gLogNetwork, "CreatedMatch: the created match has no usable match id or track");
        return false;
    }
    std::wstring weather;
    // Asked for first to tell a missing weather, which is fine, from one present but unreadable.
    if (push.GetValue("weatherid", weather) &&
        (!ReadCreatedMatchNumber(push, "weatherid", read.weatherId) || read.weatherId <= 0)) {
        LogErrorTo(gLogNetwork, "CreatedMatch: the created match has an unusable weather");
        return false;
    }
    out = read;
    return true;
}

} // namespace Ro3
