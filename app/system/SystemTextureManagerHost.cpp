/*
 * Creates the image loaders behind static and dynamic textures and later answers questions about
 * them. Loaders travel as plain objects, so the methods that poll one or fetch its image first
 * find out which of the two kinds it is. The system is looked up at each creation, and a loader is
 * still requested, with null services, when there is none.
 */
#include "app/system/SystemTextureManagerHost.h"

#include "app/config/AppConfig.h"
#include "app/images/CreateImageLoader.h"
#include "app/images/DynamicImageLoader.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"

#include <chrono>
#include <thread>

namespace Ro3 {

Ptr<Object> SystemTextureManagerHost::CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit,
                                                         int32_t maxSize, bool compression, bool queued)
{
    System* system = GetSystem();
    FileIO* fileAccess = system != nullptr ? system->GetFileAccess() : nullptr;
    // Only a queued request gets the task manager; an unqueued one passes null even when the
    // system has one.
    TaskManager* taskManager = queued && system != nullptr ? system->GetTaskManager() : nullptr;
    // Textures want every mip level the picture allows.
    return CreateImageLoader(fileAccess, definition, mipmapsToOmit, maxSize, compression, taskManager, true);
}

Ptr<Object> SystemTextureManagerHost::CreateDynamicLoader(DynamicImageDefinition* definition)
{
    System* system = GetSystem();
    return CreateDynamicImageLoader(definition, system != nullptr ? system->GetTaskManager() : nullptr);
}

bool SystemTextureManagerHost::IsLoaderFinished(Object* loader)
{
    if (loader == nullptr)
        return false;
    // static_cast checks nothing at run time, so the type test must come first. A null loader or
    // one of neither kind answers false however often it is asked, so a caller polling it would
    // not see it finish.
    if (loader->IsDerived(ImageLoader::TYPE))
        return static_cast<ImageLoader*>(loader)->IsLoaded();
    if (loader->IsDerived(DynamicImageLoader::TYPE))
        return static_cast<DynamicImageLoader*>(loader)->IsFinished();
    return false;
}

Ptr<Image> SystemTextureManagerHost::GetLoaderImage(Object* loader)
{
    if (loader == nullptr)
        return nullptr;
    if (loader->IsDerived(ImageLoader::TYPE))
        return static_cast<ImageLoader*>(loader)->GetImage();
    if (loader->IsDerived(DynamicImageLoader::TYPE))
        return static_cast<DynamicImageLoader*>(loader)->GetImage();
    return nullptr;
}

void SystemTextureManagerHost::Wait(int32_t milliseconds)
{
    // Blocks the calling thread alone, for at least the given time.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool SystemTextureManagerHost::GetTextureReplacements(TiXmlElement*& element)
{
    return GetSystemConfigElement(element, &AppConfig::GetTextureReplacementsElement);
}

String SystemTextureManagerHost::GetProperty(const String& name) { return GetSystemApplicationProperty(name); }

SystemTextureManagerHost& SystemTextureManagerHost::Get()
{
    // Built on the first call, with concurrent first calls made safe by the language, and kept
    // until the process exits, so managers can hold its address.
    static SystemTextureManagerHost host;
    return host;
}

} // namespace Ro3
