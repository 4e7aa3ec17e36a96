#pragma once
// What resources need of the running application and platform system: the
// manager they register with, the file access and task manager their loads
// use, and the sound renderer's answer on samples. The application installs
// the one host at start-up and removes it before it goes; without a host
// resources register nowhere and their loads find no files.
#include <cstdint>

namespace Ro3 {

class FileIO;
class ResourceManager;
class TaskManager;

class ResourceHost {
public:
    virtual ~ResourceHost() = default;
    virtual ResourceManager* GetResourceManager() = 0;
    virtual FileIO* GetFileAccess() = 0;
    // Null: loads run at once on the calling thread.
    virtual TaskManager* GetTaskManager() = 0;
    // Whether the sample has finished loading; false for an unknown id.
    virtual bool IsSampleLoaded(int32_t sampleId) = 0;
};

// Not owned; null removes it.
void SetResourceHost(ResourceHost* host);
ResourceHost* GetResourceHost();

} // namespace Ro3
