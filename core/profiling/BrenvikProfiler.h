#pragma once
// Measures the sections of one repeated piece of work in a fixed order and
// writes, at a chosen interval, a table of average milliseconds and shares per
// section to the log. Sections are taken in order 0, 1, 2, ... each frame;
// section 0 of the table is the frame's start ("starttime") and is not printed.
#include "core/objects/Object.h"
#include "core/system/Timer.h"

namespace Ro3 {

class BrenvikProfiler : public Object {
    RO3_DECLARE_RTTI
public:
    // interval: seconds between summaries (0: every frame); restLabel names the
    // time outside all sections.
    BrenvikProfiler(const String& name, double interval, const String& restLabel);
    // Takes ownership of the timer (tests step its counter by hand).
    BrenvikProfiler(const String& name, double interval, const String& restLabel, Timer* timer);
    ~BrenvikProfiler() override;

    virtual void SetEnabled(bool enabled) { mEnabled = enabled; }
    // Closes the previous frame (printing when the interval is over) and opens
    // the next; the result is whether a summary was printed.
    virtual bool Start();
    // Closes the last frame; no rest line is printed from then on.
    virtual bool Finish();
    virtual void AddSection(const String& name);
    // Adds the time since the last mark to section index + 1.
    virtual void TakeTime(int32_t index);
    // Takes the next section's time, declaring the section during the first frame.
    virtual void TakeTimeNamed(const String& name);
    virtual void Reset();
    virtual void Print();
    virtual bool Update();
    virtual void PadNames(int32_t index);

    bool IsEnabled() const { return mEnabled; }
    int32_t GetSectionCount() const { return mSectionNames.GetQuantity(); }
    const String& GetSectionName(int32_t index) const { return *mSectionNames.At(index); }
    double GetSectionTime(int32_t index) const { return *mSectionTimes.At(index); }
    int32_t GetFrameCount() const { return mFrameCount; }

private:
    String mProfilerName;
    double mInterval;
    String mRestLabel;
    double mRestTime;
    double mTotalTime;
    int32_t mFrameCount;
    double mIntervalTime;
    Array<double> mSectionTimes;
    Array<String> mSectionNames;
    bool mEnabled;
    bool mPrintRest;
    bool mRunning;
    int32_t mNameWidth;
    int32_t mCurrentSection;
    // Slot 0: time since the last mark; slot 1: the interval.
    Timer* mTimer;
};

} // namespace Ro3
