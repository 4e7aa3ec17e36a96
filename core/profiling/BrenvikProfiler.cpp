/*
 * Turns readings of one timer into averages per section. While enabled, Start closes the previous
 * frame through Update and restarts the mark, each TakeTime charges the time since the mark to a
 * section, and what remains when the frame closes counts as rest. Names and times are parallel
 * arrays whose entry 0 is a placeholder, so section n lives at n + 1.
 */
#include "core/profiling/BrenvikProfiler.h"

#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BrenvikProfiler, "BrenvikProfiler", Object);

namespace {
double Share(double part, double total) { return total > 0.0 ? part / total * 100.0 : 0.0; }
} // namespace

BrenvikProfiler::BrenvikProfiler(const String& name, double interval, const String& restLabel)
    : BrenvikProfiler(name, interval, restLabel, new Timer)
{
}

BrenvikProfiler::BrenvikProfiler(const String& name, double interval, const String& restLabel, Timer* timer)
    : mProfilerName(name), mInterval(interval), mRestLabel(restLabel), mRestTime(0.0), mTotalTime(0.0),
      mFrameCount(0), mIntervalTime(0.0), mSectionTimes(0, 1), mSectionNames(0, 1), mEnabled(false),
      mPrintRest(true), mRunning(false), mNameWidth(0), mCurrentSection(0), mTimer(timer)
{
    // The interval runs from construction, not from the second frame on.
    mTimer->GetElapsed(1);
    AddSection("starttime");
}

BrenvikProfiler::~BrenvikProfiler() { delete mTimer; }

bool BrenvikProfiler::Start()
{
    if (!mEnabled)
        return false;
    const bool printed = Update();
    // The result is dropped: this only restarts the mark, so time spent printing in Update is not
    // charged to the first section.
    mTimer->GetElapsed(0);
    ++mFrameCount;
    mRunning = true;
    mCurrentSection = 0;
    return printed;
}

bool BrenvikProfiler::Finish()
{
    if (!mEnabled)
        return false;
    const bool printed = Update();
    // Cleared after Update, so that a summary printed by this call still has its rest line.
    mPrintRest = false;
    return printed;
}

void BrenvikProfiler::AddSection(const String& name)
{
    mSectionNames.Append(name);
    mSectionTimes.Append(0.0);
    PadNames(mSectionNames.GetQuantity() - 1);
}

void BrenvikProfiler::TakeTime(int32_t index)
{
    if (!mEnabled || index < 0)
        return;
    // With the placeholder and one section the quantity is 2: index 0 passes and index 1 is
    // refused. The mark is not restarted then, so the time falls to whatever is taken next.
    if (index + 1 >= mSectionTimes.GetQuantity()) {
        LogError("BrenvikProfiler::TakeTime: no section %d in %s", index, mProfilerName.GetText());
        return;
    }
    const double elapsed = mTimer->GetElapsed(0);
    mSectionTimes[index + 1] += elapsed;
    mTotalTime += elapsed;
    if (index != mCurrentSection)
        LogError("BrenvikProfiler::TakeTime: update sorting is wrong");
    mCurrentSection = index + 1;
}

void BrenvikProfiler::TakeTimeNamed(const String& name)
{
    if (!mEnabled || name.IsEmpty())
        return;
    // The name matters only when a section is declared. Afterwards sections are matched by
    // position, so calls must keep the same order in each frame.
    if (mCurrentSection + 1 >= mSectionNames.GetQuantity())
        AddSection(name);
    TakeTime(mCurrentSection);
}

void BrenvikProfiler::Reset()
{
    mSectionNames.SetQuantity(0);
    mSectionTimes.SetQuantity(0);
    mNameWidth = 0;
    AddSection("starttime");
}

void BrenvikProfiler::PadNames(int32_t index)
{
    if (index < 0 || index >= mSectionNames.GetQuantity())
        return;
    const int32_t length = mSectionNames[index].GetLength();
    // A longer name widens all the others: after "starttime" (9), adding "networkupdate" pads both
    // to 13. Stored names therefore carry trailing spaces.
    if (length > mNameWidth) {
        mNameWidth = length;
        for (String& name : mSectionNames)
            while (name.GetLength() < mNameWidth)
                name.AppendChar(' ');
        return;
    }
    while (mSectionNames[index].GetLength() < mNameWidth)
        mSectionNames[index].AppendChar(' ');
}

bool BrenvikProfiler::Update()
{
    if (!mRunning || mFrameCount < 1)
        return false;
    const double sinceMark = mTimer->GetElapsed(0);
    mRestTime += sinceMark;
    mTotalTime += sinceMark;
    mIntervalTime += mTimer->GetElapsed(1);
    if (mIntervalTime < mInterval) {
        mRunning = false;
        return false;
    }
    mIntervalTime = 0.0;
    // Print divides by the frame count and the total, so both are cleared only after it.
    Print();
    mTotalTime = 0.0;
    mFrameCount = 0;
    mCurrentSection = 0;
    mRunning = false;
    return true;
}

void BrenvikProfiler::Print()
{
    if (mFrameCount == 0)
        return;
    const double frames = static_cast<double>(mFrameCount);
    LogInfo("====== %s update time: %.4f ms, average: %.4f ms", mProfilerName.GetText(), mTotalTime * 1000.0,
            mTotalTime * 1000.0 / frames);
    for (int32_t i = 1; i < mSectionNames.GetQuantity(); ++i) {
        // A sum of 0.008 s over 4 frames prints as 2 ms, and as 20% of a 0.04 s total. The total
        // includes the rest, even when the rest line is off.
        LogInfo("%s:\t%.4fms\t%.4f%%", mSectionNames[i].GetText(), mSectionTimes[i] / frames * 1000.0,
                Share(mSectionTimes[i], mTotalTime));
        mSectionTimes[i] = 0.0;
    }
    if (mPrintRest)
        LogInfo("%s:\t%.4fms\t%.4f%%", mRestLabel.GetText(), mRestTime / frames * 1000.0,
                Share(mRestTime, mTotalTime));
    mRestTime = 0.0;
    LogInfo("=====================");
}

} // namespace Ro3
