/*
 * Carries a submitted run through fetching, checking and reporting, with one state for each step.
 * StateGetGames asks the server for unchecked runs, filters the rows and hands new ones to the
 * mode's queue; StateValidate deserializes one job's record, checks it against the job and judges
 * the replay by its final time; StateSetChecked sends the verdict back. The states don't call one
 * another: they meet in the ValidationModeBase that owns their state manager, and its NextJob
 * moves the work on. A job, or the nick, level, credit and comment, has to be set before its state
 * is activated or sends.
 */
#include "race/validation/ValidationStates.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "net/commands/ValidationCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ServerErrorCodes.h"
#include "race/base/RaceModeBase.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceDataBase.h"
#include "race/validation/ValidationModeBase.h"

#include <algorithm>
#include <climits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateGetGames, "Ro3.StateGetGames", ModeStateNetwork);
RO3_IMPLEMENT_RTTI(StateValidate, "Ro3.StateValidate", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateSetChecked, "Ro3.StateSetChecked", ModeStateNetwork);

namespace {

// Answers null for a state without a manager and for a manager whose owner is another kind of
// object, so callers test the result before using it.
ValidationModeBase* OwningValidationMode(const StateMachineState& state)
{
    StateManager* manager = state.GetStateManager();
    return manager != nullptr ? dynamic_cast<ValidationModeBase*>(manager->GetOwner()) : nullptr;
}

// The ranking positions the fetch asks for.
constexpr int32_t kMaxRankingPosition = 10000;

} // namespace

// ---- StateGetGames

ValidationModeBase* StateGetGames::GetValidationMode() const { return OwningValidationMode(*this); }

void StateGetGames::Send()
{
    ValidationModeBase* mode = GetValidationMode();
    if (mode == nullptr)
        return;
    const std::vector<std::wstring>& allowed = mode->GetAllowedNicks();
    // An empty list puts no limit on who may fetch. Otherwise the nickname must equal an entry
    // exactly; without an application it is empty and matches only an empty entry.
    if (!allowed.empty()) {
        Application* application = GetSystemApplication();
        const std::wstring nick = application != nullptr ? application->GetNickname() : std::wstring();
        if (std::find(allowed.begin(), allowed.end(), nick) == allowed.end()) {
            LogError("StateGetGames: wrong nick for validation");
            return;
        }
    }
    // ResponseDone compares these two counts, so they start afresh with each request. A count left
    // from an earlier page would hide that the new page held nothing new.
    mListed = 0;
    mNew = 0;
    mFailureText.clear();
    const int32_t minPosition = mode->IsArmed() ? 0 : mode->GetNextRankingPosition();
    // Tournament id 0 already selects the tournament form; a negative id selects the form by track
    // and weather.
    if (mode->GetTournamentId() >= 0)
        AddCommand(new CommandGetUncheckedGames(1, minPosition, kMaxRankingPosition, 1, mode->GetTournamentId()));
    else
        AddCommand(new CommandGetUncheckedGames(1, minPosition, kMaxRankingPosition, 1, mode->GetTrackId(),
                                                mode->GetWeatherId()));
    ModeStateNetwork::Send();
}

// The first failing check names the reason and the later ones are skipped. Reasons are string
// literals, so the pointer stays valid after the call. A nick of 64 characters passes and one of
// 65 is refused; the record text may reach 4 << 20 = 4194304. INT32_MAX is refused as a ranking
// position because OnCommandResponse adds 1 to the position, which would overflow.
bool StateGetGames::IsJobSound(const ValidationJob& job, const char*& reason)
{
    reason = nullptr;
    if (job.GetNick().empty() || job.GetNick().size() > MAX_NICK_LENGTH)
        reason = "nick missing or too long";
    else if (job.GetRaceDataText().IsEmpty() || static_cast<size_t>(job.GetRaceDataText().GetLength()) > MAX_RECORD_TEXT)
        reason = "record text missing or too long";
    else if (job.GetFinalTime() <= 0)
        reason = "final time not above 0";
    else if (job.GetRankingPosition() < 0 || job.GetRankingPosition() >= INT32_MAX)
        reason = "ranking position out of range";
    return reason == nullptr;
}

