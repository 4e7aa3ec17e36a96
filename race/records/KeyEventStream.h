#pragma once
// The per-run log of a racer's keys, addressed by physics step ("frame"): key
// events (which control changed to which value at which frame) and key-state
// snapshots (opaque bytes a racer stores at a frame and a replay applies at the
// same frame). A run is reproducible because the physics is fed with nothing
// else. Each entry stores its frame as the delta to the entry that was last in
// its list when it was added, so the absolute frames are running sums; a stream
// appended out of order gives negative deltas, which stay correct.
//
// Stored form after the Object part (little-endian): int32 n, n times (int32
// delta, int32 key, float value); int32 m, m times (int32 delta, int32 k, k bytes).
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/system/Lock.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class KeyEventStream : public Object {
    RO3_DECLARE_RTTI
public:
    struct KeyEntry {
        int32_t delta;
        int32_t frame;
        int32_t key;
        float value;
    };
    struct StateEntry {
        int32_t delta;
        int32_t frame;
        std::vector<uint8_t> bytes;
    };

    KeyEventStream();
    ~KeyEventStream() override;

    // Appends a key event (under the stream's lock: the input thread adds while
    // the main thread reads).
    void AddEvent(int32_t frame, int32_t key, float value);
    // Appends a snapshot holding a copy of the bytes; takes no lock.
    void AddState(int32_t frame, const std::vector<uint8_t>& bytes);
    // Adds every event of other, then every snapshot, in their order.
    void Append(const KeyEventStream* other);
    // Drops the snapshots at the frame and after it: a replay rewound to the
    // frame takes them again.
    void DropStatesFrom(int32_t frame);
    // A new stream with the events and snapshots whose frame f has from <= f < to.
    Ptr<KeyEventStream> CopyFrameRange(int32_t from, int32_t to) const;

    // The next key event when it lies at the frame (advancing the cursor). False
    // when none is left or the next lies later; an event left behind (before the
    // frame) is logged as missed and the cursor stays on it.
    bool ReadEvent(int32_t frame, int32_t& key, float& value);
    bool ReadState(int32_t frame, std::vector<uint8_t>& bytes);
    // For a rewind: the cursor goes back to the first entry at or after the frame
    // (the last entry when the frame lies after it), so that entry is read again.
    void SeekEventsBack(int32_t frame);
    void SeekStatesBack(int32_t frame);
    // The cursor goes forward to the first entry after the frame, or the last one.
    void SeekEventsForward(int32_t frame);
    void SeekStatesForward(int32_t frame);

    int32_t GetEventCount() const { return static_cast<int32_t>(mEvents.size()); }
    int32_t GetStateCount() const { return static_cast<int32_t>(mStates.size()); }
    const KeyEntry& GetEvent(int32_t index) const { return mEvents.at(static_cast<size_t>(index)); }
    const StateEntry& GetState(int32_t index) const { return mStates.at(static_cast<size_t>(index)); }
    int32_t GetEventCursor() const { return mEventCursor; }
    int32_t GetStateCursor() const { return mStateCursor; }
    // The frame of the last key event; 0 without events.
    int32_t GetLastFrame() const;

    // Counts are checked against the bytes left before anything is sized.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    static bool ReadEntry(int32_t frame, int32_t& cursor, int32_t entryFrame, const char* what);
    template <class Entry> static void SeekBack(const std::vector<Entry>& entries, int32_t& cursor, int32_t frame);
    template <class Entry> static void SeekForward(const std::vector<Entry>& entries, int32_t& cursor, int32_t frame);

    int32_t mEventCursor;
    int32_t mStateCursor;
    std::vector<KeyEntry> mEvents;
    std::vector<StateEntry> mStates;
    LockHandle mLock;
};

} // namespace Ro3
