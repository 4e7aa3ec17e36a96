/*
 * Runs as a loop with the host: NextLevel asks for a test, the host calls ApplyLevel and measures,
 * and OnMeasured either moves on or enters TestFailed. NextLevel raises mLevel before testing, so
 * code that wants a level measured again lowers mLevel first. Once mFinished is set, further
 * results are ignored.
 */
#include "race/benchmark/BenchmarkLevels.h"

#include "core/system/Log.h"

namespace Ro3 {

namespace {

// ApplyLevel compares neighbouring rows, so a row has to spell out its full settings. Scenery
// changes on entering levels 2, 7 and 8, which are the levels that need a rebuild.
const BenchmarkLevels::Row kBenchmarkRows[BenchmarkLevels::LEVEL_COUNT] = {
    {200, 1, 0, 0, 0, 0},    {200, 1, 0, 0, 0, 0},    {200, 1, 0, 1, 0, 0},
    {500, 1, 0, 1, 1, 0},    {1000, 1, 0, 1, 1, 0},   {1000, 1, 1, 1, 2, 0},
    {100000, 1, 1, 1, 2, 0}, {100000, 1, 1, 2, 2, 0}, {100000, 1, 1, 3, 2, 0},
};

} // namespace

const BenchmarkLevels::Row& BenchmarkLevels::GetRow(int32_t level)
{
    if (level < 0)
        level = 0;
    if (level >= LEVEL_COUNT)
        level = LEVEL_COUNT - 1;
    return kBenchmarkRows[level];
}

void BenchmarkLevels::ApplyLevel()
{
    if (mLevel < 1)
        return;
    const Row& before = GetRow(mLevel - 1);
    const Row& now = GetRow(mLevel);
    if (before.viewDistance != now.viewDistance)
        mHost.SetViewDistance(now.viewDistance);
    if (before.shadow != now.shadow) {
        LogInfo("BenchmarkMode: setting polyshadow level %d", now.shadow);
        mHost.ApplyShadow(now);
    }
    if (before.scenery != now.scenery) {
        // Entering level 2 rebuilds the scenery, sets mLevel back to 1 and raises the flag. That
        // measurement leads to NextLevel whether it passes or fails, and on the second entry to
        // level 2 the flag is cleared and the result counts.
        if (mEcoChangePending) {
            mEcoChangePending = false;
        } else {
            LogInfo("BenchmarkMode: setting eco level to %d", now.scenery);
            mHost.RebuildScenery(now);
            --mLevel;
            mEcoChangePending = true;
        }
    }
    if (before.particles != now.particles)
        LogInfo("BenchmarkMode: setting particle level to %d", now.particles);
}

void BenchmarkLevels::NextLevel()
{
    if (mFinished)
        return;
    ++mLevel;
    if (mLevel < LEVEL_COUNT) {
        mHost.TestLevel(mLevel);
        return;
    }
    FinishAt(LEVEL_COUNT - 1);
}

void BenchmarkLevels::TestFailed()
{
    if (mFinished)
        return;
    if (mLevel <= 0) {
        if (mHost.AreShadersOn()) {
            LogInfo("BenchmarkMode: test failed at level %d. Using shaders. Disabling shaders and redoing test.",
                    mLevel);
            // NextLevel's increment turns -1 into 0, so the walk starts again from the lowest row.
            mLevel = -1;
            mHost.DisableShaders();
        } else {
            LogInfo("BenchmarkMode: test failed at level %d. Redoing test.", mLevel);
        }
        NextLevel();
        return;
    }
    if (mEcoChangePending) {
        LogInfo("BenchmarkMode: Eco level changed and test failed at level %d. Redoing test.", mLevel);
        NextLevel();
        return;
    }
    LogInfo("BenchmarkMode: test failed at level %d", mLevel);
    // Happens once per benchmark, and just for levels 0 to 6, whose scenery is below 2. A repeat
    // of level 2 passes through ApplyLevel's rebuild again and so drops one more measurement.
    if (!mGhostRemoved && GetRow(mLevel).scenery < 2) {
        LogInfo("BenchmarkMode: removing ghost. Redoing test.");
        mHost.RemoveGhost();
        --mLevel;
        mGhostRemoved = true;
        NextLevel();
        return;
    }
    // mLevel is at least 1 here, so the result is a real row: the one before the failed level.
    FinishAt(mLevel - 1);
}

void BenchmarkLevels::OnMeasured(double fps, int32_t requiredFps)
{
    // A rate exactly equal to the required one counts as failed.
    if (fps > static_cast<double>(requiredFps))
        NextLevel();
    else
        TestFailed();
}

void BenchmarkLevels::FinishAt(int32_t level)
{
    // A copy, so that taking the ghost out leaves the shared table as it is.
    Row row = GetRow(level);
    if (mGhostRemoved)
        row.ghost = 0;
    mFinished = true;
    mHost.Finish(row, level);
}

} // namespace Ro3
