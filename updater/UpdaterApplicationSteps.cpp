/*
 * Carries the updater from the first update step to the start of the game. StatusStep is a state
 * machine that does a small piece of work per call: it polls the patch updater through
 * ShowProgress, then, if wanted and the update succeeded, the Omra updater through OmraStep, and
 * finally closes the window. Both helpers return true while their stage should go on.
 * PrepareGameStart fixes what is to be launched, and StartGame launches it, so the preparation has
 * to come first.
 */
#include "updater/UpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "app/watchdog/WinWatchdogStub.h"
#include "core/text/TextConversion.h"
#include "updater/Extractor.h"
#include "updater/GameStart.h"
#include "updater/InstalledFiles.h"
#include "updater/OmraContentUpdater.h"
#include "updater/PatchUpdater.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Ro3 {

// A filled mStartProgram is the mark that the start is already prepared. BuildCommandLine receives
// the present mStartArguments as its input, which is why a second run would matter.
void UpdaterApplication::PrepareGameStart()
{
    // The button and the status machine may both prepare the start in one
    // round; the second must neither repeat the arguments nor replace a
    // renewed updater chosen by Restart.
    if (mExecute.IsEmpty() || !mStartProgram.IsEmpty() || mOptions == nullptr)
        return;
    mStartProgram = mExecute;
    mStartArguments = BuildCommandLine(mStartArguments, *mOptions);
}

// The patch updater is destroyed before the run-once lock is released, so it no longer exists when
// another updater can take the lock. The lock in turn is released before the launch, because a
// renewed updater started here acquires it in its own Init. With no program prepared, just the
// cleanup happens.
void UpdaterApplication::StartGame()
{
    mPatchUpdater.reset();
    BeforeExit();
    ReleaseRunOnceMutex();
    if (mStartProgram.IsEmpty())
        return;
    Pause(500);
    // The third argument tells the game from a renewed updater: it is true when the program is the
    // configured mExecute.
    startProgramm(mStartProgram, mStartArguments, mStartProgram == mExecute, mServices);
}

// Without an Omra update mStatus runs 1, 2, 3, 6; with one it runs 1, 2, 3, 4, 5, 6. States 1 and
// 5 fall through, so they share a call with their successor. mStatusBusy makes a call that arrives
// while another is still running return at once.
void UpdaterApplication::StatusStep()
{
    if (mStatusBusy > 0 || mNoWait)
        return;
    ++mStatusBusy;
    bool finalPart = false;
    switch (mStatus) {
    case 1:
        mStatus = 2;
        UpdaterLog("Status: GAME_UPDATE");
        [[fallthrough]];
    case 2:
        if (!ShowProgress())
            mStatus = 3;
        break;
    case 3:
        UpdaterLog("Status: GAME_UPDATE_DONE");
        // The Omra stage is skipped after a failed or offline update, since mUpdateSucceeded is
        // set in ShowProgress on success alone.
        if (mOmraUpdate && mUpdateSucceeded) {
            mStatus = 4;
            UpdaterLog("Status: OMRA_UPDATE");
        } else {
            mStatus = 6;
        }
        break;
    case 4:
        if (!OmraStep())
            mStatus = 5;
        break;
    case 5:
        UpdaterLog("Status: OMRA_UPDATE_DONE");
        mStatus = 6;
        [[fallthrough]];
    case 6:
        UpdaterLog("Status: QUIT");
        finalPart = true;
        break;
    default:
        finalPart = true;
        break;
    }
    if (finalPart) {
        // An update without a version file has no hash to give the game.
        const String hash = mPatchUpdater != nullptr ? mPatchUpdater->GetVersionHash() : String();
        if (mUpdateSucceeded && !hash.IsEmpty()) {
            // The line is for a host that reads this program's output into
            // its log; a player's terminal gets no such line, the updater's
            // own log keeps it.
            UpdaterLog("set versionhash " + hash);
            if (WinWatchdogStub::HasHostingParent()) {
                std::fputs(("set versionhash " + hash).GetText(), stdout);
                std::fflush(stdout);
            }
            if (mServices != nullptr)
                mServices->SetParameter("versionhash", hash);
        }
        mWindow->StopTimer();
        // A restricted updater prepares the game just after a successful update; otherwise the
        // game is prepared even when the update failed or the server was offline.
        if (!mRestricted || mUpdateSucceeded)
            PrepareGameStart();
        mWindow->Close();
    }
    --mStatusBusy;
}

// Step returns true when the work has ended, the opposite of this function's own result. A failure
// is shown to the user but ends the stage like a success, so StatusStep moves on to its final part
// either way.
bool UpdaterApplication::OmraStep()
{
    if (mOmraUpdater == nullptr)
        return false;
    if (mOmraUpdater->Step()) {
        if (mOmraUpdater->GetState() == OmraContentUpdater::Failed) {
            const String error = mOmraUpdater->GetErrorText();
            UpdaterLog(error);
            ShowUpdaterMessage(error, false);
        }
        return false;
    }
    switch (mOmraUpdater->GetState()) {
    case OmraContentUpdater::Answer:
        mWindow->SetStatusText(mTexts[TextOmraCheck]);
        mWindow->SetInfoText(std::wstring());
        mWindow->SetProgress(0.0f);
        break;
    case OmraContentUpdater::Downloading:
        mWindow->SetStatusText(mTexts[TextOmraDownload]);
        mWindow->SetProgress(mOmraUpdater->GetTotal() > 0 ? float(mOmraUpdater->GetDoneCount()) /
                                                                float(mOmraUpdater->GetTotal())
                                                          : 0.0f);
        break;
    case OmraContentUpdater::Moving:
        mWindow->SetStatusText(L" ");
        mWindow->SetProgress(1.0f);
        break;
    case OmraContentUpdater::Idle:
        mWindow->SetProgress(1.0f);
        break;
    default:
        break;
    }
    return true;
}

