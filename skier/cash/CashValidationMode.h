#pragma once
// The unattended checking of money races: asks the cash server for the next
// submitted run, replays its keys through the same skier physics on the same
// track, compares the replay with what the server recorded and reports the
// verdict, one run after the other. Only a replay that reaches the finish in
// the recorded time is reported valid; a report the server did not take is
// kept and sent again, later each time, until it is acknowledged.
// With the option "validationonce" 1 the program ends itself once the server
// has nothing (more) to check: a checking run started by a scheduler or a test.
#include "skier/cash/CashMode.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Ro3 {

// One submitted run as the server handed it.
struct CashCheckEntry {
    std::wstring name;
    int32_t besttime = 0;
    int32_t hash = 0;
    String data;
};

class CashValidationMode : public CashMode {
    RO3_DECLARE_RTTI
public:
    // Longest record text taken from the server.
    static constexpr size_t kMaxRecordText = 4u << 20;

    // The three validation states instead of the player's twelve.
    void CreateCashStates() override;
    // While fetching: a short sleep and no race time; else 0.1 s a frame,
    // whatever the real frame time.
    void Update(double frameTime) override;
    // The view, then the fetching state at once (the validator's login is its
    // "vallogin").
    void Start() override;

    void AddCheckEntry(const CashCheckEntry& entry);
    // The next queued run to the validate state, or a new fetch.
    void ValidateNext();
    // Logs the verdict and hands it to the reporting state.
    void SetCheckResult(int32_t verdict, const std::wstring& name, int32_t hash, const std::wstring& comment);
    int32_t GetQueuedCount() const { return static_cast<int32_t>(mQueue.size()); }

    // The server answered that nothing waits: true when the program ends
    // here ("validationonce"), false when the states are to ask again later.
    bool OnNothingToCheck();
    bool EndsWhenIdle() const { return mEndWhenIdle; }
    void SetEndWhenIdle(bool end) { mEndWhenIdle = end; }

private:
    std::deque<CashCheckEntry> mQueue;
    bool mEndWhenIdle = false;
};

} // namespace Ro3
