#pragma once
// The running application's side of what resources need: its resource
// manager, and the platform system's file access, task manager and sound
// renderer. Installed by the application when it makes its resource manager.
#include "app/resources/ResourceHost.h"

namespace Ro3 {

class Application;

class ApplicationResourceHost : public ResourceHost {
public:
    explicit ApplicationResourceHost(Application& application) : mApplication(application) {}

    ResourceManager* GetResourceManager() override;
    FileIO* GetFileAccess() override;
    TaskManager* GetTaskManager() override;
    // False without a sound renderer: nothing can have loaded.
    bool IsSampleLoaded(int32_t sampleId) override;

private:
    Application& mApplication;
};

} // namespace Ro3
