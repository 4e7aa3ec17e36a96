#include "core/profiling/TimerProfiler.h"

namespace Ro3 {

TimerProfiler::TimerProfiler(const String& name) : TimerProfiler(name, new Timer) {}

TimerProfiler::TimerProfiler(const String& name, Timer* timer)
    : ProfileNode(name), mTimer(timer), mNextSlot(0)
{
}

bool TimerProfiler::HasTables() const
{
    return mTables != nullptr;
}

TimerProfiler::~TimerProfiler()
{
    // Each record is in both tables; the name table owns it.
    if (mTables) {
        for (TimerRecord** record = mTables->byName.GetFirst(); record != nullptr; record = mTables->byName.GetNext())
            delete *record;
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
        record = new TimerRecord{AddEntry(recordName), mNextSlot++, 0};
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
    if (record->depth == 0)
        mTimer->GetElapsed(record->slot);
    ++record->depth;
}

void TimerProfiler::Stop(const char* name)
{
    if (mDisabled || name == nullptr)
        return;
    TimerRecord* record = FindRecord(name, false);
    if (record == nullptr || record->depth == 0)
        return;
    if (--record->depth == 0)
        record->entry->Add(mTimer->GetElapsed(record->slot));
}

} // namespace Ro3
