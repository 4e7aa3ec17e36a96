/*
 * Checks that a lock made by CreateLock, and the lock behind LockSharedHandles, let the holding
 * thread enter again and keep other threads out until each entry has been left. Both threaded
 * tests enter twice, start a second thread, leave once, look at its flag, then leave again.
 */
#include "core/system/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace LockTestLocal {

TEST(Lock, HolderMayReenterAndOthersWaitUntilLastLeave)
{
    Ro3::LockHandle lock = Ro3::CreateLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(Ro3::EnterLock(lock), 0);
    EXPECT_EQ(Ro3::EnterLock(lock), 0);

    // Set only from inside the lock, so it shows whether the second thread got in.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Ro3::EnterLock(lock);
        entered = true;
        Ro3::LeaveLock(lock);
    });
    EXPECT_EQ(Ro3::LeaveLock(lock), 0);
    // Still held once: the other thread must not be inside yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(Ro3::LeaveLock(lock), 0);
    other.join();
    EXPECT_TRUE(entered.load());
    Ro3::DestroyLock(lock);
}

TEST(Lock, LeavingUnheldOrNullLockIsRefused)
{
    Ro3::LockHandle lock = Ro3::CreateLock();
    // Refusal is reported as -1, while a successful enter or leave returns 0.
    EXPECT_EQ(Ro3::LeaveLock(lock), -1);
    EXPECT_EQ(Ro3::EnterLock(nullptr), -1);
    EXPECT_EQ(Ro3::LeaveLock(nullptr), -1);
    Ro3::DestroyLock(nullptr);
    Ro3::DestroyLock(lock);
}

TEST(Lock, SharedHandleLockIsReentrantAcrossCalls)
{
    Ro3::LockSharedHandles();
    Ro3::LockSharedHandles();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Ro3::LockSharedHandles();
        entered = true;
        Ro3::UnlockSharedHandles();
    });
    Ro3::UnlockSharedHandles();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    Ro3::UnlockSharedHandles();
    other.join();
    EXPECT_TRUE(entered.load());
}

} // namespace LockTestLocal
