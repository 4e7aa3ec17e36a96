/*
 * Checks the order, bookkeeping and shutdown of TaskManager by queueing probe objects and reading
 * back what its worker thread did. A probe's run adds its name to a RunRecord shared by both
 * threads, and a gated probe then blocks the worker until the test opens it. Tests that need a
 * fixed order either queue everything before Start or hold the worker at such a gate.
 * WaitUntilIdle then separates the worker's activity from the assertions.
 */
#include "app/tasks/TaskManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace TaskManagerTestLocal {

using Ro3::Object;
using Ro3::Ptr;
using Ro3::TaskManager;

namespace {

// What the worker did, in order; written on the worker thread.
struct RunRecord {
    // Guards names, which the worker appends to while the test thread may be reading.
    std::mutex mutex;
    std::vector<std::string> names;

    void Add(const Object* object) { Add(object->GetName().GetText()); }
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(mutex);
        names.push_back(entry);
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // adding.
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return names;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return names.size();
    }
    // Waits (a bounded while) until the record holds at least `count` entries.
    void WaitForSize(size_t count)
    {
        // Gives up after 5000 sleeps of 1 ms without telling the caller, so a short record has to
        // be noticed by the assertions that follow.
        for (int i = 0; i < 5000 && Size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// A task object that records its runs; it may hold the worker until the test
// opens its gate, which makes "while a task runs" a controlled moment.
class ProbeObject : public Object {
public:
    ProbeObject(const char* name, RunRecord* record, bool gated = false) : mRecord(record), mGated(gated)
    {
        SetName(name);
    }

    // The name is recorded before mStarted is set, so once WaitUntilStarted returns the entry is
    // already there. The wait releases mMutex, which lets Open take it while the worker is
    // blocked. Without a gate the condition holds at once.
    bool Run()
    {
        mRecord->Add(this);
        std::unique_lock<std::mutex> hold(mMutex);
        mStarted = true;
        mChanged.notify_all();
        mChanged.wait(hold, [this] { return !mGated || mOpen; });
        return true;
    }
    // mStarted is never reset, so this also returns at once when the run began before the call.
    void WaitUntilStarted()
    {
        std::unique_lock<std::mutex> hold(mMutex);
        mChanged.wait(hold, [this] { return mStarted; });
    }
    // The flag stays set, so opening the gate before the task runs is not lost: the later wait
    // finds its condition already true.
    void Open()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    // Not owned. The tests declare the record before the manager, so it is destroyed after the
    // manager and the worker never writes to a dead record.
    RunRecord* mRecord;
    bool mGated;
    bool mStarted = false;
    bool mOpen = false;
    std::mutex mMutex;
    std::condition_variable mChanged;
};

// The cast is unchecked, so this function and FailProbe may only be queued together with a
// ProbeObject.
bool RunProbe(Object* object) { return static_cast<ProbeObject*>(object)->Run(); }

// Runs the probe first, so a failed task still shows up in the record and a retry would show as a
// second entry.
bool FailProbe(Object* object)
{
    static_cast<ProbeObject*>(object)->Run();
    return false;
}

} // namespace

TEST(TaskManager, IdsCountFromOneAcrossPriorities)
{
    RunRecord record;
    TaskManager manager;
    Ptr<ProbeObject> probe = new ProbeObject("probe", &record);
    // The worker is not started here, so ids are given at queueing. Priorities 0, 3, 1, 0 get 1,
    // 2, 3, 4, which shows one counter for all priorities.
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, 0), 1u);
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, 3), 2u);
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, 1), 3u);
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, 0), 4u);
}

