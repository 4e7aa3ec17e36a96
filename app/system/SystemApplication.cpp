/*
 * Walks from the process-wide system to its application and on to that application's properties or
 * configuration, testing for null at each step, so a call made while no system or application
 * exists gets null, an empty string or false.
 */
#include "app/system/SystemApplication.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/system/System.h"

namespace Ro3 {

Application* GetSystemApplication()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetApplication() : nullptr;
}

String GetSystemApplicationProperty(const String& name)
{
    Application* application = GetSystemApplication();
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    return properties != nullptr ? properties->GetString(name) : String();
}

bool GetSystemConfigElement(TiXmlElement*& element, TiXmlElement* (AppConfig::*pick)())
{
    element = nullptr;
    Application* application = GetSystemApplication();
    if (application == nullptr)
        return false;
    AppConfig* config = application->GetAppConfig();
    element = config != nullptr ? (config->*pick)() : nullptr;
    // True says only that an application exists; element can still be null here, so a caller has
    // to test both.
    return true;
}

} // namespace Ro3
