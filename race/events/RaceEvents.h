#pragma once
// The race events: what happened to one racer in one physics step (a
// checkpoint passed or coming up, a jump begun or ended, the run stopped). The
// engine layer (namespace Race) defines the plain family; the game layer
// derives its events from it and adds the racer concerned. Events are plain
// values: the race mode queues them during a step and deletes each right after
// it has been delivered, so no handler keeps one.
#include "app/modes/Event.h"
#include "core/objects/Ptr.h"
#include "race/records/RaceData.h"

#include <cstdint>

namespace Ro3 {

class Avatar;
class BitBuffer;

class RaceEvent : public Event {
    RO3_DECLARE_RTTI
public:
    RaceEvent();
    ~RaceEvent() override;

    // -1 for the plain race event.
    virtual int32_t GetRaceEventKind() const;
    // The plain event has no payload: nothing written or read, true.
    virtual bool WriteBits(BitBuffer& buffer);
    virtual bool ReadBits(BitBuffer& buffer);
};

// Records with no class behind them: nothing makes such an event, yet the
// racing states test for the finished record.
struct RaceEventRecords {
    static Rtti RaceFinishedEvent;
    static Rtti RaceStartEvent;
};

namespace Race {

// Five signed words: a leading word (-1), the checkpoint index, two further
// words and a time word; all five travel through bit buffers in that order.
class RaceCheckpointEvent : public RaceEvent {
    RO3_DECLARE_RTTI
public:
    RaceCheckpointEvent();

    int32_t GetRaceEventKind() const override { return 0; }
    bool WriteBits(BitBuffer& buffer) override;
    bool ReadBits(BitBuffer& buffer) override;

    int32_t GetLeadingWord() const { return mLeading; }
    int32_t GetCheckpoint() const { return mCheckpoint; }
    void SetCheckpoint(int32_t checkpoint) { mCheckpoint = checkpoint; }
    int32_t GetWord2() const { return mWord2; }
    int32_t GetWord3() const { return mWord3; }
    int32_t GetTime() const { return mTime; }
    void SetTime(int32_t milliseconds) { mTime = milliseconds; }

private:
    int32_t mLeading;
    int32_t mCheckpoint;
    int32_t mWord2;
    int32_t mWord3;
    int32_t mTime;
};

class RacePreCheckpointEvent : public RaceCheckpointEvent {
    RO3_DECLARE_RTTI
public:
    int32_t GetRaceEventKind() const override { return 3; }
};

class RaceStoppedEvent : public RaceEvent {
    RO3_DECLARE_RTTI
public:
    int32_t GetRaceEventKind() const override { return 2; }
};

} // namespace Race

// The game's events name the racer they concern (not counted: the racer
// outlives the delivery of its events).
class RaceCheckpointEvent : public Race::RaceCheckpointEvent {
    RO3_DECLARE_RTTI
public:
    RaceCheckpointEvent(Avatar* racer, int32_t checkpoint);
    Avatar* GetRacer() const { return mRacer; }

private:
    Avatar* mRacer;
};

// The time word holds when the racer reaches the checkpoint at its present
// speed, in milliseconds from its start.
class RacePreCheckpointEvent : public Race::RacePreCheckpointEvent {
    RO3_DECLARE_RTTI
public:
    RacePreCheckpointEvent(Avatar* racer, int32_t checkpoint, int32_t milliseconds);
    Avatar* GetRacer() const { return mRacer; }

private:
    Avatar* mRacer;
};

// Shares its type name with the engine's stopped event; handlers tell the two
// apart by the record, never by the name.
class RaceStoppedEvent : public Race::RaceStoppedEvent {
    RO3_DECLARE_RTTI
public:
    RaceStoppedEvent(Avatar* racer, RaceData* raceData);
    ~RaceStoppedEvent() override;
    Avatar* GetRacer() const { return mRacer; }
    RaceData* GetRaceData() const { return mRaceData.Get(); }

private:
    Avatar* mRacer;
    Ptr<RaceData> mRaceData;
};

// Not a race event: a take-off (landed 0, length 0) or a landing (landed 1,
// the path length covered in the air).
class RaceJumpEvent : public Event {
    RO3_DECLARE_RTTI
public:
    RaceJumpEvent(Avatar* racer, uint8_t landed, double length);
    Avatar* GetRacer() const { return mRacer; }
    uint8_t GetLanded() const { return mLanded; }
    double GetLength() const { return mLength; }

private:
    uint8_t mLanded;
    double mLength;
    Avatar* mRacer;
};

} // namespace Ro3
