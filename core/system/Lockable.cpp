#include "core/system/Lockable.h"

#include "core/system/Log.h"

namespace Ro3 {

Lockable::Lockable() : mCriticalSection(new std::recursive_mutex), mCount(0) {}

Lockable::~Lockable() { delete mCriticalSection; }

bool Lockable::Lock(int32_t /*wait*/, bool quiet)
{
    mCriticalSection->lock();
    ++mCount;
    if (mCount > 1 && !quiet)
        LogError("Lockable::Lock: mCount=%d", mCount);
    return true;
}

void Lockable::Unlock()
{
    // Only a thread that holds the critical section may look at the count; one
    // that does not hold it gets it here at once only when nobody else does.
    if (!mCriticalSection->try_lock()) {
        LogError("Lockable::Unlock: lock held by another thread");
        return;
    }
    if (mCount <= 0) {
        LogError("Lockable::Unlock: mCount=%d", mCount - 1);
        mCriticalSection->unlock();
        return;
    }
    --mCount;
    mCriticalSection->unlock(); // the probe entry above
    mCriticalSection->unlock(); // the entry this Unlock ends
}

bool Lockable::TryLock()
{
    if (!mCriticalSection->try_lock())
        return false;
    ++mCount;
    return true;
}

} // namespace Ro3
