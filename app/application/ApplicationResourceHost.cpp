/*
 * Answers each request by asking the application or the platform system afresh, keeping no pointer
 * of its own, so a system or renderer that comes later is seen at the next call. Without a system,
 * the file access and task manager are null.
 */
#include "app/application/ApplicationResourceHost.h"

#include "app/application/Application.h"
#include "app/application/SoundRendererAccess.h"
#include "app/system/System.h"

namespace Ro3 {

ResourceManager* ApplicationResourceHost::GetResourceManager() { return mApplication.GetResourceManager(); }

FileIO* ApplicationResourceHost::GetFileAccess()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetFileAccess() : nullptr;
}

TaskManager* ApplicationResourceHost::GetTaskManager()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetTaskManager() : nullptr;
}

bool ApplicationResourceHost::IsSampleLoaded(int32_t sampleId)
{
    SoundRendererAccess* soundRenderer = mApplication.GetSoundRenderer();
    return soundRenderer != nullptr && soundRenderer->IsSampleLoaded(sampleId);
}

} // namespace Ro3
