/*
 * Pins down a stream that holds key events and state snapshots by frame: its delta encoding, its
 * saved bytes, its read cursors, the misses it logs and the counts it refuses on load. Entries are
 * added by absolute frame and also hold the difference to the entry before; the saved record
 * stores only the differences, and a load adds them up again. Reads and seeks move one cursor for
 * events and another for states, so what a read returns depends on the calls before it. The table
 * of edge cases therefore gives each step a fresh stream and a fresh log capture. Hand-built file
 * bytes supply counts that don't match the data behind them.
 */
#include "race/records/KeyEventStream.h"

#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KeyEventStreamTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Events at frames 10, 10 and 25, the stream most edge cases start from.
Ptr<KeyEventStream> TenTenTwentyFive()
{
    Ptr<KeyEventStream> stream(new KeyEventStream());
    stream->AddEvent(10, 1, 1.0f);
    stream->AddEvent(10, 2, 0.0f);
    // Key 255 lies outside the range of a signed byte, so a save or load that narrowed keys to one
    // would bring back -1.
    stream->AddEvent(25, 255, 1.0f);
    return stream;
}

std::vector<int32_t> Frames(const KeyEventStream& stream)
{
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < stream.GetEventCount(); ++i)
        frames.push_back(stream.GetEvent(i).frame);
    return frames;
}

// The stored differences, each measured from the event before and the first from 0: frames 10, 10,
// 25 give 10, 0, 15.
std::vector<int32_t> Deltas(const KeyEventStream& stream)
{
    std::vector<int32_t> deltas;
    for (int32_t i = 0; i < stream.GetEventCount(); ++i)
        deltas.push_back(stream.GetEvent(i).delta);
    return deltas;
}

// Saves the stream to bytes and loads a second object from them, so nothing is shared with the
// original. Callers assert the result before they use it.
Ptr<KeyEventStream> RoundTrip(KeyEventStream* stream)
{
    return Ptr<KeyEventStream>(As<KeyEventStream>(LoadOne(SaveOne(stream))));
}

