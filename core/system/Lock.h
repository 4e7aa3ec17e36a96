#pragma once
// Lock handles over the platform's re-entrant mutexes, and the one process-wide
// lock that guards the reference counts of shared ad resources.
namespace Ro3 {

struct LockData;
using LockHandle = LockData*;

// A new re-entrant lock; null when it cannot be created.
LockHandle CreateLock();
// 0 on success; -1 for a null handle, or when leaving a lock this thread does not hold.
int EnterLock(LockHandle lock);
int LeaveLock(LockHandle lock);
void DestroyLock(LockHandle lock);

// The shared-handle lock is created on first use and lives until the process ends.
void LockSharedHandles();
void UnlockSharedHandles();

} // namespace Ro3
