/*
 * Fetches a submitted run, replays it and reports the verdict to the cash server. The fetching
 * state logs in and asks for a run; the validating state checks the record, lets a skier replay it
 * and judges the result when that skier stops. The reporting state repeats the verdict until it is
 * acknowledged, then asks for the next run itself, so the cycle need not return to the fetching
 * state. In both talking states a retry time of 0 means that nothing is scheduled; replies and
 * lost connections set it, and Update acts on it.
 */
#include "skier/cash/CashValidationStates.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "profile/settings/SkiSettings.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "net/records/PlayerInfo.h"
#include "race/validation/ValidationMode.h"
#include "skier/avatar/Avatar.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashProtocol.h"
#include "skier/cash/CashRules.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateCashGetGames, "StateCashGetGames", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashValidate, "StateCashValidate", CashModeState);
RO3_IMPLEMENT_RTTI(StateCashSetChecked, "StateCashSetChecked", CashModeState);

namespace {

// Seconds a validator waits before it asks again when nothing was there to check.
constexpr int32_t kCashNothingDelay = 5;
// The server's answer to valgetrace when no run waits.
constexpr int32_t kCashNothingToCheck = 1000;

// Rounding down makes waits slightly shorter: at 100.9 a delay of 5 gives 105, which is passed
// after a little more than 4.1 seconds.
int32_t CashNowSeconds() { return static_cast<int32_t>(std::floor(CashMode::GetNow())); }

// Null when the state's mode is not a validating one; callers have to test for it.
CashValidationMode* CashValidationOf(const CashModeState& state)
{
    return dynamic_cast<CashValidationMode*>(state.GetCashMode());
}

// A run handed over by the server's valgetrace reply; false (logged) for one
// whose record text is not ASCII or too long.
bool CashEntryFromReply(const CashCmdValGetRace& reply, CashCheckEntry& entry)
{
    // The length is tested first, so an oversized text is never converted.
    if (reply.GetData().size() > CashValidationMode::kMaxRecordText ||
        !WideToAsciiString(entry.data, reply.GetData())) {
        LogError("StateCashGetGames: a run whose record text is not ASCII or too long, refused");
        return false;
    }
    // Entries made here carry no name; clearing it keeps an old one from surviving in a reused
    // entry.
    entry.name.clear();
    entry.besttime = reply.GetBestTime();
    entry.hash = reply.GetHash();
    return true;
}

} // namespace

// ---- StateCashGetGames

void StateCashGetGames::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    mRetryTime = 0;
    CashMode* mode = GetCashMode();
    if (mode == nullptr)
        return;
    // Skiers left from the previous replay go before a new run is asked for.
    mode->RemoveAvatars();
    if (CashProtocol* protocol = GetCashProtocol()) {
        // Login and request travel in one batch, login first, because OnReply ignores a run that
        // arrives before the login's answer.
        protocol->QueueCommand(new CashCmdValLogin(this, mode->GetTrackId(), mode->GetWeatherId()));
        protocol->QueueCommand(new CashCmdValGetRace(this));
        protocol->Flush(this);
    }
}

void StateCashGetGames::OnReply(CashCommand* command)
{
    const int32_t code = command->GetReplyErrorCode();
    if (code >= 2 && code <= 99)
        mRetryTime += kCashNothingDelay;
    if (command->IsDerived(CashCmdValLogin::TYPE)) {
        mLoggedIn = true;
        return;
    }
    auto* race = dynamic_cast<CashCmdValGetRace*>(command);
    if (race == nullptr || !mLoggedIn)
        return;
    if (code == 0) {
        CashCheckEntry entry;
        CashValidationMode* mode = CashValidationOf(*this);
        if (mode == nullptr)
            return;
        if (CashEntryFromReply(*race, entry)) {
            mode->AddCheckEntry(entry);
            // ValidateNext switches to the validating state, so no retry is scheduled on this
            // path.
            mode->ValidateNext();
        } else {
            // A refused run leaves this state active, so it has to schedule the next request
            // itself.
            mRetryTime = CashNowSeconds() + kCashNothingDelay;
        }
    } else if (code == kCashNothingToCheck) {
        CashValidationMode* idle = CashValidationOf(*this);
        // When the mode ends the program, asking again would be pointless; otherwise the next
        // request follows after the delay.
        if (idle == nullptr || !idle->OnNothingToCheck())
            mRetryTime = CashNowSeconds() + kCashNothingDelay;
    }
}

void StateCashGetGames::OnConnectionLost() { mRetryTime = CashNowSeconds() + kCashNothingDelay; }