TEST(KeyEventStream, SavesDeltasAndLoadsAbsoluteFrames)
{
    Ptr<KeyEventStream> stream = TenTenTwentyFive();
    // The two snapshots differ in size, so the record has to carry a byte count for each.
    stream->AddState(499, std::vector<uint8_t>(84, 7));
    stream->AddState(999, {1, 2, 3});
    EXPECT_EQ(Deltas(*stream), (std::vector<int32_t>{10, 0, 15}));
    const std::vector<uint8_t> saved = SaveOne(stream.Get());
    // The record ends with the events as (delta, key, value) and the snapshots.
    ObjectFileBytes tail;
    tail.I32(3);
    tail.I32(10), tail.I32(1), tail.F32(1.0f);
    tail.I32(0), tail.I32(2), tail.F32(0.0f);
    tail.I32(15), tail.I32(255), tail.F32(1.0f);
    tail.I32(2);
    tail.I32(499), tail.I32(84);
    for (int i = 0; i < 84; ++i)
        tail.U8(7);
    // Snapshots have a delta chain of their own: 999 - 499 = 500, not a distance from the last
    // event at 25.
    tail.I32(500), tail.I32(3), tail.U8(1), tail.U8(2), tail.U8(3);
    const std::string bytes(saved.begin(), saved.end());
    // Searching for the tail as a substring leaves the bytes around it open; only the events and
    // snapshots are fixed here.
    EXPECT_NE(bytes.find(std::string(tail.data.begin(), tail.data.end())), std::string::npos);

    Ptr<KeyEventStream> loaded = RoundTrip(stream.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Frames(*loaded), (std::vector<int32_t>{10, 10, 25}));
    ASSERT_EQ(loaded->GetStateCount(), 2);
    EXPECT_EQ(loaded->GetState(1).frame, 999);
    EXPECT_EQ(loaded->GetState(1).bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(loaded->GetEvent(2).key, 255);
}

TEST(KeyEventStream, EdgeCases)
{
    // Each step acts on a fresh 10, 10, 25 stream and names what it checks.
    struct Step {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture; a step gets what it
        // needs through these two parameters.
        void (*run)(KeyEventStream& stream, LogCapture& log);
    };
    const Step steps[] = {
        {"both events of frame 10, then false",
         [](KeyEventStream& s, LogCapture& log) {
             int32_t key = -1;
             float value = -1.0f;
             EXPECT_TRUE(s.ReadEvent(10, key, value));
             EXPECT_EQ(key, 1);
             EXPECT_EQ(value, 1.0f);
             EXPECT_TRUE(s.ReadEvent(10, key, value));
             EXPECT_EQ(key, 2);
             // The cursor now stands on the event at 25. That is still ahead of frame 10, so this
             // is the quiet false and not a miss.
             EXPECT_FALSE(s.ReadEvent(10, key, value));
             EXPECT_EQ(log.LineCount(), 0u);
         }},
        {"a frame before the next event: false without a message",
         [](KeyEventStream& s, LogCapture& log) {
             int32_t key = -1;
             float value = 0.0f;
             EXPECT_FALSE(s.ReadEvent(5, key, value));
             EXPECT_EQ(key, -1);
             EXPECT_EQ(log.LineCount(), 0u);
         }},
        {"a missed event is reported on every call; the cursor stays",
         [](KeyEventStream& s, LogCapture& log) {
             int32_t key = 0;
             float value = 0.0f;
             // Frame 30 is past both 10 and 25, yet the messages name only event 10, the one under
             // the cursor. A failed read doesn't skip it, which is why frame 31 reports the same
             // event again.
             EXPECT_FALSE(s.ReadEvent(30, key, value));
             EXPECT_FALSE(s.ReadEvent(31, key, value));
             EXPECT_EQ(log.Count(L"KeyEventStream::ReadEvent: missed events, frame=30, event=10"), 1);
             EXPECT_EQ(log.Count(L"KeyEventStream::ReadEvent: missed events, frame=31, event=10"), 1);
             EXPECT_EQ(s.GetEventCursor(), 0);
         }},
        {"copy range keeps [10, 25)",
         [](KeyEventStream& s, LogCapture&) {
             // The end frame is exclusive, so the event at 25 stays out. The copy's first delta is
             // still 10, counted from 0 and not from the start of the range.
             Ptr<KeyEventStream> copy = s.CopyFrameRange(10, 25);
             EXPECT_EQ(Frames(*copy), (std::vector<int32_t>{10, 10}));
             EXPECT_EQ(Deltas(*copy), (std::vector<int32_t>{10, 0}));
         }},
        {"append of earlier frames gives negative deltas that survive a save",
         [](KeyEventStream& s, LogCapture&) {
             Ptr<KeyEventStream> earlier(new KeyEventStream());
             earlier->AddEvent(3, 0, 1.0f);
             earlier->AddEvent(7, 0, 0.0f);
             earlier->AddState(4, {9});
             s.Append(earlier.Get());
             s.Append(nullptr);
             // Appending works the deltas out anew against the last event already there: 3 - 25 =
             // -22, then 7 - 3 = 4. Appending null adds nothing, and the snapshot at frame 4 comes
             // along with the events.
             EXPECT_EQ(Deltas(s), (std::vector<int32_t>{10, 0, 15, -22, 4}));
             Ptr<KeyEventStream> loaded = RoundTrip(&s);
             ASSERT_TRUE(loaded);
             EXPECT_EQ(Frames(*loaded), (std::vector<int32_t>{10, 10, 25, 3, 7}));
             ASSERT_EQ(loaded->GetStateCount(), 1);
             EXPECT_EQ(loaded->GetState(0).frame, 4);
         }},
        {"back seek past the last event leaves the cursor on it",
         [](KeyEventStream& s, LogCapture& log) {
             int32_t key = 0;
             float value = 0.0f;
             // Reads both events at 10, then falls through to the one at 25. After that neither
             // read succeeds, and the cursor is left at 3, one past the last event.
             while (s.ReadEvent(10, key, value) || s.ReadEvent(25, key, value)) {
             }
             EXPECT_EQ(s.GetEventCursor(), 3);
             s.SeekEventsBack(40);
             EXPECT_EQ(s.GetEventCursor(), 2);
             EXPECT_FALSE(s.ReadEvent(41, key, value));
             EXPECT_TRUE(log.Contains(L"missed events, frame=41, event=25"));
         }},
        {"back seek stops on the first event at or after the frame",
         [](KeyEventStream& s, LogCapture&) {
             int32_t key = 0;
             float value = 0.0f;
             s.ReadEvent(10, key, value);
             s.ReadEvent(10, key, value);
             s.ReadEvent(25, key, value);
             // The seek goes back over both events of frame 10, to index 0 and not 1, so a replay
             // from there reads the two again.
             s.SeekEventsBack(10);
             EXPECT_EQ(s.GetEventCursor(), 0);
             // Forward and back differ at an exact match: forward to 10 passes both events of that
             // frame, while back to 25 stays on the event at 25.
             s.SeekEventsForward(10);
             EXPECT_EQ(s.GetEventCursor(), 2);
             s.SeekEventsBack(25);
             EXPECT_EQ(s.GetEventCursor(), 2);
         }},
        {"forward seek passes an event at the frame, stops on the last",
         [](KeyEventStream& s, LogCapture&) {
             // From index 0, a seek to 9 ends on index 1 although the first event is at 10. The
             // seek to 100 stops on the last index, 2, whereas reading can take the cursor to 3.
             s.SeekEventsForward(9);
             EXPECT_EQ(s.GetEventCursor(), 1);
             s.SeekEventsForward(100);
             EXPECT_EQ(s.GetEventCursor(), 2);
         }},
        {"snapshots read, miss and seek like events",
         [](KeyEventStream& s, LogCapture& log) {
             s.AddState(499, {1});
             s.AddState(999, {2, 2});
             std::vector<uint8_t> bytes;
             EXPECT_FALSE(s.ReadState(498, bytes));
             EXPECT_TRUE(s.ReadState(499, bytes));
             EXPECT_EQ(bytes, std::vector<uint8_t>{1});
             EXPECT_FALSE(s.ReadState(1000, bytes));
             // The state read logs the same words, "missed events", under its own method name; the
             // 999 is a snapshot's frame.
             EXPECT_TRUE(log.Contains(L"KeyEventStream::ReadState: missed events, frame=1000, event=999"));
             s.SeekStatesBack(0);
             EXPECT_EQ(s.GetStateCursor(), 0);
             s.SeekStatesForward(499);
             EXPECT_EQ(s.GetStateCursor(), 1);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Ptr<KeyEventStream> stream = TenTenTwentyFive();
        // Made after the stream, one for each step, so the line counts cover only what the step
        // itself logs.
        LogCapture log;
        step.run(*stream, log);
    }
}

TEST(KeyEventStream, EmptyStreamReadsNothingAndSeeksNowhere)
{
    KeyEventStream stream;
    int32_t key = 0;
    float value = 0.0f;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(stream.ReadEvent(0, key, value));
    EXPECT_FALSE(stream.ReadState(0, bytes));
    stream.SeekEventsBack(5);
    stream.SeekStatesForward(5);
    EXPECT_EQ(stream.GetEventCursor(), 0);
    EXPECT_EQ(stream.GetStateCursor(), 0);
    EXPECT_EQ(stream.GetLastFrame(), 0);
    // The qualified calls give the base class's share, so the checks below fix only what the
    // stream adds to it.
    const int32_t objectMemory = stream.Object::GetMemoryUsed();
    Stream file;
    const int32_t objectDisk = stream.Object::GetDiskUsed(file);
    EXPECT_EQ(stream.GetMemoryUsed(), objectMemory + 68);
    // The 8 bytes are the two 32-bit counts, events and states, which even an empty stream writes.
    EXPECT_EQ(stream.GetDiskUsed(file), objectDisk + 8);
    stream.AddEvent(4, 1, 1.0f);
    stream.AddState(4, {1, 2});
    // Snapshots count on disk only.
    EXPECT_EQ(stream.GetMemoryUsed(), objectMemory + 68 + 16);
    // An event takes 12 bytes on disk (delta, key, value); a snapshot takes 8 for its delta and
    // byte count, plus here 2 bytes of content.
    EXPECT_EQ(stream.GetDiskUsed(file), objectDisk + 8 + 12 + 8 + 2);
}

// A stored key-event stream record with the given counts and no data after them.
std::vector<uint8_t> StreamFile(int32_t eventCount, int32_t stateCount, int32_t byteCount)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0); // size flag
    file.I32(0); // external references
    file.I32(0); // class definitions
    file.Str("Top Level");
    file.Str("Ro3.KeyEventStream");
    file.U32(7);
    file.Str("");
    file.I32(eventCount);
    // Event data follows only for a count of exactly 1; any other nonzero count is a claim with
    // nothing behind it.
    if (eventCount == 1)
        file.I32(5), file.I32(1), file.F32(1.0f);
    file.I32(stateCount);
    // The snapshot's content is never written, so 0 is the only byte count that matches the file.
    if (stateCount == 1) {
        file.I32(5);
        file.I32(byteCount);
    }
    file.I32(0); // instance attributes
    return file.data;
}

TEST(KeyEventStream, CountsLargerThanTheBytesLeftFailTheLoad)
{
    struct Case {
        int32_t events;
        int32_t states;
        int32_t bytes;
        bool loads;
    };
    // A billion events of 12 bytes need 12,000,000,000 bytes, more than 32 bits can hold, so the
    // size check must not multiply in int32_t. Negative counts have to fail with the same message
    // as oversized ones.
    const Case cases[] = {
        {0, 0, 0, true},
        {1, 1, 0, true},
        {1000000000, 0, 0, false},
        {-1, 0, 0, false},
        {0, 2000000000, 0, false},
        {1, 1, 2000000000, false},
        {1, 1, -5, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const LoadedObjects loaded = LoadObjects(StreamFile(c.events, c.states, c.bytes));
        EXPECT_EQ(loaded.linked, c.loads) << c.events << " " << c.states << " " << c.bytes;
        if (!c.loads) {
            EXPECT_TRUE(log.Contains(L"does not fit into")) << c.events << " " << c.states << " " << c.bytes;
        }
    }
}

TEST(KeyEventStream, DroppingStatesFromAFrameKeepsTheEarlierOnesAndEveryEvent)
{
    KeyEventStream stream;
    stream.AddEvent(10, 1, 1.0f);
    stream.AddEvent(700, 1, 0.0f);
    for (int32_t frame : {499, 999, 1499})
        stream.AddState(frame, {static_cast<uint8_t>(frame & 0xff)});
    std::vector<uint8_t> bytes;
    // The two reads bring the state cursor to 2, beyond the single state that the drop leaves.
    ASSERT_TRUE(stream.ReadState(499, bytes));
    ASSERT_TRUE(stream.ReadState(999, bytes));
    stream.DropStatesFrom(999);
    ASSERT_EQ(stream.GetStateCount(), 1);
    EXPECT_EQ(stream.GetState(0).frame, 499);
    EXPECT_EQ(stream.GetEventCount(), 2);
    // The cursor stays within the states left; a state taken again follows.
    EXPECT_LE(stream.GetStateCursor(), stream.GetStateCount());
    stream.AddState(999, {7});
    EXPECT_EQ(stream.GetState(1).frame, 999);
    // The new state counts from the last one left: 999 - 499 = 500. Measured from the dropped
    // state at 1499 it would be -500.
    EXPECT_EQ(stream.GetState(1).delta, 500);
    stream.DropStatesFrom(0);
    EXPECT_EQ(stream.GetStateCount(), 0);
    EXPECT_EQ(stream.GetStateCursor(), 0);
}

} // namespace KeyEventStreamTestLocal
