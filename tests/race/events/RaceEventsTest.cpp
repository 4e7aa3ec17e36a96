/*
 * Checks the race events' type records, their payload in a bit buffer and what they hold on to.
 * The events in Race and those outside it share kinds and, in one case, even a name, so the tests
 * tell them apart by type record. Checkpoint events travel as five 32-bit words, while plain and
 * stopped events write nothing. A read or write that does not fit has to fail, and a failed read
 * must not change the event.
 */
#include "race/events/RaceEvents.h"

#include "core/containers/BitBuffer.h"
#include "core/objects/Object.h"

#include <gtest/gtest.h>


namespace RaceEventsTestLocal {

using namespace Ro3;

// A made-up address that is only handed over and compared. Reading through it would touch invalid
// memory, so no test may do more with it.
Avatar* SomeRacer() { return reinterpret_cast<Avatar*>(static_cast<uintptr_t>(0x1000)); }

TEST(RaceEvents, KindsFollowTheFamily)
{
    RaceEvent plain;
    Race::RaceCheckpointEvent checkpoint;
    Race::RacePreCheckpointEvent preCheckpoint;
    Race::RaceStoppedEvent stopped;
    RaceCheckpointEvent gameCheckpoint(SomeRacer(), 4);
    RacePreCheckpointEvent gamePre(SomeRacer(), 2, 61500);
    RaceStoppedEvent gameStopped(SomeRacer(), nullptr);
    // The pre-checkpoint events have kind 3 although the game's one derives from the checkpoint
    // event with kind 0, so the kind alone does not show the family. The plain event has no kind
    // of its own and gives -1.
    struct Case {
        RaceEvent* event;
        int32_t kind;
        const char* name;
    } cases[] = {
        {&plain, -1, "Ro3::Race.RaceEvent"},
        {&checkpoint, 0, "Ro3::Race.RaceCheckpointEvent"},
        {&preCheckpoint, 3, "Ro3::Race.RacePreCheckpointEvent"},
        {&stopped, 2, "RaceStoppedEvent"},
        {&gameCheckpoint, 0, "RaceCheckpointEvent"},
        {&gamePre, 3, "RacePreCheckpointEvent"},
        {&gameStopped, 2, "RaceStoppedEvent"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->GetRaceEventKind(), c.kind) << c.name;
        EXPECT_STREQ(c.event->GetType().GetName(), c.name);
        EXPECT_TRUE(c.event->IsDerived(Event::TYPE)) << c.name;
        EXPECT_EQ(c.event->GetTargetMode(), nullptr);
        EXPECT_EQ(c.event->GetTargetObject(), nullptr);
    }
    EXPECT_EQ(gameCheckpoint.GetCheckpoint(), 4);
    EXPECT_EQ(gameCheckpoint.GetRacer(), SomeRacer());
    EXPECT_EQ(gamePre.GetCheckpoint(), 2);
    EXPECT_EQ(gamePre.GetTime(), 61500);
    EXPECT_TRUE(gamePre.IsDerived(Race::RaceCheckpointEvent::TYPE));
}

TEST(RaceEvents, StoppedRecordsAreToldApartByRecordNotByName)
{
    Race::RaceStoppedEvent engine;
    RaceStoppedEvent game(SomeRacer(), nullptr);
    EXPECT_STREQ(engine.GetType().GetName(), game.GetType().GetName());
    EXPECT_TRUE(game.IsDerived(Race::RaceStoppedEvent::TYPE));
    // Derivation runs one way: the game's event passes as the engine's, but not the other way
    // round, although both names are equal.
    EXPECT_FALSE(engine.IsDerived(RaceStoppedEvent::TYPE));
    EXPECT_TRUE(RaceEventRecords::RaceFinishedEvent.IsDerived(RaceEvent::TYPE));
    EXPECT_FALSE(RaceEventRecords::RaceStartEvent.IsDerived(RaceEvent::TYPE));
    // The jump event is an event, yet not a race event.
    RaceJumpEvent jump(SomeRacer(), 1, 12.5);
    EXPECT_TRUE(jump.IsDerived(Event::TYPE));
    EXPECT_FALSE(jump.IsDerived(RaceEvent::TYPE));
    EXPECT_EQ(jump.GetLanded(), 1);
    EXPECT_DOUBLE_EQ(jump.GetLength(), 12.5);
}

TEST(RaceEvents, StoppedEventHoldsItsRecordUntilDeleted)
{
    Ptr<RaceData> record(new RaceData());
    // Comparing with the count taken here keeps the test independent of how many references the
    // record starts with.
    const int32_t before = record->GetReferenceCount();
    {
        RaceStoppedEvent stopped(SomeRacer(), record.Get());
        EXPECT_EQ(record->GetReferenceCount(), before + 1);
        EXPECT_EQ(stopped.GetRaceData(), record.Get());
    }
    EXPECT_EQ(record->GetReferenceCount(), before);
}

TEST(RaceEvents, CheckpointWordsRoundTripThroughBits)
{
    RacePreCheckpointEvent written(SomeRacer(), 7, -123456);
    BitBuffer buffer(4, 4);
    buffer.SetPosition(3); // an unaligned start shows the words are copied bit by bit
    ASSERT_TRUE(written.WriteBits(buffer));
    // Five words from bit 3 end at bit 163, far beyond the four bytes the buffer began with, so it
    // has to grow while writing.
    EXPECT_EQ(buffer.GetPosition(), 3u + 5u * 32u);

    buffer.SetPosition(3);
    Race::RaceCheckpointEvent read;
    // A value that was not written, so the 7 below can only come from the buffer.
    read.SetCheckpoint(99);
    ASSERT_TRUE(read.ReadBits(buffer));
    EXPECT_EQ(read.GetLeadingWord(), -1);
    EXPECT_EQ(read.GetCheckpoint(), 7);
    EXPECT_EQ(read.GetWord2(), 0);
    EXPECT_EQ(read.GetWord3(), 0);
    EXPECT_EQ(read.GetTime(), -123456);
}

TEST(RaceEvents, ShortBufferLeavesTheEventAsItWas)
{
    BitBuffer buffer(8, 0); // room for two words only
    const int32_t words[2] = {-1, 5};
    buffer.WriteBits(words, 0, 64);
    buffer.SetPosition(0);
    Race::RaceCheckpointEvent read;
    read.SetCheckpoint(3);
    EXPECT_FALSE(read.ReadBits(buffer));
    // The buffer's second word is 5, yet the checkpoint stays 3: nothing is taken over until all
    // five words have been read.
    EXPECT_EQ(read.GetCheckpoint(), 3);

    Race::RaceCheckpointEvent written;
    BitBuffer small(8, 0);
    EXPECT_FALSE(written.WriteBits(small));
}

TEST(RaceEvents, PlainAndStoppedEventsCarryNoPayload)
{
    // A buffer without room that cannot grow: success here means that the events asked for no bits
    // at all.
    BitBuffer buffer(0, 0);
    RaceEvent plain;
    Race::RaceStoppedEvent stopped;
    EXPECT_TRUE(plain.WriteBits(buffer));
    EXPECT_TRUE(stopped.ReadBits(buffer));
    EXPECT_EQ(buffer.GetPosition(), 0u);
}

TEST(RaceEvents, OnlyThePlainEventIsMadeByName)
{
    Object::FactoryFunction factory = Object::FindFactory(RaceEvent::TYPE);
    ASSERT_NE(factory, nullptr);
    Ptr<Object> made(factory());
    EXPECT_TRUE(made->IsExactly(RaceEvent::TYPE));
    // The checkpoint events have no factory, so a lookup by their type has to be checked for null
    // before it is called.
    EXPECT_EQ(Object::FindFactory(Race::RaceCheckpointEvent::TYPE), nullptr);
    EXPECT_EQ(Object::FindFactory(RaceCheckpointEvent::TYPE), nullptr);
}

} // namespace RaceEventsTestLocal
