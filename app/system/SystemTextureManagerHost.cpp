#include "app/system/SystemTextureManagerHost.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/images/CreateImageLoader.h"
#include "app/images/DynamicImageLoader.h"
#include "app/system/System.h"

#include <chrono>
#include <thread>

namespace Ro3 {

Ptr<Object> SystemTextureManagerHost::CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit,
                                                         int32_t maxSize, bool compression, bool queued)
{
    System* system = GetSystem();
    FileIO* fileAccess = system != nullptr ? system->GetFileAccess() : nullptr;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool SystemTextureManagerHost::GetTextureReplacements(TiXmlElement*& element)
{
    element = nullptr;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (application == nullptr)
        return false;
    AppConfig* config = application->GetAppConfig();
    element = config != nullptr ? config->GetTextureReplacementsElement() : nullptr;
    return true;
}

String SystemTextureManagerHost::GetProperty(const String& name)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    return properties != nullptr ? properties->GetString(name) : String();
}

SystemTextureManagerHost& SystemTextureManagerHost::Get()
{
    static SystemTextureManagerHost host;
    return host;
}

} // namespace Ro3
