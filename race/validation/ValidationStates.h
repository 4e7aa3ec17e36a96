#pragma once
// The validation mode's engine states: StateGetGames fetches unchecked runs,
// StateValidate checks and replays one run and compares the outcome,
// StateSetChecked reports a run's result to the server. The game's validate
// state (StateValidationValidate) supplies the replay and its own checks.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/ValidationJob.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RaceDataBase;
class ValidationModeBase;

class StateGetGames : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    // Longest nickname and record text a job may carry; longer rows are refused.
    static constexpr size_t MAX_NICK_LENGTH = 64;
    static constexpr size_t MAX_RECORD_TEXT = 4u << 20;

    // One "getuncheckedgames" for one run: armed from ranking position 0, else
    // from the mode's next ranking position. A client configured with
    // validation nicknames sends only for one of them.
    void Send() override;
    // Each sound job not taken before is queued (the next ranking position
    // follows it); a hostile row is refused with a line.
    void OnCommandResponse(ProtocolCommand* command) override;
    // A failed fetch: the server's refusal of the command is the wrong nick;
    // the mode hears the reason after the error box shows.
    void ShowNetworkError(ProtocolCommand* command) override;
    // Kept as the reason of a failure the protocol reports without a command.
    void SetMessageText(const std::wstring& text) override;
    // Notes what came of an answer that could not be read, for the reason,
    // before the base hands the answer on.
    bool HandleEvent(Event* event) override;
    // The mode's next job; a page of runs all taken before ends the loop.
    void ResponseDone() override;
    // Whether a job's fields are usable; the reason for a refusal otherwise.
    static bool IsJobSound(const ValidationJob& job, const char*& reason);

protected:
    ValidationModeBase* GetValidationMode() const;

private:
    // Sound rows of the last answer, and those of them not taken before.
    int32_t mListed = 0;
    int32_t mNew = 0;
    // The server's text for a failed request.
    std::wstring mFailureText;
    // The account of the answer being handed on, when it could not be read.
    std::string mUnreadableAnswer;
};

class StateValidate : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // Copies the job, reads its record through the race mode, checks it and
    // starts the replay when the checks pass.
    void OnActivation(StateMachineState* previous) override;
    // A race-stopped event of the replay: the final time is compared and a
    // sound run is reported valid. The event counts as handled.
    bool HandleEvent(Event* event) override;

    virtual ValidationModeBase* GetMode() const;
    virtual void SetJob(ValidationJob* job) { mJob = job; }
    // The record a race-stopped event carries; the game's state knows how.
    virtual Ptr<RaceDataBase> GetRaceDataFromStoppedEvent(Event* event);
    // The first failing check reports -1 with its text and answers false.
    virtual bool CheckRaceData(RaceDataBase* raceData);
    // The replayed final time must equal the job's to the millisecond.
    virtual bool CompareFinalTime(RaceDataBase* raceData);
    virtual void StartReplay(RaceDataBase* raceData);
    virtual int32_t GetJobFinalTime() const;

    ValidationJob* GetJob() const { return mJob.Get(); }
    const std::wstring& GetNick() const { return mNick; }
    int32_t GetCredit() const { return mCredit; }
    const String& GetRaceDataText() const { return mRaceDataText; }

protected:
    // ReportResult of the mode with this job's nick and credit.
    void Report(int32_t code, const std::wstring& comment);

private:
    Ptr<ValidationJob> mJob;
    std::wstring mNick;
    int32_t mCredit = 0;
    String mRaceDataText;
};

class StateSetChecked : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual void SetLevel(int32_t level) { mLevel = level; }
    virtual void SetCredit(int32_t credit) { mCredit = credit; }
    virtual void SetComment(const std::wstring& comment) { mComment = comment; }
    // One "setcheckedgame" in the tournament or the track form.
    void Send() override;
    // The mode's next job.
    void ResponseDone() override;

    const std::wstring& GetNick() const { return mNick; }
    int32_t GetLevel() const { return mLevel; }
    int32_t GetCredit() const { return mCredit; }
    const std::wstring& GetComment() const { return mComment; }

private:
    std::wstring mNick;
    int32_t mLevel = 0;
    int32_t mCredit = 0;
    std::wstring mComment;
};

} // namespace Ro3