// Runs one round of the patch updater and shows its new state. One-time actions, such as messages
// and storing the installed number, depend on changed, because the same state can be seen in many
// rounds.
bool UpdaterApplication::ShowProgress()
{
    if (mPatchUpdater == nullptr)
        return true;
    bool result = true;
    if (mPatchUpdater->Run(0))
        result = false;
    const int32_t state = mPatchUpdater->GetState();
    const bool changed = state != mLastPatchState;
    if (changed)
        UpdaterLog(FormatString("state %d", state));
    switch (state) {
    case PatchUpdater::ParsingVersionFile: {
        const float progress = mPatchUpdater->GetVersionFileProgress();
        // A negative value leaves the bar where it was.
        if (progress >= 0.0f)
            mWindow->SetProgress(progress);
        break;
    }
    case PatchUpdater::UpdaterWritten:
        Restart();
        mWindow->Close();
        break;
    case PatchUpdater::Succeeded:
        if (changed) {
            mUpdateSucceeded = true;
            KeepInstalledNumber(mPatchUpdater->GetNewestNumber());
            result = false;
        }
        break;
    case PatchUpdater::Failed:
    case PatchUpdater::Offline:
        if (changed) {
            const std::wstring message = mTexts[TextError] + L"\n" + mPatchUpdater->GetErrorText();
            // In hidden mode an offline server is merely logged, while a real failure still brings
            // up a message.
            if (state == PatchUpdater::Failed || !mHidden)
                ShowUpdaterMessage(Utf8StringFromWide(message), true);
            UpdaterLogWide(message);
            result = false;
        }
        break;
    case PatchUpdater::DownloadingUpdater:
        if (changed) {
            if (mHidden)
                mWindow->SetVisible(true);
            mWindow->SetStatusText(mTexts[TextNewUpdater]);
        }
        ShowTransfer(state);
        break;
    case PatchUpdater::WaitingForVersionFile:
    case PatchUpdater::DownloadingPacket:
        ShowTransfer(state);
        break;
    default:
        break;
    }
    // Stored last on purpose: ShowTransfer compares against the state of the previous round to
    // find out whether a transfer has just begun.
    mLastPatchState = state;
    return result;
}

void UpdaterApplication::ShowTransfer(int32_t state)
{
    // False when the previous round was in none of the transfer states, so the window is revealed
    // and the queue summary written once at the start of a transfer, not in each round.
    const bool showing = mLastPatchState == PatchUpdater::WaitingForVersionFile ||
                         mLastPatchState == PatchUpdater::DownloadingUpdater ||
                         mLastPatchState == PatchUpdater::DownloadingPacket;
    if (!showing) {
        if (state == PatchUpdater::DownloadingPacket && mHidden)
            mWindow->SetVisible(true);
        if (!mPatchUpdater->IsQueueEmpty())
            mWindow->SetStatusText(mTexts[TextPackets] + L" " + IntToWide(mPatchUpdater->GetQueuedCount()) + L", " +
                                   IntToWide(mPatchUpdater->GetTotalSize() / 1024) + L" KB");
    }
    if (state == PatchUpdater::WaitingForVersionFile) {
        const int32_t checked = mPatchUpdater->GetCheckedNumber();
        mWindow->SetStatusText(mTexts[TextCheckingVersion] + (checked > 0 ? L"\n" + IntToWide(checked) : L""));
    }
    const int64_t done = mPatchUpdater->GetDoneBytes();
    const int64_t total = std::max<int64_t>(0, mPatchUpdater->GetTotalSize());
    const int32_t seconds = mPatchUpdater->GetElapsedMs() / 1000;
    // The text is renewed when the second changes, while the bar below moves on each call.
    if (seconds != mLastDisplaySecond) {
        mLastDisplaySecond = seconds;
        int64_t remaining = 0;
        if (done > 0) {
            // Projects the whole duration from the share done and subtracts the time spent. With
            // 10000000 bytes in total and 2500000 done after 10 seconds this is 40 - 10 + 1 = 31,
            // shown as 0:31. If done exceeds total the result can be negative and is raised to 0.
            remaining = static_cast<int64_t>(double(total) * seconds / double(done) - seconds) + 1;
            if (remaining < 0)
                remaining = 0;
        }
        // The divisor is at least 1 for the first second. In the example above the rate is 250000,
        // which is over 2000 and becomes 244 KB/s.
        int64_t rate = done / std::max(1, seconds);
        const wchar_t* unit = L" B/s";
        if (rate > 2000) {
            rate /= 1024;
            unit = L" KB/s";
        }
        wchar_t time[32];
        std::swprintf(time, 32, L"%lld:%02lld", static_cast<long long>(remaining / 60),
                      static_cast<long long>(remaining % 60));
        mWindow->SetInfoText(mTexts[TextRemain] + L" " + time + L"\n" + std::to_wstring(rate) + unit);
    }
    // Limiting done to total keeps the bar at 1.0 or below, and an unknown total of 0 shows an
    // empty bar instead of dividing by zero.
    mWindow->SetProgress(total > 0 ? float(std::min(done, total)) / float(total) : 0.0f);
}

} // namespace Ro3
