#pragma once
// The updater application of this platform: its platform word "pc", its own
// version number, the progress window, and the run-once lock that keeps two
// updaters of one user from updating the same game and edition at once.
#include "platform/process/RunOnceLock.h"
#include "updater/UpdaterApplication.h"

#include <string>

namespace Ro3 {

class Watchdog;

class WinUpdaterApplication : public UpdaterApplication {
public:
    static constexpr int32_t kUpdaterVersion = 32;

    explicit WinUpdaterApplication(void* instance);
    ~WinUpdaterApplication() override;

    // "Updater-" + game + "-" + edition, locked in the user's runtime folder;
    // 11 attempts 1 s apart. When all fail: "Another Updater is still
    // running. Exiting..." to the log and the window, and false.
    bool AcquireRunOnceMutex() override;
    void ReleaseRunOnceMutex() override;

    // The lock's name, with every byte of game and edition outside
    // [A-Za-z0-9._-] turned into "_".
    static std::string LockName(const String& game, const String& edition);

    // Where the lock file lies (the user's runtime folder when empty), and how
    // often and how far apart the lock is tried.
    void SetLockFolder(const std::string& folder) { mLockFolder = folder; }
    void SetLockAttempts(int32_t attempts, int32_t delayMs)
    {
        mLockAttempts = attempts;
        mLockDelayMs = delayMs;
    }
    bool IsLockHeld() const { return mLock.IsHeld(); }

protected:
    void* mInstance;
    RunOnceLock mLock;
    std::string mLockFolder;
    int32_t mLockAttempts;
    int32_t mLockDelayMs;
};

// The start function the run helper calls: the application's whole run.
int RunUpdater(void* instance, const String& commandLine, Watchdog* services);

} // namespace Ro3
