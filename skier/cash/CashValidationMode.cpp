/*
 * Drives the checking of submitted runs as a cycle of three states: fetch, replay, report. The
 * mode owns the queue between them and passes data on by finding the next state and filling it
 * before switching to it. That order is required, because the replaying and reporting states use
 * the data as soon as they are activated. Frames are slowed while fetching and given a fixed long
 * time step otherwise.
 */
#include "skier/cash/CashValidationMode.h"

#include "core/system/Log.h"
#include "app/modes/StateManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "core/text/TextConversion.h"
#include "skier/cash/CashValidationStates.h"

#include <chrono>
#include <thread>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CashValidationMode, "CashValidationMode", CashMode);

namespace {

// The pause of a fetching validator between two frames: it waits for the
// server and must not spin.
constexpr int kCashFetchSleepMs = 50;

std::string CashUtf8(const std::wstring& text)
{
    std::string out;
    WideToUtf8(out, text);
    return out;
}

} // namespace

void CashValidationMode::CreateCashStates()
{
    RegisterState(new StateCashGetGames());
    RegisterState(new StateCashValidate());
    RegisterState(new StateCashSetChecked());
}

void CashValidationMode::Update(double /*frameTime*/)
{
    StateMachineState* top = GetTopState();
    if (top != nullptr && top->IsDerived(StateCashGetGames::TYPE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kCashFetchSleepMs));
        // The states still need their Update here: a due retry is sent from it, and it compares
        // CashMode::GetNow with a stored time instead of adding up frame times.
        RaceMode::Update(0.0);
        return;
    }
    // The replay runs as fast as frames are drawn.
    RaceMode::Update(MAX_FRAME_SECONDS);
}

void CashValidationMode::Start()
{
    RaceMode::Start();
    RemoveMenuBackAds();
    System* system = GetSystem();
    int32_t once = 0;
    // Without the option the flag keeps what SetEndWhenIdle gave it; an option value other than 1
    // turns it off.
    if (system != nullptr && system->GetOptions() != nullptr && system->GetOptions()->GetInt("validationonce", once) != 0)
        mEndWhenIdle = once == 1;
    ChangeStateByType(StateCashGetGames::TYPE);
}

bool CashValidationMode::OnNothingToCheck()
{
    // Runs still queued keep the program going even when the server has no more. On true the
    // calling states schedule no further request.
    if (!mEndWhenIdle || !mQueue.empty())
        return false;
    LogInfo("CashValidationMode: nothing left to check, ending");
    if (System* system = GetSystem())
        system->Quit();
    return true;
}

void CashValidationMode::AddCheckEntry(const CashCheckEntry& entry) { mQueue.push_back(entry); }

void CashValidationMode::ValidateNext()
{
    if (mQueue.empty()) {
        ChangeStateByType(StateCashGetGames::TYPE);
        return;
    }
    // A copy, since pop_front destroys the element that front refers to.
    CashCheckEntry entry = mQueue.front();
    mQueue.pop_front();
    if (auto* validate = dynamic_cast<StateCashValidate*>(GetStateManager()->FindState(StateCashValidate::TYPE)))
        validate->SetEntry(entry);
    ChangeStateByType(StateCashValidate::TYPE);
}

void CashValidationMode::SetCheckResult(int32_t verdict, const std::wstring& name, int32_t hash,
                                        const std::wstring& comment)
{
    if (verdict < 0)
        LogError("validation failed, REMOVING FROM RANKING: %i, comment %s", verdict, CashUtf8(comment).c_str());
    else
        LogInfo("validation successful: %i, comment: %s", verdict, CashUtf8(comment).c_str());
    // The verdict goes in before the switch, because activating the reporting state sends it.
    if (auto* report = dynamic_cast<StateCashSetChecked*>(GetStateManager()->FindState(StateCashSetChecked::TYPE)))
        report->SetVerdict(verdict, name, hash, comment);
    ChangeStateByType(StateCashSetChecked::TYPE);
}

} // namespace Ro3
