/*
 * Defines the type records of the race events and how their payload travels. The checkpoint event
 * in namespace Race moves five words through a BitBuffer, and the game's classes inherit that
 * unchanged while adding a racer pointer, which is not written. A racer therefore has to be
 * supplied through the constructor and cannot be restored by ReadBits.
 */
#include "race/events/RaceEvents.h"

#include "core/containers/BitBuffer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceEvent, "Ro3::Race.RaceEvent", Event);
RO3_REGISTER_FACTORY(RaceEvent);

Rtti RaceEventRecords::RaceFinishedEvent("Ro3::Race.RaceFinishedEvent", &RaceEvent::TYPE);
// This record hangs directly under Event, so a test for RaceEvent matches the finished record
// above but not this one.
Rtti RaceEventRecords::RaceStartEvent("RaceStartEvent", &Event::TYPE);

// Race events are made with no sender and no user data.
RaceEvent::RaceEvent() : Event(nullptr, nullptr) {}
RaceEvent::~RaceEvent() = default;

int32_t RaceEvent::GetRaceEventKind() const { return -1; }
bool RaceEvent::WriteBits(BitBuffer&) { return true; }
bool RaceEvent::ReadBits(BitBuffer&) { return true; }

namespace Race {

RO3_IMPLEMENT_RTTI(RaceCheckpointEvent, "Ro3::Race.RaceCheckpointEvent", RaceEvent);
RO3_IMPLEMENT_RTTI(RacePreCheckpointEvent, "Ro3::Race.RacePreCheckpointEvent", RaceCheckpointEvent);
RO3_IMPLEMENT_RTTI(RaceStoppedEvent, "RaceStoppedEvent", RaceEvent);

RaceCheckpointEvent::RaceCheckpointEvent() : mLeading(-1), mCheckpoint(0), mWord2(0), mWord3(0), mTime(0) {}

// Writes 160 bits in the order ReadBits takes them back; a change to the order or number of words
// must be made in both.
bool RaceCheckpointEvent::WriteBits(BitBuffer& buffer)
{
    buffer.WriteBits(&mLeading, 0, 32);
    buffer.WriteBits(&mCheckpoint, 0, 32);
    buffer.WriteBits(&mWord2, 0, 32);
    buffer.WriteBits(&mWord3, 0, 32);
    return buffer.WriteBits(&mTime, 0, 32);
}

// Read into copies first: a buffer that ends early leaves the event as it was.
bool RaceCheckpointEvent::ReadBits(BitBuffer& buffer)
{
    int32_t words[5] = {};
    for (int32_t& word : words) {
        if (!buffer.ReadBits(&word, 0, 32))
            return false;
    }
    mLeading = words[0];
    mCheckpoint = words[1];
    mWord2 = words[2];
    mWord3 = words[3];
    mTime = words[4];
    return true;
}

} // namespace Race

RO3_IMPLEMENT_RTTI(RaceCheckpointEvent, "RaceCheckpointEvent", Race::RaceCheckpointEvent);
RO3_IMPLEMENT_RTTI(RacePreCheckpointEvent, "RacePreCheckpointEvent", Race::RacePreCheckpointEvent);
RO3_IMPLEMENT_RTTI(RaceStoppedEvent, "RaceStoppedEvent", Race::RaceStoppedEvent);
RO3_IMPLEMENT_RTTI(RaceJumpEvent, "RaceJumpEvent", Event);

RaceCheckpointEvent::RaceCheckpointEvent(Avatar* racer, int32_t checkpoint) : mRacer(racer)
{
    SetCheckpoint(checkpoint);
}

RacePreCheckpointEvent::RacePreCheckpointEvent(Avatar* racer, int32_t checkpoint, int32_t milliseconds)
    : mRacer(racer)
{
    SetCheckpoint(checkpoint);
    SetTime(milliseconds);
}

// The race data is held through a Ptr, while the racer is a bare pointer the event does not own.
RaceStoppedEvent::RaceStoppedEvent(Avatar* racer, RaceData* raceData) : mRacer(racer), mRaceData(raceData) {}
RaceStoppedEvent::~RaceStoppedEvent() = default;

RaceJumpEvent::RaceJumpEvent(Avatar* racer, uint8_t landed, double length)
    : Event(nullptr, nullptr), mLanded(landed), mLength(length), mRacer(racer)
{
}

} // namespace Ro3
