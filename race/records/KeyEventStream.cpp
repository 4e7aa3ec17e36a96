/*
 * Records key events and state snapshots in two separate lists and hands them back frame by frame.
 * Each list has its own cursor: a read moves it on by one entry when the frames match, and the
 * seek methods move it after a jump in time. Append and CopyFrameRange rebuild entries through
 * AddEvent and AddState, so deltas fit the list they land in. Save writes the deltas alone, and
 * Load sums them back into absolute frames and puts both cursors at the start.
 */
#include "race/records/KeyEventStream.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

// RaceData passes this same type name when it declares its KeyEvents attribute, so the two strings
// have to change together.
RO3_IMPLEMENT_RTTI(KeyEventStream, "Ro3.KeyEventStream", Object);
RO3_REGISTER_FACTORY(KeyEventStream);

namespace {

// Holds a lock for the length of a block, so an early return or an exception from a growing vector
// still releases it. Copying is deleted because a copy would leave the lock a second time.
class LockScope {
public:
    explicit LockScope(LockHandle lock) : mLock(lock) { EnterLock(mLock); }
    ~LockScope() { LeaveLock(mLock); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    LockHandle mLock;
};

} // namespace

KeyEventStream::KeyEventStream() : mEventCursor(0), mStateCursor(0), mLock(CreateLock()) {}

KeyEventStream::~KeyEventStream()
{
    DestroyLock(mLock);
}

void KeyEventStream::AddEvent(int32_t frame, int32_t key, float value)
{
    LockScope lock(mLock);
    // The first entry has no predecessor, so its delta is its own frame. Frames 10, 14, 12 are
    // stored with deltas 10, 4, -2.
    const int32_t previous = mEvents.empty() ? 0 : mEvents.back().frame;
    mEvents.push_back(KeyEntry{frame - previous, frame, key, value});
}

void KeyEventStream::AddState(int32_t frame, const std::vector<uint8_t>& bytes)
{
    const int32_t previous = mStates.empty() ? 0 : mStates.back().frame;
    mStates.push_back(StateEntry{frame - previous, frame, bytes});
}

void KeyEventStream::Append(const KeyEventStream* other)
{
    if (other == nullptr)
        return;
    {
        // AddEvent enters this same lock again for each entry, so this relies on a lock that its
        // holding thread can re-enter. Holding it around the loop keeps another thread's events
        // from landing between the appended ones.
        LockScope lock(mLock);
        for (const KeyEntry& entry : other->mEvents)
            AddEvent(entry.frame, entry.key, entry.value);
    }
    for (const StateEntry& entry : other->mStates)
        AddState(entry.frame, entry.bytes);
}

void KeyEventStream::DropStatesFrom(int32_t frame)
{
    // Removing from the end leaves the remaining deltas valid, since each one depends only on the
    // entry before it. The loop stops at the first snapshot older than the frame.
    while (!mStates.empty() && mStates.back().frame >= frame)
        mStates.pop_back();
    // The cursor may now point past the end; the count itself means that nothing is left to read.
    if (mStateCursor > GetStateCount())
        mStateCursor = GetStateCount();
}

Ptr<KeyEventStream> KeyEventStream::CopyFrameRange(int32_t from, int32_t to) const
{
    Ptr<KeyEventStream> copy(new KeyEventStream());
    for (const KeyEntry& entry : mEvents) {
        // Adding through AddEvent recomputes the deltas. Events at 5, 14 and 16 copied for the
        // range 12 to 20 get deltas 14 and 2, where the source held 9 and 2 for them.
        if (from <= entry.frame && entry.frame < to)
            copy->AddEvent(entry.frame, entry.key, entry.value);
    }
    for (const StateEntry& entry : mStates) {
        if (from <= entry.frame && entry.frame < to)
            copy->AddState(entry.frame, entry.bytes);
    }
    return copy;
}

// Compares the entry under the cursor with the asked frame, for both lists. With the entry at
// frame 10, asking for 9 returns false silently, 10 consumes it, and 11 logs a miss. After a miss
// the cursor stays, so later reads fail too until a seek moves it.
bool KeyEventStream::ReadEntry(int32_t frame, int32_t& cursor, int32_t entryFrame, const char* what)
{
    if (entryFrame == frame) {
        ++cursor;
        return true;
    }
    if (entryFrame < frame)
        LogError("KeyEventStream::%s: missed events, frame=%i, event=%i", what, frame, entryFrame);
    return false;
}

// Returns one event per call, so a caller has to repeat it for the same frame until it gives false
// to collect several events of that frame. The outputs are written only on success.
bool KeyEventStream::ReadEvent(int32_t frame, int32_t& key, float& value)
{
    if (mEventCursor >= GetEventCount())
        return false;
    if (mEventCursor < 0)
        mEventCursor = 0;
    const KeyEntry& entry = mEvents[static_cast<size_t>(mEventCursor)];
    if (!ReadEntry(frame, mEventCursor, entry.frame, "ReadEvent"))
        return false;
    key = entry.key;
    value = entry.value;
    return true;
}

bool KeyEventStream::ReadState(int32_t frame, std::vector<uint8_t>& bytes)
{
    if (mStateCursor >= GetStateCount())
        return false;
    if (mStateCursor < 0)
        mStateCursor = 0;
    const StateEntry& entry = mStates[static_cast<size_t>(mStateCursor)];
    if (!ReadEntry(frame, mStateCursor, entry.frame, "ReadState"))
        return false;
    bytes = entry.bytes;
    return true;
}

// Walks back from the cursor while entries are at or after the frame, then returns to the last one
// that passed. With frames 5, 10, 10, 20 and everything read, seeking 10 starts at index 3 and
// ends at index 1, the first of the two equal frames. It never moves a cursor forward.
template <class Entry>
void KeyEventStream::SeekBack(const std::vector<Entry>& entries, int32_t& cursor, int32_t frame)
{
    const int32_t count = static_cast<int32_t>(entries.size());
    if (count == 0)
        return;
    if (cursor >= count - 1)
        cursor = count - 1;
    for (;;) {
        const int32_t remembered = cursor;
        --cursor;
        if (cursor < 0) {
            cursor = 0;
            return;
        }
        if (entries[static_cast<size_t>(cursor)].frame < frame) {
            cursor = remembered;
            return;
        }
    }
}

// Walks on from the entry behind the cursor. With frames 5, 10, 10, 20 and the cursor at 0,
// seeking 10 ends at index 3; seeking 20 runs off the end and settles on index 3 as well.
template <class Entry>
void KeyEventStream::SeekForward(const std::vector<Entry>& entries, int32_t& cursor, int32_t frame)
{
    const int32_t count = static_cast<int32_t>(entries.size());
    if (count == 0)
        return;
    if (cursor >= count - 1)
        cursor = count - 1;
    if (cursor < 0)
        cursor = -1;
    for (;;) {
        ++cursor;
        if (cursor >= count) {
            cursor = count - 1;
            return;
        }
        if (entries[static_cast<size_t>(cursor)].frame > frame)
            return;
    }
}

void KeyEventStream::SeekEventsBack(int32_t frame)
{
    SeekBack(mEvents, mEventCursor, frame);
}

void KeyEventStream::SeekStatesBack(int32_t frame)
{
    SeekBack(mStates, mStateCursor, frame);
}

void KeyEventStream::SeekEventsForward(int32_t frame)
{
    SeekForward(mEvents, mEventCursor, frame);
}

void KeyEventStream::SeekStatesForward(int32_t frame)
{
    SeekForward(mStates, mStateCursor, frame);
}

// This is the frame of the event added last, which is not the highest one if events were added out
// of order.
int32_t KeyEventStream::GetLastFrame() const
{
    return mEvents.empty() ? 0 : mEvents.back().frame;
}

void KeyEventStream::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    mEvents.clear();
    mStates.clear();
    mEventCursor = 0;
    mStateCursor = 0;
    if (stream.HasLoadFailed())
        return;
    int32_t eventCount = 0;
    // 12 is the stored size of one event: delta, key and value at four bytes each.
    if (!stream.ReadCount(eventCount, 12, "key event"))
        return;
    mEvents.reserve(static_cast<size_t>(eventCount));
    int32_t frame = 0;
    for (int32_t i = 0; i < eventCount; ++i) {
        KeyEntry entry{0, 0, 0, 0.0f};
        stream.Read4(entry.delta);
        stream.Read4(entry.key);
        stream.Read4(entry.value);
        // Wrapping sums: a hostile delta must not be undefined behaviour.
        frame = static_cast<int32_t>(static_cast<uint32_t>(frame) + static_cast<uint32_t>(entry.delta));
        entry.frame = frame;
        mEvents.push_back(entry);
    }
    int32_t stateCount = 0;
    // A snapshot takes at least 8 bytes, its delta and its byte count, even when it holds no data.
    // The events already read stay in the stream if this part fails.
    if (stream.HasLoadFailed() || !stream.ReadCount(stateCount, 8, "key-state snapshot"))
        return;
    mStates.reserve(static_cast<size_t>(stateCount));
    // Snapshots have their own running sum, because their deltas refer to the previous snapshot
    // and not to the events.
    frame = 0;
    for (int32_t i = 0; i < stateCount; ++i) {
        StateEntry entry{0, 0, {}};
        stream.Read4(entry.delta);
        int32_t byteCount = 0;
        if (!stream.ReadCount(byteCount, 1, "key-state byte"))
            return;
        entry.bytes.resize(static_cast<size_t>(byteCount));
        if (byteCount > 0)
            stream.ReadBytes(byteCount, entry.bytes.data());
        // Checked before the entry is stored, so a snapshot cut short is not kept.
        if (stream.HasLoadFailed())
            return;
        frame = static_cast<int32_t>(static_cast<uint32_t>(frame) + static_cast<uint32_t>(entry.delta));
        entry.frame = frame;
        mStates.push_back(std::move(entry));
    }
}

void KeyEventStream::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(static_cast<int32_t>(mEvents.size()));
    for (const KeyEntry& entry : mEvents) {
        stream.Write4(entry.delta);
        stream.Write4(entry.key);
        stream.Write4(entry.value);
    }
    stream.Write4(static_cast<int32_t>(mStates.size()));
    for (const StateEntry& entry : mStates) {
        stream.Write4(entry.delta);
        stream.Write4(static_cast<int32_t>(entry.bytes.size()));
        if (!entry.bytes.empty())
            stream.WriteBytes(static_cast<int32_t>(entry.bytes.size()), entry.bytes.data());
    }
}

int32_t KeyEventStream::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + 16 * GetEventCount() + 68;
}

// Has to match what Save writes: 12 bytes per event, 8 for the two list counts, and 8 plus its
// data per snapshot. Two events and one snapshot of 5 bytes give 24 + 8 + 13 = 45 on top of the
// object part.
int32_t KeyEventStream::GetDiskUsed(const Stream& stream) const
{
    int32_t size = Object::GetDiskUsed(stream) + 12 * GetEventCount() + 8;
    for (const StateEntry& entry : mStates)
        size += 8 + static_cast<int32_t>(entry.bytes.size());
    return size;
}

} // namespace Ro3
