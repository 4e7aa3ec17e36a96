#pragma once
// Reads a video file into a video resource, on the task manager's worker
// when there is one. The finished flag is set (with release order) only after
// the resource is stored, so the main thread that reads it finished (with
// acquire order) also sees the resource, and a finished loader never changes.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "media/video/DShowVideoResource.h"

#include <atomic>

namespace Ro3 {

class FileIO;
class TaskManager;

class VideoLoader : public Object {
    RO3_DECLARE_RTTI
public:
    VideoLoader(FileIO* fileAccess, const String& fileName);
    ~VideoLoader() override;

    // Queues Load on the task manager (priority 0), or runs it at once without one.
    static Ptr<VideoLoader> Create(FileIO* fileAccess, const String& fileName, TaskManager* taskManager);

    void Load();
    bool IsFinished() const { return mFinished.load(std::memory_order_acquire); }
    bool IsFailed() const { return IsFinished() && !mResource; }
    // The resource once finished; null before and when it failed.
    Ptr<DShowVideoResource> GetResource() const;
    const String& GetFileName() const { return mFileName; }

private:
    String mFileName;
    std::atomic<bool> mFinished;
    Ptr<FileIO> mFileAccess;
    Ptr<DShowVideoResource> mResource;
};

} // namespace Ro3
