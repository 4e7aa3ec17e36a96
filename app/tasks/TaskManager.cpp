/*
 * Queues functions with the objects they work on and runs them one at a time on a single worker
 * thread. AddTask files a task under its priority; the worker loop looks up the next task, runs it
 * without holding the lock and only then removes it, so IsIdle counts a running task as work.
 * mLock guards the lists and the id counter, while the stop and finished flags are atomic. Queued
 * tasks run only after Start has succeeded.
 */
#include "app/tasks/TaskManager.h"

#include "core/system/Log.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace Ro3 {

TaskManager::TaskManager()
    : mLock(CreateLock())
    , mNextId(1)
    , mStopRequest(false)
    , mWorkerFinished(true)
    , mStepPause([](int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); })
{
    if (mLock == nullptr)
        LogError("TaskManager::TaskManager: could not create the lock");
}

TaskManager::~TaskManager()
{
    mStopRequest = true;
    // Joining also covers a worker that was started but has not begun yet.
    if (mWorker.joinable())
        mWorker.join();
    // The worker has been joined, so the lists can be cleared without the lock.
    DestroyLock(mLock);
    mLock = nullptr;
    mLists.clear();
}

bool TaskManager::Start()
{
    if (mLock == nullptr) {
        LogError("TaskManager::Start: no lock");
        return false;
    }
    // A thread stays joinable after its function has returned, and only the destructor joins it,
    // so one manager starts its worker once.
    if (mWorker.joinable()) {
        LogError("TaskManager::Start: the worker already runs");
        return false;
    }
    try {
        mWorker = std::thread(&TaskManager::Run, this);
    } catch (const std::system_error& error) {
        LogError("TaskManager::Start: could not create the thread: %s", error.what());
        return false;
    }
    return true;
}

uint32_t TaskManager::AddTask(TaskFunction function, Object* object, int32_t priority)
{
    if (function == nullptr) {
        LogError("TaskManager::AddTask: function is null");
        return 0;
    }
    if (priority < 0) {
        LogError("TaskManager::AddTask: negative priority %d", priority);
        return 0;
    }
    Task task;
    task.function = function;
    task.object = object;

    EnterLock(mLock);
    task.id = mNextId++;
    // Read now, because the task is moved into its list below and the worker may remove it as soon
    // as the lock is left.
    const uint32_t id = task.id;
    // Priority 3 on an empty manager creates lists 0 to 3.
    if (static_cast<size_t>(priority) >= mLists.size())
        mLists.resize(static_cast<size_t>(priority) + 1);
    mLists[static_cast<size_t>(priority)].push_back(std::move(task));
    LeaveLock(mLock);
    return id;
}

bool TaskManager::IsIdle()
{
    EnterLock(mLock);
    bool idle = true;
    for (const std::vector<Task>& list : mLists) {
        if (!list.empty()) {
            idle = false;
            break;
        }
    }
    LeaveLock(mLock);
    return idle;
}

void TaskManager::WaitUntilIdle()
{
    while (!IsIdle())
        std::this_thread::yield();
}

void TaskManager::Run()
{
    mWorkerFinished = false;
    while (!mStopRequest) {
        TaskFunction function = nullptr;
        Object* object = nullptr;
        uint32_t id = 0;
        if (GetNextTask(function, object, id)) {
            if (!function(object))
                LogError("Task failed, object name '%s'", object != nullptr ? object->GetName().GetText() : "");
            RemoveTask(id);
        }
        // Whether or not a task ran, so that background work never starves the main thread.
        mStepPause(kStepPauseMilliseconds);
    }
    mWorkerFinished = true;
}

bool TaskManager::GetNextTask(TaskFunction& function, Object*& object, uint32_t& id)
{
    EnterLock(mLock);
    bool found = false;
    // Counts down with an unsigned index: the test compares before it decrements, so with 3 lists
    // the body sees 2, 1, 0 and then stops.
    for (size_t priority = mLists.size(); priority-- > 0;) {
        const std::vector<Task>& list = mLists[priority];
        if (list.empty())
            continue;
        const Task& task = list.front();
        function = task.function;
        object = task.object.Get();
        id = task.id;
        found = true;
        break;
    }
    LeaveLock(mLock);
    return found;
}

void TaskManager::RemoveTask(uint32_t id)
{
    EnterLock(mLock);
    // Searches by id instead of taking the front of the highest list, since AddTask may have
    // queued a more urgent task while this one ran.
    for (std::vector<Task>& list : mLists) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].id != id)
                continue;
            // Released inside the lock, so that once the manager is idle no task
            // holds a reference any more.
            list[i].object = nullptr;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            LeaveLock(mLock);
            return;
        }
    }
    LeaveLock(mLock);
}

} // namespace Ro3
