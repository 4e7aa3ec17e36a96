/*
 * Drives the unattended checking loop as a state machine. Activation loads the race mode, either
 * directly or after the tournament's information has arrived, and Start then begins the first
 * fetch. From there control passes between fetching, validating and reporting, with NextJob
 * choosing between the queue and a new fetch. The queue and the set of taken runs live in the
 * mode, while the states are looked up by type through the state manager, so Initialize has to
 * register them first. Separate hooks decide whether the program ends when a fetch brings nothing,
 * nothing new, or an error.
 */
#include "race/validation/ValidationModeBase.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "modestates/LoadingModeBase.h"
#include "modestates/NetworkStates.h"
#include "net/records/GhostTournamentInfo.h"
#include "race/base/RaceModeBase.h"
#include "race/validation/ValidationStates.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ValidationModeBase, "Ro3.ValidationModeBase", Mode);

namespace {

// How long the fetch state waits between frames: the loop must not hammer the server.
constexpr int32_t kFetchSleepMilliseconds = 50;

// Gives null without a state manager, or when the state found under the type is not a T; callers
// have to test the result.
template <class T> T* RegisteredState(ValidationModeBase& mode, const Rtti& type)
{
    StateManager* manager = mode.GetStateManager();
    return manager != nullptr ? dynamic_cast<T*>(manager->FindState(type)) : nullptr;
}

} // namespace

ValidationModeBase::ValidationModeBase(RaceModeBase* raceMode, int32_t trackId, int32_t weatherId,
                                       int32_t tournamentId, bool armed)
    : mRaceMode(raceMode), mTournamentId(tournamentId), mWeatherId(weatherId), mTrackId(trackId), mArmed(armed),
      mNextRankingPosition(0), mJobs(0, 1)
{
    String nicks;
    System* system = GetSystem();
    if (CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr) {
        if (options->GetString("validationnicks", nicks) != 0)
            mAllowedNicks = ParseNickList(WideFromUtf8(nicks.GetText()));
        int32_t once = 0;
        // Only the value 1 turns the option on; 0 or 2 leaves the loop running when idle.
        if (options->GetInt("validationonce", once) != 0)
            mEndWhenIdle = once == 1;
    }
}

ValidationModeBase::~ValidationModeBase() = default;

std::vector<std::wstring> ValidationModeBase::ParseNickList(const std::wstring& text)
{
    std::vector<std::wstring> nicks;
    size_t start = 0;
    // The bound includes text.size() because a trailing comma puts start exactly there, where
    // substr still gives an empty string. For "a,,b" the pieces are "a", "" and "b", and the empty
    // one is dropped. An empty text takes one pass and gives an empty list.
    while (start <= text.size()) {
        const size_t comma = text.find(L',', start);
        std::wstring nick = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!nick.empty())
            nicks.push_back(nick);
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return nicks;
}

void ValidationModeBase::Initialize()
{
    Mode::Initialize();
    // The create methods are virtual, so a derived mode can put its own state in place of one of
    // these, as ValidationMode does for validating.
    RegisterState(CreateStateGetGames());
    RegisterState(CreateStateValidate());
    RegisterState(CreateStateSetChecked());
    RegisterState(CreateStateGetGhostTournamentInfo());
}

void ValidationModeBase::Update(double /*frameTime*/)
{
    if (!IsActiveType(StateGetGames::TYPE))
        return;
    if (System* system = GetSystem())
        system->Sleep(kFetchSleepMilliseconds);
    Mode::Update(0.0);
}

void ValidationModeBase::OnActivation(StateMachineState* initialState)
{
    Mode::OnActivation(initialState);
    // Tournament ids start at 1. Below that both track and weather must be positive, otherwise
    // nothing is loaded and the loop does not begin.
    if (mTournamentId < 1) {
        if (mTrackId > 0 && mWeatherId > 0) {
            LoadRaceMode(2, -1);
            return;
        }
        LogError("ValidationModeBase::OnActivation(): tournamentId or trackId/weatherId information is missing");
        return;
    }
    GetTournamentInfo(mTournamentId);
}

void ValidationModeBase::OnStateLeaving(StateMachineState* state)
{
    Mode::OnStateLeaving(state);
    auto* info = dynamic_cast<StateGetGhostTournamentInfo*>(state);
    // Only the state registered with this mode counts. Its answer may be null, which
    // OnTournamentInfo handles.
    if (info != nullptr && info == GetStateGetGhostTournamentInfo())
        OnTournamentInfo(info->GetInfo().Get());
}

void ValidationModeBase::Start() { StartValidation(); }

void ValidationModeBase::OnTournamentInfo(GhostTournamentInfo* info)
{
    // A tournament the server did not describe gives nothing to validate on.
    if (info == nullptr) {
        LogError("ValidationModeBase::OnTournamentInfo(): no information for tournament %d", mTournamentId);
        return;
    }
    // The tournament's track and weather replace the constructor's values before LoadRaceMode,
    // which passes these members to the race mode's Init.
    mWeatherId = info->GetWeatherId();
    mTrackId = info->GetTrackId();
    LoadRaceMode(3, mTournamentId);
}

