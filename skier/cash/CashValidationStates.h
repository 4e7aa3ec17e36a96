#pragma once
// The cash validation mode's states: fetching the next run (vallogin once,
// then valgetrace, again 5 s after "nothing to check"), checking and
// replaying one run, and reporting its verdict (valsetrace, retried with
// growing delays until the server takes it, then the next run).
#include "core/objects/Ptr.h"
#include "skier/cash/CashLobbyStates.h"
#include "skier/cash/CashValidationMode.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RaceDataBase;

class StateCashGetGames : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    bool IsLoggedIn() const { return mLoggedIn; }
    int32_t GetRetryTime() const { return mRetryTime; }

protected:
    void OnReply(CashCommand* command) override;
    void OnConnectionLost() override;

private:
    bool mLoggedIn = false;
    int32_t mRetryTime = 0;
};

class StateCashValidate : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    bool HandleEvent(Event* event) override;
    void SetEntry(const CashCheckEntry& entry) { mEntry = entry; }
    const CashCheckEntry& GetEntry() const { return mEntry; }
    // The first failing check's comment for a record, null when it may be replayed.
    const wchar_t* CheckRecord(RaceDataBase* record) const;
    // The verdict of a stopped replay: 3 "gave up" when it did not finish,
    // 2 when it finished in the recorded time with the recorded snapshots,
    // else -1.
    static int32_t ReplayVerdict(RaceDataBase* replayed, RaceDataBase* submitted, int32_t besttime,
                                 const wchar_t*& comment);

private:
    CashCheckEntry mEntry;
    Ptr<RaceDataBase> mSubmitted;
};

class StateCashSetChecked : public CashModeState {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    void SetVerdict(int32_t verdict, const std::wstring& name, int32_t hash, const std::wstring& comment);
    int32_t GetVerdict() const { return mVerdict; }
    int32_t GetAttempts() const { return mAttempts; }
    int32_t GetRetryTime() const { return mRetryTime; }
    bool IsAcknowledged() const { return mAcknowledged; }

protected:
    void OnReply(CashCommand* command) override;
    void OnConnectionLost() override;

private:
    void SendVerdict();
    void ScheduleRetry();
    int32_t mVerdict = 0;
    std::wstring mName;
    int32_t mHash = 0;
    std::wstring mComment;
    int32_t mRetryTime = 0;
    int32_t mAttempts = 0;
    bool mAcknowledged = false;
    bool mFetching = false;
};

} // namespace Ro3
