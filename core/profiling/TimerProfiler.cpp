#include "core/profiling/TimerProfiler.h"

namespace Ro3 {

TimerProfiler::TimerProfiler(const String& name) : TimerProfiler(name, new Timer) {}

TimerProfiler::TimerProfiler(const String& name, Timer* timer)
    : ProfileNode(name), mSource(nullptr), mFrequency(1.0), mFirstRecord{nullptr, 0, 0},
      mTimer(timer != nullptr ? timer : new Timer), mRecordCount(0)
{
    mSource = mTimer->GetSource();
    mFrequency = static_cast<double>(mTimer->GetFrequency());
    // Timing the system clock: the fast counter measures the same spans for
    // a fraction of a clock reading (a drawn element reads it twice a frame).
    if (mSource == &Timer::ReadMonotonicNanoseconds && mTimer->GetFrequency() == 1000000000) {
        mSource = &Timer::ReadFastCounter;
        mFrequency = static_cast<double>(Timer::GetFastCounterFrequency());
    }
}

bool TimerProfiler::HasTables() const
{
    return mTables != nullptr;
}

TimerProfiler::~TimerProfiler()
{
    // Each record is in both tables; the name table owns it.
    if (mTables) {
        for (TimerRecord** record = mTables->byName.GetFirst(); record != nullptr; record = mTables->byName.GetNext()) {
            if (*record != &mFirstRecord)
                delete *record;
        }
    }
    delete mTimer;
}

void TimerProfiler::SetDisabled(bool disabled)
{
    ProfileNode::SetDisabled(disabled);
    if (!disabled || !mTables)
        return;
    for (TimerRecord** record = mTables->byName.GetFirst(); record != nullptr; record = mTables->byName.GetNext())
        (*record)->depth = 0;
}

TimerProfiler::TimerRecord* TimerProfiler::FindRecord(const char* name, bool create)
{
    if (name == mRecentName)
        return mRecentRecord;
    TimerRecord* found = LookUpRecord(name, create);
    if (found != nullptr) {
        mRecentName = name;
        mRecentRecord = found;
    }
    return found;
}

TimerProfiler::TimerRecord* TimerProfiler::LookUpRecord(const char* name, bool create)
{
    if (!mTables) {
        if (!create)
            return nullptr;
        mTables = std::make_unique<RecordTables>();
    }
    if (TimerRecord** byAddress = mTables->byAddress.Find(name))
        return *byAddress;
    const String recordName(name);
    TimerRecord* record = nullptr;
    if (TimerRecord** byName = mTables->byName.Find(recordName)) {
        record = *byName;
    } else {
        if (!create)
            return nullptr;
        ProfileEntry* entry = AddEntry(recordName);
        if (mRecordCount++ == 0) {
            mFirstRecord.entry = entry;
            record = &mFirstRecord;
        } else {
            record = new TimerRecord{entry, 0, 0};
        }
        mTables->byName.Insert(recordName, record);
    }
    mTables->byAddress.Insert(name, record);
    return record;
}

void TimerProfiler::Start(const char* name)
{
    if (mDisabled || name == nullptr)
        return;
    TimerRecord* record = FindRecord(name, true);
    // Only the outermost Start of a name starts its clock, so the measurement
    // spans the outer pair.
    if (record->depth == 0) {
        record->started = mSource();
        // Stop adds to the entry; fetch it while the timed work runs.
        __builtin_prefetch(record->entry);
    }
    ++record->depth;
}

void TimerProfiler::Stop(const char* name)
{
    if (mDisabled || name == nullptr)
        return;
    TimerRecord* record = FindRecord(name, false);
    if (record == nullptr || record->depth == 0)
        return;
    if (--record->depth != 0)
        return;
    // A clock that read 0 at the Start gives 0, as the timer's first reading does.
    const int64_t now = mSource();
    // A counter read on another processor may lag a little: never less than 0.
    const int64_t counts = record->started != 0 && now > record->started ? now - record->started : 0;
    const double seconds = static_cast<double>(counts) / mFrequency;
    record->entry->Add(seconds);
}

} // namespace Ro3
