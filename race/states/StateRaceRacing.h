#pragma once
// The game's layer under its racing states (the online and money racing
// states derive from it; it is never made on its own): on activation it
// clears its counters after a start, reads the track's split-time distance
// and hides the cursor; it takes snapshots of the race's jump read-out and of
// the values its derived states keep, and puts them back.
#include "race/states/StateRacing.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class RaceMode;

class StateRaceRacing : public StateRacing {
    RO3_DECLARE_RTTI
public:
    // What a snapshot holds: the jump read-out, then the two counters and the flag.
    struct Snapshot {
        uint8_t landed = 0;
        double jumpLength = 0.0;
        int32_t jumpTime = 0;
        int32_t first = 0;
        int32_t second = -1;
        bool flag = false;
    };

    // The racing activation; the cleared value to 0; after a starting state
    // (the game's too) the counters to 0 and -1; the flag cleared; the split
    // distance read for the mode's track (100 unless configured above 0).
    void OnActivation(StateMachineState* previous) override;

    virtual std::unique_ptr<Snapshot> CreateSnapshot();
    // The three values alone, from the layout the online racing states keep.
    virtual void RestoreSnapshotFrom(int32_t first, int32_t second, bool flag);
    // The jump read-out of the mode and the three values.
    virtual void RestoreSnapshot(const Snapshot& snapshot);

    RaceMode* GetGameRaceMode() const;
    int32_t GetFirstCounter() const { return mFirstCounter; }
    int32_t GetSecondCounter() const { return mSecondCounter; }
    bool GetFlag() const { return mFlag; }
    int32_t GetActivationValue() const { return mActivationValue; }
    int32_t GetSplitTimeDistance() const { return mSplitTimeDistance; }

protected:
    void SetFirstCounter(int32_t value) { mFirstCounter = value; }
    void SetSecondCounter(int32_t value) { mSecondCounter = value; }
    void SetFlag(bool flag) { mFlag = flag; }
    void SetActivationValue(int32_t value) { mActivationValue = value; }

private:
    int32_t mFirstCounter = 0;
    int32_t mSecondCounter = -1;
    int32_t mActivationValue = 0;
    bool mFlag = false;
    int32_t mSplitTimeDistance = 100;
};

} // namespace Ro3
