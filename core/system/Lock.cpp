/*
 * Wraps heap-allocated recursive pthread mutexes in opaque handles and keeps one of them for the
 * whole process. A thread may enter a lock repeatedly, but must leave it as many times before
 * another thread gets in.
 */
#include "core/system/Lock.h"

#include <new>
#include <pthread.h>

namespace Ro3 {

struct LockData {
    pthread_mutex_t mutex;
};

LockHandle CreateLock()
{
    LockData* lock = new (std::nothrow) LockData;
    if (lock == nullptr)
        return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive mutexes also refuse an unlock by a thread that does not hold them.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // Freeing the struct here means a non-null handle has an initialized mutex.
    if (result != 0) {
        delete lock;
        return nullptr;
    }
    return lock;
}

int EnterLock(LockHandle lock)
{
    if (lock == nullptr)
        return -1;
    return pthread_mutex_lock(&lock->mutex) == 0 ? 0 : -1;
}

int LeaveLock(LockHandle lock)
{
    if (lock == nullptr)
        return -1;
    return pthread_mutex_unlock(&lock->mutex) == 0 ? 0 : -1;
}

// No thread may hold or still use the lock at this point.
void DestroyLock(LockHandle lock)
{
    if (lock == nullptr)
        return;
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

namespace {
LockHandle SharedHandleLock()
{
    // A function-local static is initialized once, even when several threads arrive first
    // together.
    static LockHandle lock = CreateLock();
    return lock;
}
} // namespace

void LockSharedHandles() { EnterLock(SharedHandleLock()); }

void UnlockSharedHandles() { LeaveLock(SharedHandleLock()); }

} // namespace Ro3
