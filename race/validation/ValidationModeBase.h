#pragma once
// The unattended checking run: asks the game server for submitted runs that
// nobody has validated yet, replays each run's record in a race mode with the
// same physics, compares the outcome with what the server holds, and reports
// every run back with a result code and a comment. The mode owns its states;
// the race mode that replays the runs belongs to the application.
//
// The loop: (the tournament's information once) -> fetch one run -> check and
// replay -> report -> the next queued run or fetch again, until the program
// ends. With the option "validationonce" 1 the program ends itself once a
// fetch brings nothing to check (a checking run started by a scheduler or a
// test), and ends with a non-zero exit code when a fetch fails, so that the
// scheduler does not take a server it never reached for a clean pass. A fetch
// that lists only runs this loop has taken already (a server that does not
// page past a skipped run) ends the loop in any case: asking again would
// bring the same. The mode is opened without a state: nothing is fetched
// before the race mode has been loaded and the loading mode calls Start.
#include "app/modes/Mode.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/ValidationJob.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Ro3 {

class GhostTournamentInfo;
class RaceModeBase;
class StateGetGames;
class StateGetGhostTournamentInfo;
class StateSetChecked;
class StateValidate;

class ValidationModeBase : public Mode {
    RO3_DECLARE_RTTI
public:
    // Result codes sent as "level".
    static constexpr int32_t RESULT_VALID = 2;
    static constexpr int32_t RESULT_INVALID = -1;

    ValidationModeBase(RaceModeBase* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed);
    ~ValidationModeBase() override;

    // ---- Mode

    // The Mode part, then the four states in their order.
    void Initialize() override;
    // Only while fetching: 50 ms of sleep, then the Mode update with time 0.
    // Every other state waits for the race mode's events.
    void Update(double frameTime) override;
    // Without a tournament (id below 1) the race mode is initialised for the
    // track and weather (race type 2) and loaded; with one, its information
    // is asked for first.
    void OnActivation(StateMachineState* initialState) override;
    // Leaving the tournament-information state hands its answer on.
    void OnStateLeaving(StateMachineState* state) override;
    // The loading mode's way in once the race mode is loaded: StartValidation.
    void Start() override;

    // ---- Own operations

    virtual void OnTournamentInfo(GhostTournamentInfo* info);
    virtual void StartValidation();
    virtual StateMachineState* CreateStateSetChecked();
    virtual StateMachineState* CreateStateGetGames();
    virtual StateMachineState* CreateStateValidate();
    virtual StateMachineState* CreateStateGetGhostTournamentInfo();
    virtual StateSetChecked* GetStateSetChecked();
    virtual StateGetGames* GetStateGetGames();
    virtual StateValidate* GetStateValidate();
    virtual StateGetGhostTournamentInfo* GetStateGetGhostTournamentInfo();
    // Armed: a failed run is reported (and so removed from the ranking);
    // not armed: it is only logged and skipped. A valid run is always reported.
    virtual void ReportResult(const std::wstring& nick, int32_t credit, int32_t code, const std::wstring& comment);
    virtual void GoToGetGames();
    virtual void ValidateJob(ValidationJob* job);
    virtual void GetTournamentInfo(int32_t tournamentId);
    // The first queued job, or a new fetch when none is left.
    virtual void NextJob();
    virtual void AddJob(ValidationJob* job);
    virtual bool IsArmed() const { return mArmed; }
    virtual int32_t GetTrackId() const { return mTrackId; }
    virtual int32_t GetWeatherId() const { return mWeatherId; }
    virtual int32_t GetTournamentId() const { return mTournamentId; }
    virtual void SetNextRankingPosition(int32_t position) { mNextRankingPosition = position; }
    virtual int32_t GetNextRankingPosition() const { return mNextRankingPosition; }
    virtual RaceModeBase* GetRaceMode() const { return mRaceMode; }

    // The nicknames this client fetches for, from the option "validationnicks"
    // (comma-separated). Empty: the server alone decides who may validate.
    const std::vector<std::wstring>& GetAllowedNicks() const { return mAllowedNicks; }
    void SetAllowedNicks(const std::vector<std::wstring>& nicks) { mAllowedNicks = nicks; }
    int32_t GetQueuedJobCount() const { return mJobs.GetQuantity(); }
    bool EndsWhenIdle() const { return mEndWhenIdle; }
    void SetEndWhenIdle(bool end) { mEndWhenIdle = end; }
    // A fetch brought nothing to check: the program ends when it should end
    // then; true when it does.
    virtual bool OnNothingToCheck();
    // A fetch listed only runs taken before: the loop ends (the program quits).
    virtual void OnNothingNew();
    // A fetch failed for the reason given: a run that ends by itself ends
    // with kExitFetchFailed and the reason; otherwise the error box waits.
    virtual void OnFetchFailed(const std::string& reason);
    // Notes the run as taken for checking; false when it was taken before.
    bool TakeRun(const ValidationJob& job);
    // The exit code of a run that ended because a fetch failed.
    static constexpr int32_t kExitFetchFailed = -1;
    // Splits the option's text at commas; empty names are dropped.
    static std::vector<std::wstring> ParseNickList(const std::wstring& text);

private:
    // Initialises the race mode and hands it to the application's loading mode.
    void LoadRaceMode(int32_t raceType, int32_t extra);

    RaceModeBase* mRaceMode;
    int32_t mTournamentId;
    int32_t mWeatherId;
    int32_t mTrackId;
    bool mArmed;
    bool mEndWhenIdle = false;
    int32_t mNextRankingPosition;
    Array<Ptr<ValidationJob>> mJobs;
    std::vector<std::wstring> mAllowedNicks;
    // The credits (run ids) of the runs fetched so far.
    std::set<int32_t> mTakenRuns;
};

} // namespace Ro3
