/*
 * Paces the requests for the broadcast list and filters what comes back. Update hands out a batch
 * once the countdown has run out and then holds back until HandleAnswer or OnSendFailed clears the
 * waiting flag, so the caller must report each batch through one of the two. HandleAnswer turns
 * the reply into entries that can be followed; adding them to the followed list is left to the
 * caller.
 */
#include "race/live/LiveBroadcastList.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"

#include <algorithm>

namespace Ro3 {

void LiveBroadcastList::Reset()
{
    mCountdown = 0.0;
    mWaiting = false;
}

std::unique_ptr<CommandBatch> LiveBroadcastList::Update(double frameTime, StateMachineState* owner,
                                                        const std::wstring& editorNick, int32_t trackId,
                                                        int32_t weatherId)
{
    if (mWaiting)
        return nullptr;
    mCountdown -= frameTime;
    if (mCountdown > 0.0)
        return nullptr;
    // Set before the batch has been sent, so a caller that cannot send it has to call
    // OnSendFailed, or Update returns null from then on.
    mWaiting = true;
    auto batch = std::make_unique<CommandBatch>();
    batch->Add(new CommandBroadcastList(owner, editorNick, trackId, weatherId));
    return batch;
}

void LiveBroadcastList::OnSendFailed()
{
    mWaiting = false;
    mCountdown = kListSeconds;
}

bool LiveBroadcastList::IsListing(CommandBatch* batch)
{
    return batch != nullptr && batch->GetCount() > 0 &&
           dynamic_cast<CommandBroadcastList*>(batch->GetCommand(0)) != nullptr;
}

std::vector<LiveBroadcastPoll::Followed>
LiveBroadcastList::HandleAnswer(CommandBatch* batch, int32_t errorCode,
                                const std::vector<LiveBroadcastPoll::Followed>& followed, int32_t trackId,
                                int32_t weatherId)
{
    // Cleared before the checks below, so a failed answer also leads to another listing.
    mWaiting = false;
    mCountdown = kListSeconds;
    std::vector<LiveBroadcastPoll::Followed> found;
    if (errorCode != 0 || !IsListing(batch) || batch->GetStatus() != CommandBatch::Answered)
        return found;
    std::vector<BroadcastListEntry> entries;
    // IsListing has already proved the type of the first command, which is why a static cast is
    // enough here.
    static_cast<CommandBroadcastList*>(batch->GetCommand(0))->ParseResponse(entries);
    auto followedUser = [](const std::vector<LiveBroadcastPoll::Followed>& list, int32_t userId) {
        return std::any_of(list.begin(), list.end(),
                           [userId](const LiveBroadcastPoll::Followed& entry) { return entry.userId == userId; });
    };
    for (const BroadcastListEntry& entry : entries) {
        // Both lists count towards the limit: with 8 broadcasts followed, at most 2 are taken from
        // the answer.
        if (followed.size() + found.size() >= kMostFollowed)
            break;
        // A broadcast of another race could not be raced on this track.
        if (entry.second != trackId || entry.third != weatherId) {
            LogWarningTo(gLogBroadcast, "LiveBroadcastList: broadcast of user %d is on track %d, weather %d",
                         entry.first, entry.second, entry.third);
            continue;
        }
        // Looking through found as well drops a user who is listed twice in one answer.
        if (followedUser(followed, entry.first) || followedUser(found, entry.first))
            continue;
        LiveBroadcastPoll::Followed next;
        next.userId = entry.first;
        next.userTimestamp = entry.timestamp;
        next.nick = entry.name;
        next.trackId = entry.second;
        next.weatherId = entry.third;
        next.credit = entry.fourth;
        next.appearance = entry.text;
        found.push_back(next);
    }
    LogInfoTo(gLogBroadcast, "LiveBroadcastList: %d broadcasts listed, %d new", static_cast<int>(entries.size()),
              static_cast<int>(found.size()));
    return found;
}

} // namespace Ro3
