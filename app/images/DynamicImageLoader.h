#pragma once
// Asks a dynamic image definition for its image, on the task manager's worker
// thread when the definition allows it, else at once. The texture manager
// polls the loader each frame; the image is stored before the loader reads as
// finished, so a finished loader never changes again.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/images/DynamicImageDefinition.h"
#include "render/images/Image.h"

#include <atomic>

namespace Ro3 {

class TaskManager;

class DynamicImageLoader : public Object {
    RO3_DECLARE_RTTI
public:
    explicit DynamicImageLoader(DynamicImageDefinition* definition);
    ~DynamicImageLoader() override;

    // Produces the image once; later calls do nothing. A loader without a
    // definition finishes without an image.
    void Load();

    bool IsFinished() const { return mFinished.load(std::memory_order_acquire); }
    // The image once finished, else null.
    Ptr<Image> GetImage() const;
    // Finished without an image.
    bool IsFailed() const;
    DynamicImageDefinition* GetDefinition() const { return mDefinition.Get(); }

    // The task function that runs Load on the worker thread.
    static bool RunTask(Object* loader);

private:
    Ptr<DynamicImageDefinition> mDefinition;
    Ptr<Image> mImage;
    std::atomic<bool> mFinished;
};

// Makes the loader of the definition and starts it: queued with priority 0 on
// the task manager when the definition loads in the background and a task
// manager is given, else loaded before the call returns.
Ptr<DynamicImageLoader> CreateDynamicImageLoader(DynamicImageDefinition* definition, TaskManager* taskManager);

} // namespace Ro3
