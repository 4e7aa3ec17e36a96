/*
 * A capture job that asks the server for one or more runs and starts their filmed replay. Commands
 * are added before activation, which sends the batch; the answer arrives in HandleEvent, which
 * either starts the capture and changes to the replay state or moves the mode on to its next job.
 * Failures met during activation are only flagged there and handled by the next Update. Sending
 * gives the batch away, so commands have to be added again before another activation can ask for
 * anything.
 */
#include "race/tv/StateRaceTvGetGhost.h"

#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "net/commands/RaceCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Session.h"
#include "race/tv/RaceTvMode.h"
#include "race/tv/StateRaceTvReplay.h"

#include <cstdlib>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceTvGetGhost, "StateRaceTvGetGhost", StateRaceTvMode);

const char* const StateRaceTvGetGhost::kVersionOption = "tvversionhash";
const char* const StateRaceTvGetGhost::kVersionVariable = "RO3_TV_VERSION_HASH";

StateRaceTvGetGhost::StateRaceTvGetGhost(const String& imagePrefix, int32_t framesPerSecond, int32_t subFrames,
                                         int32_t tournamentId)
    : mBatch(std::make_unique<CommandBatch>()), mImagePrefix(imagePrefix), mFramesPerSecond(framesPerSecond),
      mSubFrames(subFrames), mTournamentId(tournamentId), mDropped(false)
{
}

// Defined here, where CommandBatch is a complete type, as the unique_ptr needs in order to delete
// it.
StateRaceTvGetGhost::~StateRaceTvGetGhost() = default;

// A negative tournament id asks by track and weather. From 0 up the tournament id is sent instead,
// and the track and weather arguments are ignored.
void StateRaceTvGetGhost::AddGhostCommand(const std::wstring& rank, int32_t trackId, int32_t weatherId)
{
    // The batch is null once an activation has sent it, so a new one is made on demand.
    if (!mBatch)
        mBatch = std::make_unique<CommandBatch>();
    // Search mode 3: the run of the rank given as parameter.
    if (mTournamentId < 0) {
        mBatch->Add(new CommandGetGhost(this, 3, rank, trackId, weatherId));
    } else {
        mBatch->Add(new CommandGetGhost(this, 3, rank, mTournamentId, false));
    }
}

// The first text that is not empty wins: the host's option, then the environment variable, then
// the host's own version hash. With no host and no variable the result is empty.
String StateRaceTvGetGhost::GetRequestVersionText()
{
    NetworkHost* host = GetNetworkHost();
    if (host != nullptr) {
        const String option = host->GetOption(kVersionOption);
        if (!option.IsEmpty())
            return option;
    }
    if (const char* variable = std::getenv(kVersionVariable); variable != nullptr && variable[0] != '\0')
        return String(variable);
    return host != nullptr ? host->GetVersionHashText() : String();
}

// Takes over the batch. Without a session it is destroyed on return; otherwise release() hands it
// to the session.
bool StateRaceTvGetGhost::SendBatch(std::unique_ptr<CommandBatch> batch)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = host != nullptr ? host->GetSession(0) : nullptr;
    if (session == nullptr) {
        LogError("StateRaceTvGetGhost: no server session");
        return false;
    }
    NetworkProfile* profile = host->GetProfile();
    // The user data is set before the request goes out. Without a profile the name and password
    // fields are sent empty.
    session->SetUserData(host->GetOption("edition"), host->GetOption("language"),
                         profile != nullptr ? profile->GetNickname() : std::wstring(),
                         profile != nullptr ? profile->GetPassword() : String(), GetRequestVersionText(),
                         profile != nullptr ? profile->GetUsername() : std::wstring());
    StateManager* manager = GetStateManager();
    // HandleEvent recognizes the answer by comparing its user data with this state.
    session->SendRequest(batch.release(), manager != nullptr ? manager->GetOwner() : nullptr, this, false);
    return true;
}

void StateRaceTvGetGhost::OnActivation(StateMachineState* previous)
{
    StateRaceTvMode::OnActivation(previous);
    mDropped = false;
    if (RaceTvMode* mode = GetTvMode())
        mode->RemoveAvatars();
    if (!mBatch || mBatch->GetCount() == 0) {
        LogError("getghost failed: the job asks for no run");
        // The job is only marked here and Update moves on, because calling NextJob now would start
        // a second state change inside the one that is activating this state.
        mDropped = true;
        return;
    }
    // The move leaves mBatch null whether or not the sending works, so a second activation without
    // new commands takes the branch above.
    if (!SendBatch(std::move(mBatch))) {
        LogError("getghost failed");
        mDropped = true;
    }
}

void StateRaceTvGetGhost::Update(double frameTime)
{
    StateRaceTvMode::Update(frameTime);
    if (!mDropped)
        return;
    // Cleared before NextJob, so one failure advances the queue once.
    mDropped = false;
    if (RaceTvMode* mode = GetTvMode())
        mode->NextJob();
}

bool StateRaceTvGetGhost::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    // Events that are not session answers, or belong to another request, go to the base class.
    if (answer == nullptr || answer->GetUserData() != this)
        return StateRaceTvMode::HandleEvent(event);
    RaceTvMode* mode = GetTvMode();
    if (mode == nullptr)
        return true;
    if (answer->GetErrorCode() != 0) {
        LogError("getghost failed");
        mode->NextJob();
        return true;
    }
    // A run keeps the position of its command: if the first of two fails and the second succeeds,
    // runs[0] stays null and runs[1] is set. One run is enough to go on.
    Ptr<RaceDataBase> runs[2];
    CommandBatch* batch = answer->GetBatch();
    const int32_t count = batch != nullptr ? batch->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* command = dynamic_cast<CommandGetGhost*>(batch->GetCommand(i));
        if (command == nullptr || command->IsFailed())
            continue;
        if (!command->ParseResponse()) {
            LogError("could not create car, got invalid ghost data");
            continue;
        }
        Ptr<RaceDataBase> run = mode->DeserializeRaceData(command->GetRaceText());
        if (!run)
            LogError("could not create car, got invalid ghost data");
        else if (i < 2)
            runs[i] = run;
        // Reached for each response that parses, even if its run could not be rebuilt or lies past
        // the second slot. The rows of the last such command remain.
        mode->SetRankingRows(command->GetGhostRanks());
    }
    if (!runs[0] && !runs[1]) {
        // Nothing to replay: a capture now would never see its racer stop.
        LogError("getghost failed: no run to replay for '%s'", mImagePrefix.GetText());
        mode->NextJob();
        return true;
    }
    auto* replay = dynamic_cast<StateRaceTvReplay*>(mode->GetStateTvReplay());
    // The replay state is checked first, so a capture never starts without a state to play it. If
    // StartCapture fails, it has already switched capturing off.
    if (replay == nullptr || !mode->StartCapture(mImagePrefix, mFramesPerSecond, mSubFrames)) {
        mode->NextJob();
        return true;
    }
    // The runs are handed over before the state change, so the replay state has them when it is
    // activated.
    replay->SetRaceDataPair(runs[0].Get(), runs[1].Get());
    mode->ChangeState(replay);
    return true;
}

} // namespace Ro3
