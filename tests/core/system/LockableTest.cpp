/*
 * Exercises the entry count of Lockable: re-entry by the holder, attempts from a second thread,
 * and unlocks without a matching lock. The tests read GetCount and the captured log lines
 * together, since mistakes are reported as text and not as a return value.
 */
#include "core/system/Lockable.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace LockableTestLocal {

using Ro3::Lockable;

TEST(Lockable, ReentryIsLoggedUnlessQuiet)
{
    LogCapture log;
    Lockable lock;
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(log.Count(L"Lockable::Lock: mCount=2"), 1);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetCount(), 0);

    log.Clear();
    lock.Lock(-1, true);
    lock.Lock(-1, true);
    lock.Unlock();
    lock.Unlock();
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Lockable, TryLockFromSecondThreadFailsWhileHeld)
{
    Lockable lock;
    lock.Lock();
    bool acquired = true;
    // The attempt needs its own thread because the holder is allowed to enter again.
    std::thread other([&] { acquired = lock.TryLock(); });
    other.join();
    EXPECT_FALSE(acquired);
    EXPECT_EQ(lock.GetCount(), 1);
    lock.Unlock();
    std::thread again([&] {
        acquired = lock.TryLock();
        if (acquired)
            lock.Unlock();
    });
    again.join();
    EXPECT_TRUE(acquired);
}

TEST(Lockable, TryLockCountsItsEntrySoUnlockIsBalanced)
{
    LogCapture log;
    Lockable lock;
    ASSERT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetCount(), 1);
    lock.Unlock();
    EXPECT_EQ(lock.GetCount(), 0);
    EXPECT_FALSE(log.Contains(L"Lockable::Unlock"));
}

TEST(Lockable, UnbalancedUnlockLogsAndReleasesNothing)
{
    LogCapture log;
    Lockable lock;
    // The message shows the count the call would have reached, -1, but the stored count stays 0.
    lock.Unlock();
    EXPECT_TRUE(log.Contains(L"Lockable::Unlock: mCount=-1"));
    EXPECT_EQ(lock.GetCount(), 0);

    // A thread that holds the lock keeps it when another thread unlocks by mistake.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        lock.Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        lock.Unlock();
    });
    // Unlocking before the holder is inside would meet a free lock and test the previous case
    // again.
    while (!held)
        std::this_thread::yield();
    lock.Unlock();
    EXPECT_TRUE(log.Contains(L"Lockable::Unlock: lock held by another thread"));
    EXPECT_FALSE(lock.TryLock());
    // The holder spins until this is set, so it must come before the join.
    release = true;
    holder.join();
    EXPECT_EQ(lock.GetCount(), 0);
}

} // namespace LockableTestLocal