void StateCashGetGames::Update(double frameTime)
{
    CashModeState::Update(frameTime);
    if (mRetryTime == 0 || CashMode::GetNow() <= mRetryTime)
        return;
    // Cleared before sending, so one due time sends one batch; the next comes only after a reply
    // or a lost connection sets a new time.
    mRetryTime = 0;
    CashProtocol* protocol = GetCashProtocol();
    CashMode* mode = GetCashMode();
    if (protocol == nullptr || mode == nullptr)
        return;
    // The login went with the first batch; one that never came back goes again.
    if (!mLoggedIn)
        protocol->QueueCommand(new CashCmdValLogin(this, mode->GetTrackId(), mode->GetWeatherId()));
    protocol->QueueCommand(new CashCmdValGetRace(this));
    protocol->Flush(this);
}

// ---- StateCashValidate

const wchar_t* StateCashValidate::CheckRecord(RaceDataBase* record) const
{
    CashMode* mode = GetCashMode();
    // The cast gives null for a record of another kind. The checks below use both pointers, so
    // this test must stay first.
    auto* game = dynamic_cast<RaceData*>(record);
    if (record == nullptr || game == nullptr || mode == nullptr)
        return L"invalid racedata";
    if (!mode->HasCompatibleRaceType(record))
        return L"invalid racetype";
    // The run must carry the same credit and final time that the server listed with it; otherwise
    // text and listing do not belong together.
    if (record->GetCredit() != mEntry.hash)
        return L"invalid credit";
    if (record->GetFinalTime() != mEntry.besttime)
        return L"racedata finaltime not equal";
    // A run of another track, weather or physics would be replayed on this
    // one: its time says nothing here.
    if (game->GetTrackId() != mode->GetTrackId())
        return L"invalid track";
    if (game->GetWeatherId() != mode->GetWeatherId())
        return L"invalid weather";
    if (game->GetPhysicsVersion() != RaceDataBase::ENGINE_PHYSICS_VERSION)
        return L"invalid physics version";
    auto* ski = dynamic_cast<SkiSettings*>(game->GetSkiSettings());
    // The track's name text is preferred, and the plain track name stands in when that text is
    // empty.
    const String trackName = mode->GetTrackNameText().IsEmpty() ? mode->GetTrackName() : mode->GetTrackNameText();
    if (ski == nullptr || !ski->Matches(trackName, mode->GetWeatherId()))
        return L"invalid ski props";
    // Null means passed. Each failure is a string literal, so the caller may keep the pointer;
    // only the first failure found is reported.
    return nullptr;
}

// Judges in a fixed order: finish, final time, snapshots. A missing record counts as giving up,
// and the time must match exactly: a replay of 61231 against a listed 61230 is invalid. The
// comment is set on every path and points to a literal.
int32_t StateCashValidate::ReplayVerdict(RaceDataBase* replayed, RaceDataBase* submitted, int32_t besttime,
                                         const wchar_t*& comment)
{
    auto* record = dynamic_cast<RaceData*>(replayed);
    if (record == nullptr || record->GetFinishState() != RaceData::FINISHED) {
        comment = L"gave up";
        return CashRules::VERDICT_GAVE_UP;
    }
    if (record->GetFinalTime() != besttime) {
        comment = L"finaltime not equal";
        return CashRules::VERDICT_INVALID;
    }
    // The replay only logs a differing snapshot and runs on: a record whose
    // snapshots were altered would otherwise pass.
    if (!StateValidationValidate::HaveSameSnapshots(replayed, submitted)) {
        comment = L"physics asynchronous";
        return CashRules::VERDICT_INVALID;
    }
    comment = L"finaltime ok";
    return CashRules::VERDICT_FINALTIME_OK;
}

void StateCashValidate::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    CashValidationMode* mode = CashValidationOf(*this);
    if (mode == nullptr)
        return;
    // Kept as a member because the snapshots are compared with it only when the replay has
    // stopped. The entry must have been set before the activation.
    mSubmitted = mode->DeserializeRaceData(mEntry.data);
    if (const wchar_t* failure = CheckRecord(mSubmitted.Get())) {
        // This switches to the reporting state, so the activation has to end here, before a skier
        // is made.
        mode->SetCheckResult(CashRules::VERDICT_INVALID, mEntry.name, mEntry.hash, failure);
        return;
    }
    // The unchecked cast holds because CheckRecord has already refused anything that is not a
    // RaceData.
    auto* record = static_cast<RaceData*>(mSubmitted.Get());
    std::string nick;
    // The nick serves the log line only; a record without player info logs an empty one.
    if (auto* player = dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()))
        WideToUtf8(nick, player->GetNick());
    LogInfo("testing user: %s", nick.c_str());
    mode->RemoveAvatars();
    Avatar* skier = mode->CreateReplaySkier(record, false);
    if (skier == nullptr) {
        // Our own failure says nothing about the run: it is left for another check.
        LogError("StateCashValidate: the replay skier could not be made, run left unchecked");
        mode->ValidateNext();
        return;
    }
    mode->StartPhysics();
    mode->Resume();
    // HandleEvent accepts a stop only from the focused skier, so without this line the replay
    // would never get a verdict.
    mode->SetFocusAvatar(skier);
    mode->RestoreCameraChoice();
}

