#pragma once
// What a "pushcreatematch" tells a player of the friend match the server has
// started: the id the match's runs are played, sent and ranked under, the
// track and the weather. Read strictly: a value that is not a whole decimal
// number in range makes the push unusable, and nothing is raced on it.
#include <cstdint>

namespace Ro3 {

class QelPushEvent;

struct CreatedMatch {
    int32_t matchId = -1;
    int32_t trackId = -1;
    int32_t weatherId = -1;

    // False (logged, out left as it was) unless the push carries a positive
    // "matchid", a "trackid" of 0 or more and, when present, a positive
    // "weatherid"; a missing weather leaves `weatherId` at -1 (the caller's
    // choice).
    static bool Read(const QelPushEvent& push, CreatedMatch& out);
};

} // namespace Ro3