TEST(TaskManager, HigherPriorityFirstThenQueueingOrder)
{
    // Queued before the worker starts, so the worker sees the whole set at once.
    RunRecord record;
    TaskManager manager;
    manager.AddTask(&RunProbe, new ProbeObject("first low", &record), 0);
    manager.AddTask(&RunProbe, new ProbeObject("second low", &record), 0);
    manager.AddTask(&RunProbe, new ProbeObject("middle", &record), 1);
    manager.AddTask(&RunProbe, new ProbeObject("high", &record), 2);
    manager.AddTask(&RunProbe, new ProbeObject("third low", &record), 0);
    ASSERT_TRUE(manager.Start());
    manager.WaitUntilIdle();
    EXPECT_EQ(record.Names(), (std::vector<std::string>{"high", "middle", "first low", "second low", "third low"}));
}

TEST(TaskManager, LaterHighPriorityTaskOvertakesWaitingLowOne)
{
    RunRecord record;
    TaskManager manager;
    Ptr<ProbeObject> gate = new ProbeObject("gate", &record, true);
    manager.AddTask(&RunProbe, gate, 0);
    ASSERT_TRUE(manager.Start());
    // Without this wait the worker might not have taken the gate yet, and "high" with priority 2
    // would run before it.
    gate->WaitUntilStarted();
    // While the worker is held inside the first task, queue a low and then a high one.
    manager.AddTask(&RunProbe, new ProbeObject("low", &record), 0);
    manager.AddTask(&RunProbe, new ProbeObject("high", &record), 2);
    gate->Open();
    manager.WaitUntilIdle();
    EXPECT_EQ(record.Names(), (std::vector<std::string>{"gate", "high", "low"}));
}

TEST(TaskManager, RunningTaskKeepsTheManagerBusyUntilRemoved)
{
    RunRecord record;
    TaskManager manager;
    EXPECT_TRUE(manager.IsIdle());
    Ptr<ProbeObject> gate = new ProbeObject("gate", &record, true);
    manager.AddTask(&RunProbe, gate, 0);
    EXPECT_FALSE(manager.IsIdle());
    ASSERT_TRUE(manager.Start());
    gate->WaitUntilStarted();
    // The task counts as pending while its function runs, not just while it waits in the queue.
    EXPECT_FALSE(manager.IsIdle());
    gate->Open();
    manager.WaitUntilIdle();
    EXPECT_TRUE(manager.IsIdle());
    // The task's reference is gone once it was removed.
    EXPECT_EQ(gate->GetReferenceCount(), 1);
}

TEST(TaskManager, FailedTaskIsLoggedAndNotRetried)
{
    LogCapture log;
    RunRecord record;
    TaskManager manager;
    manager.AddTask(&FailProbe, new ProbeObject("broken", &record), 0);
    // A second task after the failing one shows that the worker carries on.
    manager.AddTask(&RunProbe, new ProbeObject("after", &record), 0);
    ASSERT_TRUE(manager.Start());
    manager.WaitUntilIdle();
    EXPECT_EQ(record.Names(), (std::vector<std::string>{"broken", "after"}));
    EXPECT_EQ(log.Count("Task failed, object name 'broken'"), 1);
    EXPECT_FALSE(log.Contains("object name 'after'"));
}

TEST(TaskManager, DeletingReleasesQueuedObjectsWithoutRunningThem)
{
    RunRecord record;
    Ptr<ProbeObject> first = new ProbeObject("first", &record);
    Ptr<ProbeObject> second = new ProbeObject("second", &record);
    {
        TaskManager manager;
        manager.AddTask(&RunProbe, first, 0);
        manager.AddTask(&RunProbe, second, 4);
        // One reference is the test's own Ptr, the other belongs to the queued task. Only the
        // second goes away with the manager.
        EXPECT_EQ(first->GetReferenceCount(), 2);
        EXPECT_EQ(second->GetReferenceCount(), 2);
    }
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_TRUE(record.Names().empty());
}

