/*
 * Times the requests for new broadcast data and spreads the answers over the racers' records.
 * Update lets the countdown run out once and then stays silent, and HandleAnswer starts it again,
 * which keeps a single poll under way. CreateLeaveBatch builds the farewell, whose answer also
 * goes through HandleAnswer and is recognised there by its stop command.
 */
#include "race/live/LiveBroadcastPoll.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "race/records/RaceData.h"

namespace Ro3 {

std::unique_ptr<CommandBatch> LiveBroadcastPoll::Update(double frameTime, bool ended, StateMachineState* owner,
                                                        const std::wstring& editorNick, int64_t broadcastId)
{
    // A countdown at or below zero means that a poll is out or was dropped because the replay
    // ended; Reset or HandleAnswer has to make it positive again.
    if (!(mCountdown > 0.0))
        return nullptr;
    mCountdown -= frameTime;
    if (mCountdown > 0.0 || ended)
        return nullptr;
    auto batch = std::make_unique<CommandBatch>();
    batch->Add(new CommandBroadcastPollData(owner, editorNick, broadcastId));
    return batch;
}

bool LiveBroadcastPoll::HandleAnswer(CommandBatch* batch, int32_t errorCode, const RecordFinder& findRecord)
{
    mCountdown = kPollSeconds;
    if (errorCode != 0 || batch == nullptr || batch->GetStatus() != CommandBatch::Answered)
        return false;
    bool editorStopped = false;
    for (int32_t i = 0; i < batch->GetCount(); ++i) {
        ProtocolCommand* command = batch->GetCommand(i);
        if (command == nullptr)
            continue;
        if (auto* poll = dynamic_cast<CommandBroadcastPollData*>(command)) {
            std::vector<BroadcastUserData> blocks;
            poll->ParseResponse(blocks);
            LogInfoTo(gLogBroadcast, "StateRaceLiveReplay::HandleEvent() got %i broadcast data blocks",
                      static_cast<int>(blocks.size()));
            for (const BroadcastUserData& data : blocks) {
                // An empty finder counts as finding no record, so its blocks are logged and
                // skipped.
                RaceData* record = findRecord ? findRecord(data.userId, data.timestamp) : nullptr;
                if (record == nullptr) {
                    LogErrorTo(gLogBroadcast, "StateRaceLiveReplay::HandleEvent() bad racedata for userid %d",
                               data.userId);
                    continue;
                }
                RaceData::BroadcastBlock block;
                block.userId = data.userId;
                block.firstFrame = data.first;
                block.frameCount = data.second;
                block.data = data.data;
                // The step length turns the block's frame numbers into time: at 0.01 s a step,
                // frame 200 lies 2 s in.
                record->AppendKeyEvents(block, kStepSeconds);
            }
        } else if (command->GetName() == "tveditorstop") {
            // Remembered rather than returned at once, so that data blocks in later commands of
            // the batch are still handed out.
            editorStopped = true;
        }
    }
    return editorStopped;
}

std::unique_ptr<CommandBatch> LiveBroadcastPoll::CreateLeaveBatch(std::vector<Followed>& followed,
                                                                  StateMachineState* owner,
                                                                  const std::wstring& editorNick, int64_t broadcastId)
{
    auto batch = std::make_unique<CommandBatch>();
    for (const Followed& entry : followed)
        batch->Add(new CommandBroadcastUnacquire(owner, broadcastId, editorNick, entry.userId, entry.userTimestamp));
    // Emptied as soon as the commands are built, before anything is sent; each command has taken
    // the user id and time stamp from its entry by then.
    followed.clear();
    batch->Add(new CommandBroadcastEditorStop(owner, broadcastId, editorNick));
    return batch;
}

} // namespace Ro3
