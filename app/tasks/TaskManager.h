#pragma once
// Runs loading work in the background on one worker thread, so that the main
// thread can go on drawing a loading screen. Tasks wait in priority lists: the
// worker takes the oldest task of the highest-numbered non-empty list, runs it
// without the lock, removes it, and sleeps 10 ms after every step so that
// background work never starves the main thread.
#include "app/tasks/Task.h"
#include "core/system/Lock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace Ro3 {

class TaskManager {
public:
    TaskManager();
    // Asks the worker to stop, waits for it to finish its current task, then
    // releases the objects of the tasks that never ran.
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Starts the worker thread; false when it could not be started (or already runs).
    bool Start();
    // Queues the task from any thread; returns its id (1, 2, 3 ... across all
    // priorities), or 0 when the task is refused (no function, negative priority).
    uint32_t AddTask(TaskFunction function, Object* object, int32_t priority);
    // True when every list is empty; a running task still counts, since it
    // leaves its list only after it has run.
    bool IsIdle();
    // Yields until IsIdle.
    void WaitUntilIdle();
    bool IsWorkerFinished() const { return mWorkerFinished.load(); }

    // The pause after each step of the worker, in milliseconds.
    static constexpr int32_t kStepPauseMilliseconds = 10;
    // What the worker calls for that pause, with kStepPauseMilliseconds; it
    // sleeps the calling thread unless replaced (before Start, by a test that
    // records the worker's steps).
    using StepPause = std::function<void(int32_t milliseconds)>;
    void SetStepPause(StepPause pause) { mStepPause = std::move(pause); }

private:
    // The worker thread's loop.
    void Run();
    // The oldest task of the highest-numbered non-empty list, copied without its
    // reference: the list keeps the object alive until RemoveTask.
    bool GetNextTask(TaskFunction& function, Object*& object, uint32_t& id);
    // Erases the task with the id from its list, keeping the others' order.
    void RemoveTask(uint32_t id);

    // List i holds the tasks of priority i in queueing order. Growing a list
    // moves its tasks without touching the objects' reference counts.
    std::vector<std::vector<Task>> mLists;
    LockHandle mLock;
    uint32_t mNextId;
    // Polled by the main thread and the worker alike.
    std::atomic<bool> mStopRequest;
    std::atomic<bool> mWorkerFinished;
    StepPause mStepPause;
    std::thread mWorker;
};

} // namespace Ro3
