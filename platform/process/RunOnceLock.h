#pragma once
// A lock that one process of the user holds at a time, named like a named
// mutex: an exclusive flock on a lock file named after it in the user's runtime
// folder. The system drops the lock when the process ends, also after a crash,
// so a stale lock file never keeps a program from starting.
#include <string>

namespace Ro3 {

class RunOnceLock {
public:
    enum Result { Acquired, AlreadyHeld, Failed };

    RunOnceLock() = default;
    // Releases the lock when it is held.
    ~RunOnceLock();
    RunOnceLock(const RunOnceLock&) = delete;
    RunOnceLock& operator=(const RunOnceLock&) = delete;

    // Takes the lock of that name in GetRuntimeFolder without waiting.
    // AlreadyHeld: another holder has it. Failed: no lock file could be made
    // (an empty name, no usable runtime folder); `error` then says why.
    Result Acquire(const std::string& name, std::string& error);
    // Takes the lock of that name in the given folder.
    Result AcquireIn(const std::string& folder, const std::string& name, std::string& error);
    void Release();
    bool IsHeld() const { return mFd >= 0; }
    // The lock file's path while the lock is held.
    const std::string& GetPath() const { return mPath; }

    // $XDG_RUNTIME_DIR when it names a folder; otherwise the folder
    // "/tmp/ro3-<user id>", created with mode 0700. Empty, with the reason in
    // `error`, when neither can be used.
    static std::string GetRuntimeFolder(std::string& error);
    // The same choice with the environment's value and the fallback's parent
    // folder given. A fallback folder that is no plain folder of ours, or that
    // others may open, is refused: whoever made it could take our lock away.
    static std::string ChooseRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackParent,
                                           std::string& error);
    // The lock file's name for a lock name: letters, digits, '.', '_' and '-'
    // stay, every other byte becomes "%XX"; ".lock" follows.
    static std::string FileNameFor(const std::string& name);

private:
    int mFd = -1;
    std::string mPath;
};

} // namespace Ro3
