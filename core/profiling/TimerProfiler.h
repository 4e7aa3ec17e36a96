#pragma once
// A profile node that times named, possibly nested operations, each in a
// record of its own read from the node's timer; of nested Start/Stop pairs of
// one name only the outermost is measured.
#include "core/profiling/ProfileNode.h"
#include "core/containers/HashTable.h"
#include "core/system/Timer.h"

#include <memory>

namespace Ro3 {

class TimerProfiler : public ProfileNode {
public:
    explicit TimerProfiler(const String& name);
    // Takes ownership of the timer (tests step its counter by hand).
    TimerProfiler(const String& name, Timer* timer);
    ~TimerProfiler() override;

    void SetDisabled(bool disabled) override;

    // Callers pass literal texts: later calls find the record by the address alone.
    void Start(const char* name);
    void Stop(const char* name);

    // Whether any operation was timed yet (its record tables exist).
    bool HasTables() const;

private:
    struct TimerRecord {
        ProfileEntry* entry;
        int32_t depth;
        // The counter reading of the outermost Start; 0 before the first.
        int64_t started;
    };
    TimerRecord* FindRecord(const char* name, bool create);
    TimerRecord* LookUpRecord(const char* name, bool create);

    struct RecordTables {
        RecordTables() : byName(128), byAddress(128) {}
        HashTable<String, TimerRecord*> byName;
        HashTable<const char*, TimerRecord*> byAddress;
    };

    // What every Start and Stop touches sits together at the front: an
    // element's timer is met once a frame, so each cache line it spans is a
    // likely miss. The record found last is found by its name's address
    // before the tables (a draw loop times one name on every element), and
    // the first record made lives here.
    const char* mRecentName = nullptr;
    TimerRecord* mRecentRecord = nullptr;
    Timer::CounterSource mSource;
    double mFrequency;
    TimerRecord mFirstRecord;
    Timer* mTimer;
    // Made by the first Start: most profilers in a scene are never timed, and
    // two 128-bucket tables each would cost more than the node itself.
    std::unique_ptr<RecordTables> mTables;
    int32_t mRecordCount;
};

} // namespace Ro3
