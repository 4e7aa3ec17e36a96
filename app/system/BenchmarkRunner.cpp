/*
 * Starts a benchmark process through the services object and answers questions about it later. The
 * fixed name "benchmark" ties the calls together: Start launches the process under it, and
 * IsFinished and HasFailed ask for its state by the same name. Without a services object Start
 * launches nothing, and both questions are answered with true.
 */
#include "app/system/BenchmarkRunner.h"

#include "app/watchdog/Watchdog.h"
#include "core/system/Log.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace Ro3 {

namespace {
// The file of the running program: the benchmark runs the game that asks for it.
String OwnProgramPath()
{
    char path[PATH_MAX + 1];
    // readlink writes no terminating zero, so the length it returns is what bounds the text.
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return String();
    return String(static_cast<int32_t>(length), path);
}
} // namespace

BenchmarkRunner::BenchmarkRunner(Watchdog* services)
    : mServices(services)
{
}

void BenchmarkRunner::Start(int32_t frameRate, const String& program)
{
    const String name = program.GetLength() > 0 ? program : OwnProgramPath();
    if (name.IsEmpty()) {
        LogError("BenchmarkRunner::Start: the running program's file is unknown");
        return;
    }
    char arguments[1024];
    // A frame rate of 60 ends the arguments with "-fps 60".
    std::snprintf(arguments, sizeof(arguments), "-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps %i",
                  frameRate);
    if (mServices != nullptr)
        mServices->Execute("benchmark", name, arguments, "");
}

bool BenchmarkRunner::IsFinished()
{
    bool finished = false;
    int32_t exitCode = 0;
    // A failed query counts as finished, so a caller polling for the end does not wait for a
    // process nobody can report on.
    if (mServices == nullptr || !mServices->IsProcessFinished("benchmark", finished, exitCode))
        return true;
    return finished;
}

bool BenchmarkRunner::HasFailed()
{
    bool finished = false;
    int32_t exitCode = 0;
    if (mServices == nullptr || !mServices->IsProcessFinished("benchmark", finished, exitCode))
        return true;
    return exitCode != 0;
}

} // namespace Ro3