void StateGetGames::OnCommandResponse(ProtocolCommand* command)
{
    auto* fetch = dynamic_cast<CommandGetUncheckedGames*>(command);
    ValidationModeBase* mode = GetValidationMode();
    if (fetch != nullptr && !command->IsFailed() && mode != nullptr) {
        const Array<Ptr<ValidationJob>>& jobs = fetch->GetJobs();
        for (int32_t i = 0; i < jobs.GetQuantity(); ++i) {
            ValidationJob* job = jobs[i].Get();
            const char* reason = nullptr;
            // A null job leaves the reason null as well, which the log line shows as "none". One
            // refused row doesn't stop the rest of the page.
            if (job == nullptr || !IsJobSound(*job, reason)) {
                LogError("StateGetGames: unchecked game %d refused: %s", i, reason != nullptr ? reason : "none");
                continue;
            }
            // Counted before TakeRun, so a run taken before is listed but not new. ResponseDone
            // needs that difference to tell a page of repeats from an empty one.
            ++mListed;
            if (!mode->TakeRun(*job)) {
                LogInfo("StateGetGames: run %d at ranking position %d was taken before", job->GetCredit(),
                        job->GetRankingPosition());
                continue;
            }
            ++mNew;
            // The next unarmed fetch starts behind this run: a job at position 41 passes on 42.
            // Refused and repeated rows don't reach this line and so don't move the position.
            mode->SetNextRankingPosition(job->GetRankingPosition() + 1);
            mode->AddJob(job);
        }
    }
    ModeStateNetwork::OnCommandResponse(command);
}

void StateGetGames::SetMessageText(const std::wstring& text)
{
    mFailureText = text;
    ModeStateNetwork::SetMessageText(text);
}

bool StateGetGames::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<NetworkEvent*>(event);
    auto* session = dynamic_cast<SessionEvent*>(event);
    const CommandBatch* batch = answer != nullptr ? answer->GetBatch() : nullptr;
    // A session error is the server's own word, whatever the lines held.
    const bool sessionError = session != nullptr && session->GetErrorCode() != 0;
    // Filled just for the length of the base call below, because ShowNetworkError reads it when
    // the base reports a failure from there. With a session error it stays empty, so the server's
    // error is given as the reason instead.
    mUnreadableAnswer = batch != nullptr && !sessionError ? batch->GetUnreadableAnswer() : std::string();
    const bool handled = ModeStateNetwork::HandleEvent(event);
    // Without this, a later failure of another kind would be explained by this old answer.
    mUnreadableAnswer.clear();
    return handled;
}

void StateGetGames::ShowNetworkError(ProtocolCommand* command)
{
    std::string reason;
    // The most specific account wins: an unreadable answer, then the failed command's own error,
    // then the text kept by SetMessageText. With none of them, the server is taken not to have
    // answered.
    if (!mUnreadableAnswer.empty()) {
        reason = "the server's answer could not be read: " + mUnreadableAnswer;
    } else if (command != nullptr) {
        // The server decides who may validate; its refusal is the wrong nick.
        if (dynamic_cast<CommandGetUncheckedGames*>(command) != nullptr &&
            command->GetErrorCode() == kErrorNotAuthorized) {
            LogError("StateGetGames: wrong nick for validation");
            reason = "wrong nick for validation";
        } else {
            reason = "the server refused the fetch with error " + std::to_string(command->GetErrorCode()) + " (" +
                     Utf8FromWide(command->GetErrorMessage()) + ")";
        }
    } else if (!mFailureText.empty()) {
        reason = "the server refused the request: " + Utf8FromWide(mFailureText);
    } else {
        reason = "no answer from the server";
    }
    ModeStateNetwork::ShowNetworkError(command);
    // A run that ends by itself must not wait at the box for nobody.
    if (ValidationModeBase* mode = GetValidationMode())
        mode->OnFetchFailed(reason);
}

void StateGetGames::ResponseDone()
{
    // ShowNetworkError has already told the mode about the failure, so asking for the next job
    // here would run on past it.
    if (IsErrorShown())
        return;
    ValidationModeBase* mode = GetValidationMode();
    if (mode == nullptr)
        return;
    // With jobs queued the work goes straight to NextJob. A page of one run taken before gives
    // mListed 1 and mNew 0 and ends in OnNothingNew; a page without sound rows gives 0 and 0 and
    // asks OnNothingToCheck, which stops here by answering true.
    if (mode->GetQueuedJobCount() == 0) {
        // The same page again would bring the same runs again.
        if (mListed > 0 && mNew == 0) {
            mode->OnNothingNew();
            return;
        }
        if (mode->OnNothingToCheck())
            return;
    }
    mode->NextJob();
}

// ---- StateValidate

ValidationModeBase* StateValidate::GetMode() const { return OwningValidationMode(*this); }