void ValidationModeBase::LoadRaceMode(int32_t raceType, int32_t extra)
{
    if (mRaceMode == nullptr) {
        LogError("ValidationModeBase: no race mode to replay the runs in");
        return;
    }
    // Init has to accept the track and weather before the loading mode receives the race mode; a
    // refusal ends the attempt with a log entry.
    if (!mRaceMode->Init(mTrackId, mWeatherId, raceType, extra)) {
        LogError("ValidationModeBase: the race mode refused track %d, weather %d", mTrackId, mWeatherId);
        return;
    }
    Application* application = GetSystemApplication();
    auto* loading = application != nullptr ? dynamic_cast<LoadingModeBase*>(application->GetLoadingMode()) : nullptr;
    if (loading == nullptr) {
        LogError("ValidationModeBase: no loading mode to load the race mode");
        return;
    }
    loading->LoadMode(mRaceMode);
}

void ValidationModeBase::StartValidation() { GoToGetGames(); }

StateMachineState* ValidationModeBase::CreateStateSetChecked() { return new StateSetChecked(); }

StateMachineState* ValidationModeBase::CreateStateGetGames() { return new StateGetGames(); }

StateMachineState* ValidationModeBase::CreateStateValidate() { return new StateValidate(); }

StateMachineState* ValidationModeBase::CreateStateGetGhostTournamentInfo()
{
    return new StateGetGhostTournamentInfo();
}

StateSetChecked* ValidationModeBase::GetStateSetChecked()
{
    return RegisteredState<StateSetChecked>(*this, StateSetChecked::TYPE);
}

StateGetGames* ValidationModeBase::GetStateGetGames()
{
    return RegisteredState<StateGetGames>(*this, StateGetGames::TYPE);
}

StateValidate* ValidationModeBase::GetStateValidate()
{
    return RegisteredState<StateValidate>(*this, StateValidate::TYPE);
}

StateGetGhostTournamentInfo* ValidationModeBase::GetStateGetGhostTournamentInfo()
{
    return RegisteredState<StateGetGhostTournamentInfo>(*this, StateGetGhostTournamentInfo::TYPE);
}

void ValidationModeBase::ReportResult(const std::wstring& nick, int32_t credit, int32_t code,
                                      const std::wstring& comment)
{
    StateSetChecked* report = GetStateSetChecked();
    // The report state gets its data before ChangeState below, so that it is complete on entry.
    if (report != nullptr) {
        report->SetNick(nick);
        report->SetLevel(code);
        report->SetComment(comment);
        report->SetCredit(credit);
    }
    const std::string nickText = Utf8FromWide(nick);
    const std::string commentText = Utf8FromWide(comment);
    // With code -1, an armed mode logs an error and goes on to the report state, while an unarmed
    // one logs, calls NextJob and returns without reporting. Code 2 reaches the report state
    // either way.
    if (code < 0 && mArmed) {
        LogError("validation failed, REMOVING FROM RANKING: %s, %i, comment: %s", nickText.c_str(), code,
                 commentText.c_str());
    } else if (code < 0) {
        LogInfo("validation failed, skipping: %s, %i, comment: %s", nickText.c_str(), code, commentText.c_str());
        NextJob();
        return;
    } else {
        LogInfo("validation successful: %s, %i, comment: %s", nickText.c_str(), code, commentText.c_str());
    }
    if (report != nullptr)
        ChangeState(report);
}

void ValidationModeBase::GoToGetGames()
{
    if (StateGetGames* fetch = GetStateGetGames())
        ChangeState(fetch);
}

void ValidationModeBase::ValidateJob(ValidationJob* job)
{
    StateValidate* validate = GetStateValidate();
    if (validate == nullptr)
        return;
    // The job is set first, since the state change may start work on it at once.
    validate->SetJob(job);
    ChangeState(validate);
}

void ValidationModeBase::GetTournamentInfo(int32_t tournamentId)
{
    StateGetGhostTournamentInfo* info = GetStateGetGhostTournamentInfo();
    if (info == nullptr)
        return;
    info->SetTournamentId(tournamentId);
    ChangeState(info);
}

void ValidationModeBase::NextJob()
{
    if (mJobs.GetQuantity() == 0) {
        GoToGetGames();
        return;
    }
    // The local Ptr holds the job while RemoveAt drops the queue's entry. Jobs leave from the
    // front and AddJob appends at the back, so they are validated in the order they were added.
    Ptr<ValidationJob> job = mJobs[0];
    mJobs.RemoveAt(0);
    ValidateJob(job.Get());
}

bool ValidationModeBase::OnNothingToCheck()
{
    // False tells the caller that the program goes on and the loop is still its concern.
    if (!mEndWhenIdle)
        return false;
    LogInfo("ValidationModeBase: no unchecked games left, ending");
    if (System* system = GetSystem())
        system->Quit();
    return true;
}

void ValidationModeBase::OnNothingNew()
{
    LogInfo("ValidationModeBase: the server lists only runs taken before, ending");
    if (System* system = GetSystem())
        system->Quit();
}

void ValidationModeBase::OnFetchFailed(const std::string& reason)
{
    LogError("ValidationModeBase: fetching unchecked games failed: %s", reason.c_str());
    // The failure is logged in either case, but only a run that ends when idle shuts down with the
    // exit code.
    if (!mEndWhenIdle)
        return;
    if (System* system = GetSystem())
        system->Shutdown(kExitFetchFailed, "validation ended, fetching unchecked games failed: %s", reason.c_str());
}

// Runs are told apart by credit alone. The set's insert reports whether the value was new: credit
// 17 gives true the first time and false after that.
bool ValidationModeBase::TakeRun(const ValidationJob& job) { return mTakenRuns.insert(job.GetCredit()).second; }

void ValidationModeBase::AddJob(ValidationJob* job)
{
    // A null job is ignored, so NextJob does not meet an empty entry in the queue.
    if (job != nullptr)
        mJobs.Append(Ptr<ValidationJob>(job));
}

} // namespace Ro3
