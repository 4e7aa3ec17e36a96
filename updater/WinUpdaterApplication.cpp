/*
 * Sets up the updater for this platform and guards it with a lock named after game and edition.
 * RunUpdater creates the application, runs it and destroys it; the constructor hands over the
 * progress window, and the lock methods override the base class's run-once hooks. Taking the lock
 * retries while another holder has it, then reports through the log and the window.
 */
#include "updater/WinUpdaterApplication.h"

#include "app/watchdog/WinWatchdogServer.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterWindow.h"
#include "updater/WinUpdaterWindow.h"

#include <chrono>
#include <thread>

namespace Ro3 {

WinUpdaterApplication::WinUpdaterApplication(void* instance)
    : mInstance(instance), mLockAttempts(11), mLockDelayMs(1000)
{
    mPlatform = "pc";
    mUpdaterVersion = kUpdaterVersion;
    mWideGameLog = true;
    SetWindow(new WinUpdaterWindow(this, instance));
}

WinUpdaterApplication::~WinUpdaterApplication() = default;

std::string WinUpdaterApplication::LockName(const String& game, const String& edition)
{
    // Works byte by byte: game "My Game" and edition "de/1" give "Updater-My_Game-de_1", and a
    // two-byte UTF-8 letter becomes "__". No slash is left that could lead to another folder.
    auto safe = [](const String& word) {
        std::string text(word.GetText(), static_cast<size_t>(word.GetLength()));
        for (char& c : text) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '_' || c == '-';
            if (!plain)
                c = '_';
        }
        return text;
    };
    return "Updater-" + safe(game) + "-" + safe(edition);
}

bool WinUpdaterApplication::AcquireRunOnceMutex()
{
    // A repeated call keeps the lock that is already held.
    if (mLock.IsHeld())
        return true;
    const std::string name = LockName(mGame, mEdition);
    for (int32_t attempt = 0; attempt < mLockAttempts; ++attempt) {
        std::string error;
        const RunOnceLock::Result result =
            mLockFolder.empty() ? mLock.Acquire(name, error) : mLock.AcquireIn(mLockFolder, name, error);
        if (result == RunOnceLock::Acquired)
            return true;
        if (result == RunOnceLock::Failed) {
            // Without a lock file a second updater cannot be told apart; the
            // update goes on rather than never running.
            UpdaterLog("WinUpdaterApplication::AcquireRunOnceMutex: no lock possible: " + String(error.c_str()));
            return true;
        }
        // No wait follows the last attempt: 11 attempts with 1000 ms between them wait 10 s in
        // all.
        if (attempt + 1 < mLockAttempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(mLockDelayMs));
    }
    const wchar_t message[] = L"Another Updater is still running. Exiting...";
    // Logged before the window is told, because a message box can block until it is answered.
    UpdaterLogWide(message);
    if (mWindow != nullptr)
        mWindow->ShowMessage("Another Updater is still running. Exiting...", true);
    return false;
}

void WinUpdaterApplication::ReleaseRunOnceMutex() { mLock.Release(); }

int RunUpdater(void* instance, const String& commandLine, Watchdog* services)
{
    auto* application = new WinUpdaterApplication(instance);
    // The cast gives null when services is null or another kind of Watchdog. The result is kept
    // before the application, and the lock within it, is destroyed.
    const int result = application->Run(1, commandLine, dynamic_cast<WinWatchdogServer*>(services));
    delete application;
    return result;
}

} // namespace Ro3
