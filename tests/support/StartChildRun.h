#pragma once
// Runs the start_child program (the process shell, the start function and a
// small application it exports itself) in a folder, with the developer switch
// keeping its arguments, under SDL's offscreen driver unless a setting says
// otherwise, and reads back its exit code and its UTF-16 log "start.log".
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

struct StartChildOutcome {
    // The exit status; 1000 + the signal for a killed child, -2 when it did
    // not start, kStartChildTimedOut past the time limit.
    int exitCode = -2;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// Distinct from every exit status and signal.
constexpr int kStartChildTimedOut = -1;

// The log's UTF-16LE text as bytes (every character of these logs is ASCII).
std::string ReadStartChildLog(const std::string& path);

// One run of start_child with the folder (ending in '/') as its working folder,
// stdin from /dev/null and its output in "start.out" there. Its environment is
// this one without the RO3_ settings, the display names and the given names,
// plus the log, runtime folder, settings file, video driver and the given
// settings (which win). Killed after 60 seconds (300 in the sanitizer build).
StartChildOutcome RunStartChild(const std::string& folder, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& settings = {});
// The same, calling whileRunning with the child's process id every few
// milliseconds until the child ends.
StartChildOutcome RunStartChild(const std::string& folder, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& settings,
                                const std::function<void(int processId)>& whileRunning);

// The developer's "-timescale" for game runs that race. The race clock takes
// at most a tenth of a second of a frame before it scales it, so the plain
// build races four times as fast as real time; the sanitized build keeps real
// time, its frames being long enough that a four-fold step per frame leaves the
// script's driver too few looks at the course to pass the gates.
#ifdef __SANITIZE_ADDRESS__
inline constexpr const char* kRaceTimeScale = "1";
#else
inline constexpr const char* kRaceTimeScale = "4";
#endif

} // namespace Ro3Test
