// The live view's polls against hostile server answers: the input is the
// answer body to a "tvgetnewdata" poll (two polls in a row get the same
// body), run through the batch's reader and the poll's answer handling into
// the records of two followed players. Whatever the bytes, nothing may fault,
// a record's available frames never go below zero or back, and no record
// holds a key event beyond the frames it has received, so a live opponent
// never runs ahead of its data.
#include "core/objects/StartupPhases.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "race/live/LiveBroadcastPoll.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace BroadcastBlocksFuzzLocal {

namespace {

using namespace Ro3;

bool BroadcastRecordIsSound(RaceData& record, int32_t before)
{
    const int32_t available = record.GetAvailableFrames();
    if (available < 0 || available < before)
        return false;
    KeyEventStream* keys = record.FindKeyEvents();
    if (keys == nullptr)
        return true;
    for (int32_t i = 0; i < keys->GetEventCount(); ++i) {
        if (keys->GetEvent(i).frame >= available)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The key event streams' object types, then the application's protocol,
    // through which the commands read their packets.
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    static Ro3ModeStatesTest::Scope* scope = new Ro3ModeStatesTest::Scope("<gui/>");
    (void)started;
    (void)scope;
    Ptr<RaceData> first(new RaceData());
    Ptr<RaceData> second(new RaceData());
    first->SetDataType(RaceData::LIVE_OPPONENT);
    second->SetDataType(RaceData::LIVE_OPPONENT);
    auto find = [&first, &second](int32_t userId, int64_t) -> RaceData* {
        return userId == 7 ? first.Get() : userId == 9 ? second.Get() : nullptr;
    };
    LiveBroadcastPoll poll;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<CommandBatch> batch = poll.Update(LiveBroadcastPoll::kPollSeconds, false, nullptr, L"ed", 42);
        if (!batch)
            std::abort();
        batch->ParseResponse(data, static_cast<int32_t>(size));
        const int32_t firstBefore = first->GetAvailableFrames();
        const int32_t secondBefore = second->GetAvailableFrames();
        poll.HandleAnswer(batch.get(), 0, find);
        if (!BroadcastRecordIsSound(*first, firstBefore) || !BroadcastRecordIsSound(*second, secondBefore))
            std::abort();
        // The next poll waits its full two seconds again.
        if (poll.GetCountdown() != LiveBroadcastPoll::kPollSeconds)
            std::abort();
    }
    return 0;
}

} // namespace BroadcastBlocksFuzzLocal