bool StateCashValidate::HandleEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(RaceStoppedEvent::TYPE)) {
        auto* stopped = static_cast<RaceStoppedEvent*>(event);
        CashValidationMode* mode = CashValidationOf(*this);
        // Stops of other racers are consumed without a verdict, and the base class does not see
        // them.
        if (mode == nullptr || stopped->GetRacer() == nullptr || stopped->GetRacer() != mode->GetFocusAvatar())
            return true;
        const wchar_t* comment = L"";
        // The record made by the replay is judged against the submitted one and the time the
        // server listed.
        const int32_t verdict = ReplayVerdict(stopped->GetRaceData(), mSubmitted.Get(), mEntry.besttime, comment);
        mode->SetCheckResult(verdict, mEntry.name, mEntry.hash, comment);
        return true;
    }
    return CashModeState::HandleEvent(event);
}

// ---- StateCashSetChecked

void StateCashSetChecked::SetVerdict(int32_t verdict, const std::wstring& name, int32_t hash,
                                     const std::wstring& comment)
{
    mVerdict = verdict;
    mName = name;
    mHash = hash;
    mComment = comment;
    // Each verdict starts afresh: no retry pending, the shortest delay next, and not yet
    // acknowledged. A leftover acknowledgement would make Update ask for a new run instead of
    // repeating this report.
    mRetryTime = 0;
    mAttempts = 0;
    mAcknowledged = false;
    mFetching = false;
}

void StateCashSetChecked::OnActivation(StateMachineState* previous)
{
    CashModeState::OnActivation(previous);
    // Sends whatever SetVerdict stored last, so that call has to come before the activation.
    SendVerdict();
}

void StateCashSetChecked::SendVerdict()
{
    CashProtocol* protocol = GetCashProtocol();
    if (protocol == nullptr)
        return;
    // Money follows this flag: only a replay that reached the recorded final
    // time is valid; a run that gave up keeps its comment and counts invalid.
    protocol->QueueCommand(new CashCmdValSetRace(this, CashRules::IsValidVerdict(mVerdict), mComment));
    protocol->Flush(this);
}

// The delay is taken before the counter rises, so the first failure waits 5 seconds and the second
// 10. A failure at 200.3 sets the retry time to 205.
void StateCashSetChecked::ScheduleRetry()
{
    mRetryTime = CashNowSeconds() + CashRules::ReportDelay(mAttempts);
    ++mAttempts;
}

void StateCashSetChecked::OnReply(CashCommand* command)
{
    const int32_t code = command->GetReplyErrorCode();
    if (command->IsDerived(CashCmdValSetRace::TYPE)) {
        if (code != 0) {
            // The verdict stays until the server takes it; the next run waits.
            LogError("setrace failed");
            ScheduleRetry();
            return;
        }
        // From here on a retry means asking for a run, no longer repeating the verdict.
        mAcknowledged = true;
        mFetching = true;
        if (CashProtocol* protocol = GetCashProtocol()) {
            // The next run is requested from within this state and without a new login.
            protocol->QueueCommand(new CashCmdValGetRace(this));
            protocol->Flush(this);
        }
        return;
    }
    auto* race = dynamic_cast<CashCmdValGetRace*>(command);
    CashValidationMode* mode = CashValidationOf(*this);
    if (race == nullptr || mode == nullptr)
        return;
    if (code >= 2 && code <= 99)
        mRetryTime = CashNowSeconds() + kCashNothingDelay;
    if (code == 0) {
        CashCheckEntry entry;
        if (CashEntryFromReply(*race, entry)) {
            mode->AddCheckEntry(entry);
            // Leaves this state for the replay; the following verdict resets the fields through
            // SetVerdict.
            mode->ValidateNext();
            return;
        }
        mRetryTime = CashNowSeconds() + kCashNothingDelay;
    } else if (code == kCashNothingToCheck) {
        CashValidationMode* idle = CashValidationOf(*this);
        if (idle == nullptr || !idle->OnNothingToCheck())
            mRetryTime = CashNowSeconds() + kCashNothingDelay;
    }
}

// What was lost decides the wait: an unacknowledged verdict backs off further each time, while a
// request for the next run uses the fixed short delay.
void StateCashSetChecked::OnConnectionLost()
{
    if (mAcknowledged)
        mRetryTime = CashNowSeconds() + kCashNothingDelay;
    else
        ScheduleRetry();
}

void StateCashSetChecked::Update(double frameTime)
{
    CashModeState::Update(frameTime);
    if (mRetryTime == 0 || CashMode::GetNow() <= mRetryTime)
        return;
    mRetryTime = 0;
    // The flag tells which message is due: the same verdict again, or a request for the next run.
    if (!mAcknowledged) {
        SendVerdict();
        return;
    }
    if (CashProtocol* protocol = GetCashProtocol()) {
        protocol->QueueCommand(new CashCmdValGetRace(this));
        protocol->Flush(this);
    }
}

} // namespace Ro3
