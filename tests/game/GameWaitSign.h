#pragma once
// Two games on one game server meet only when the one that waits for the
// other already waits, as two players at home do it. Two games started
// together reach their menus seconds apart, or on a busy machine a minute
// apart, and a game that arrives after the other has acted (a broadcast
// already running, a match already offered) takes another road than its
// script's. So the test reads the waiting game's log while it runs and, once
// the log shows the wait, writes a sign that the other game's script waits
// for before it acts.
#include "support/StartChildRun.h"

#include <chrono>
#include <fstream>
#include <future>
#include <string>

namespace Ro3Test {

// The script step that holds a game until the sign is written: the other
// game's road to its wait may take minutes on a busy machine.
inline std::string UntilSignStep(const std::string& sign) { return "0 until file:" + sign + " 300\n"; }

// Waits until the running game's log (its UTF-16 game.log) holds the text,
// then writes the sign; false when the game ended without it or five minutes
// passed. The sign is written either way, so that the other game goes on and
// ends instead of waiting out its limit beside a game that failed.
template <typename Outcome>
bool SignOnceLogged(const std::string& log, const std::string& text, const std::string& sign,
                    const std::future<Outcome>& run)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool logged = false;
    for (bool ended = false; !logged && !ended && std::chrono::steady_clock::now() < guard;) {
        ended = run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        logged = ReadStartChildLog(log).find(text) != std::string::npos;
    }
    std::ofstream(sign) << "waits\n";
    return logged;
}

} // namespace Ro3Test
