#pragma once
// A small re-entrant lock for objects that other threads touch. Its entry count
// makes accidental re-entry and unbalanced unlocking visible in the log.
#include <cstdint>
#include <mutex>

namespace Ro3 {

class Lockable {
public:
    Lockable();
    virtual ~Lockable();
    Lockable(const Lockable&) = delete;
    Lockable& operator=(const Lockable&) = delete;

    // Waits as long as another thread holds the lock; the wait argument is not
    // used. Re-entry by the holding thread is logged unless quiet. Always true.
    virtual bool Lock(int32_t wait = -1, bool quiet = false);
    // An Unlock without a matching entry is logged and releases nothing, so a
    // stray call can never free a lock that another entry still relies on.
    virtual void Unlock();
    // True when the lock was free (or already ours) and is now held; such an
    // entry counts like Lock and is ended by Unlock.
    virtual bool TryLock();

    int32_t GetCount() const { return mCount; }

private:
    std::recursive_mutex* mCriticalSection;
    int32_t mCount;
};

} // namespace Ro3
