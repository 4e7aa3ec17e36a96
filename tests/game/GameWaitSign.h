#pragma once
// Two games on one game server meet only when the one that waits for the
// other already waits, as two players at home do it. Two games started
// together reach their menus seconds apart, or on a busy machine a minute
// apart, and a game that arrives after the other has acted (a broadcast
// already running, a match already offered) takes another road than its
// script's. So the test reads the waiting game's log while it runs and, once
// the log shows the wait, writes a sign that the other game's script waits
// for before it acts. The same waits serve any test that waits for what a
// running game wrote (a shot, a line of its log).
#include "support/StartChildRun.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

namespace Ro3Test {

// The script step that holds a game until the sign is written: the other
// game's road to its wait may take minutes on a busy machine.
inline std::string UntilSignStep(const std::string& sign) { return "0 until file:" + sign + " 300\n"; }

// Whether what it reads (a file there, a line in a game's log) holds, once
// it does; false when the game's run ended first (and it did not hold then)
// or five minutes passed, which only a game that hangs reaches: a busy
// machine may take minutes for what an idle one does in seconds.
template <typename Outcome>
bool WaitWhileRunning(const std::function<bool()>& holds, const std::future<Outcome>& run)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end) {
        if (holds())
            return true;
        if (run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            return holds();
    }
    return false;
}

// Whether the file is there (a shot or a sign the game's script wrote), once
// it is; false when the game's run ended first or five minutes passed.
template <typename Outcome>
bool WaitForFileWhileRunning(const std::string& path, const std::future<Outcome>& run)
{
    return WaitWhileRunning(
        [&] {
            std::error_code missing;
            return std::filesystem::exists(path, missing);
        },
        run);
}

// Waits until the running game's log (its UTF-16 game.log) holds the text,
// then writes the sign; false when the game ended without it or five minutes
// passed. The sign is written either way, so that the other game goes on and
// ends instead of waiting out its limit beside a game that failed.
template <typename Outcome>
bool SignOnceLogged(const std::string& log, const std::string& text, const std::string& sign,
                    const std::future<Outcome>& run)
{
    const bool logged =
        WaitWhileRunning([&] { return ReadStartChildLog(log).find(text) != std::string::npos; }, run);
    std::ofstream(sign) << "waits\n";
    return logged;
}

} // namespace Ro3Test