void StateValidate::Report(int32_t code, const std::wstring& comment)
{
    if (ValidationModeBase* mode = GetMode())
        mode->ReportResult(mNick, mCredit, code, comment);
}

void StateValidate::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // Report uses these copies. Without a job they are cleared, so a verdict can't carry the nick
    // and credit of the run before.
    if (mJob) {
        mNick = mJob->GetNick();
        mCredit = mJob->GetCredit();
        mRaceDataText = mJob->GetRaceDataText();
    } else {
        mNick.clear();
        mCredit = 0;
        mRaceDataText = String();
    }
    ValidationModeBase* mode = GetMode();
    RaceModeBase* race = mode != nullptr ? mode->GetRaceMode() : nullptr;
    Ptr<RaceDataBase> record;
    if (race != nullptr && !mRaceDataText.IsEmpty())
        record = race->DeserializeRaceData(mRaceDataText);
    // A record that could not be made is passed on as null, and CheckRaceData reports it like any
    // other failed check. The local Ptr ends with this method, so a replay that needs the record
    // longer must hold its own reference.
    if (CheckRaceData(record.Get()))
        StartReplay(record.Get());
}

bool StateValidate::HandleEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(Race::RaceStoppedEvent::TYPE)) {
        Ptr<RaceDataBase> record = GetRaceDataFromStoppedEvent(event);
        // CompareFinalTime reports a mismatch itself, so only the success is reported here and
        // each stopped replay gets one verdict.
        if (CompareFinalTime(record.Get()))
            Report(ValidationModeBase::RESULT_VALID, L"game ok");
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

// A state that doesn't override this gets null, which CompareFinalTime turns into an invalid
// verdict.
Ptr<RaceDataBase> StateValidate::GetRaceDataFromStoppedEvent(Event*)
{
    LogError("StateValidate::GetRaceDataFromStoppedEvent(): overwrite this function");
    return nullptr;
}

bool StateValidate::CheckRaceData(RaceDataBase* raceData)
{
    ValidationModeBase* mode = GetMode();
    RaceModeBase* race = mode != nullptr ? mode->GetRaceMode() : nullptr;
    const wchar_t* failure = nullptr;
    // The order matters: the null test comes first because the later checks read the record.
    if (raceData == nullptr)
        failure = L"invalid racedata";
    else if (race == nullptr || !race->HasCompatibleRaceType(raceData))
        failure = L"invalid racetype";
    else if (raceData->GetCredit() != mCredit)
        failure = L"invalid credit";
    else if (raceData->GetFinalTime() != GetJobFinalTime())
        failure = L"racedata finaltime not equal";
    if (failure == nullptr)
        return true;
    Report(ValidationModeBase::RESULT_INVALID, failure);
    return false;
}

// Equality is exact: a job claiming 61230 ms whose replay took 61240 ms is invalid. A missing
// record is invalid too, but has no time to log.
bool StateValidate::CompareFinalTime(RaceDataBase* raceData)
{
    if (raceData != nullptr && raceData->GetFinalTime() == GetJobFinalTime())
        return true;
    if (raceData != nullptr)
        LogInfo("StateValidate: the replay of %d took %d ms, the run claims %d ms", mCredit, raceData->GetFinalTime(),
                GetJobFinalTime());
    Report(ValidationModeBase::RESULT_INVALID, L"finaltime not equal");
    return false;
}

void StateValidate::StartReplay(RaceDataBase*) {}

// The 0 for a missing job can't be mistaken for a fetched run's time, since IsJobSound refuses
// times of 0 or less.
int32_t StateValidate::GetJobFinalTime() const { return mJob ? mJob->GetFinalTime() : 0; }

// ---- StateSetChecked

void StateSetChecked::Send()
{
    ValidationModeBase* mode = OwningValidationMode(*this);
    if (mode == nullptr)
        return;
    if (mode->GetTournamentId() >= 0)
        AddCommand(new CommandSetCheckedGame(mode->GetTournamentId(), mNick, mLevel, mCredit, mComment));
    else
        AddCommand(new CommandSetCheckedGame(mode->GetTrackId(), mode->GetWeatherId(), mNick, mLevel, mCredit,
                                             mComment));
    ModeStateNetwork::Send();
}

void StateSetChecked::ResponseDone()
{
    // After an error the loop halts here, and no further job is started.
    if (IsErrorShown())
        return;
    if (ValidationModeBase* mode = OwningValidationMode(*this))
        mode->NextJob();
}

} // namespace Ro3
