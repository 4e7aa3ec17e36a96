#include "app/system/BenchmarkRunner.h"

#include "app/watchdog/Watchdog.h"

#include <cstdio>

namespace Ro3 {

BenchmarkRunner::BenchmarkRunner(Watchdog* services)
    : mServices(services)
{
}

void BenchmarkRunner::Start(int32_t frameRate, const String& program)
{
    const String name = program.GetLength() > 0 ? program : String("game.exe");
    char arguments[1024];
    std::snprintf(arguments, sizeof(arguments), "-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps %i",
                  frameRate);
    if (mServices != nullptr)
        mServices->Execute("benchmark", name, arguments, "");
}

bool BenchmarkRunner::IsFinished()
{
    bool finished = false;
    int32_t exitCode = 0;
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