TEST(TaskManager, TaskHoldsTheOnlyReferenceUntilItHasRun)
{
    RunRecord record;
    // Compared as a difference, because other objects may be alive when this test begins.
    const int32_t before = Object::GetLiveObjectCount();
    {
        TaskManager manager;
        manager.AddTask(&RunProbe, new ProbeObject("owned by the task", &record), 0);
        EXPECT_EQ(Object::GetLiveObjectCount(), before + 1);
        ASSERT_TRUE(manager.Start());
        manager.WaitUntilIdle();
        // Checked while the manager still exists, so it is the finished task that released the
        // object, not the manager's destructor.
        EXPECT_EQ(Object::GetLiveObjectCount(), before);
    }
    EXPECT_EQ(record.Names(), (std::vector<std::string>{"owned by the task"}));
}

TEST(TaskManager, StopsTheWorkerOnDestruction)
{
    TaskManager* manager = new TaskManager;
    EXPECT_TRUE(manager->IsWorkerFinished());
    ASSERT_TRUE(manager->Start());
    // A second start is refused while the first worker exists.
    EXPECT_FALSE(manager->Start());
    // Deleting right after the start must wait for the worker, begun or not.
    delete manager;
}

TEST(TaskManager, RefusesTasksWithoutFunctionOrWithNegativePriority)
{
    LogCapture log;
    RunRecord record;
    TaskManager manager;
    Ptr<ProbeObject> probe = new ProbeObject("probe", &record);
    EXPECT_EQ(manager.AddTask(nullptr, probe, 0), 0u);
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, -1), 0u);
    // A refused task leaves no trace: nothing is queued, no reference is kept and no id is used
    // up.
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(probe->GetReferenceCount(), 1);
    EXPECT_TRUE(log.Contains("TaskManager::AddTask: function is null"));
    EXPECT_TRUE(log.Contains("TaskManager::AddTask: negative priority -1"));
    // The next accepted task still gets id 1.
    EXPECT_EQ(manager.AddTask(&RunProbe, probe, 0), 1u);
}

TEST(TaskManager, TheWorkerPausesTenMillisecondsAfterEveryStepWithOrWithoutATask)
{
    RunRecord record;
    {
        TaskManager manager;
        // The recorder notes each pause in the same record as the tasks' runs
        // and sleeps briefly itself, so an idle worker does not spin.
        manager.SetStepPause([&record](int32_t milliseconds) {
            record.Add("pause " + std::to_string(milliseconds));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        manager.AddTask(&RunProbe, new ProbeObject("a", &record), 0);
        manager.AddTask(&RunProbe, new ProbeObject("b", &record), 0);
        ASSERT_TRUE(manager.Start());
        manager.WaitUntilIdle();
        // Two steps that found no task.
        record.WaitForSize(6);
        // The six entries awaited above are a, pause, b, pause and two idle pauses, so "late"
        // reaches a worker that has already gone through empty steps.
        manager.AddTask(&RunProbe, new ProbeObject("late", &record), 0);
        manager.WaitUntilIdle();
        // The target is computed once, at the call. At least seven entries exist by now, the first
        // six and "late", so waiting for two more gives the minimum of nine asserted below.
        record.WaitForSize(record.Size() + 2);
    }
    // Read after the manager's destruction has stopped the worker, so the record no longer
    // changes.
    const std::vector<std::string> names = record.Names();
    ASSERT_GE(names.size(), 9u);
    const std::vector<std::string> start(names.begin(), names.begin() + 6);
    EXPECT_EQ(start, (std::vector<std::string>{"a", "pause 10", "b", "pause 10", "pause 10", "pause 10"}));
    int32_t tasks = 0;
    // How many idle pauses come before "late" depends on timing, so beyond the first six entries
    // only the pairing of task and pause is checked, not exact positions.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "pause 10")
            continue;
        ++tasks;
        // Every task is followed by the pause before anything else runs.
        ASSERT_LT(i + 1, names.size()) << names[i];
        EXPECT_EQ(names[i + 1], "pause 10") << "after " << names[i];
    }
    EXPECT_EQ(tasks, 3);
}

} // namespace TaskManagerTestLocal
