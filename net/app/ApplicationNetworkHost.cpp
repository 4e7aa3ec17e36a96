/*
 * Translates between the network layer's interfaces and the application's. The methods fetch the
 * system or application, step through to the object they need and cast it where the two layers use
 * different types. A missing link in that chain can show up as null, zero, false or an empty text,
 * or as a call that does nothing, so callers have to expect such answers. The class adds no
 * fields, so the shared instance carries nothing from one call to the next.
 */
#include "net/app/ApplicationNetworkHost.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ProfileConfigAccess.h"
#include "app/config/SystemConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/HardwareInfo.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "net/app/ApplicationSession.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkAdManager.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/Session.h"

namespace Ro3 {

bool ApplicationNetworkHost::HandleEvent(Event* event)
{
    Application* application = GetSystemApplication();
    if (event == nullptr || application == nullptr)
        return false;
    // Sessions are asked in index order and the first to take the event ends the search, so later
    // sessions and the application do not see it.
    for (int32_t i = 0; i < application->GetSessionCount(); ++i) {
        Session* session = GetSession(i);
        // An entry that holds no session comes back as null and is skipped.
        if (session != nullptr && session->OnNetworkEvent(event))
            return true;
    }
    return application->HandleEvent(event);
}

// Null can mean no system, no protocol object or an object that is not a Protocol; the caller
// cannot tell these apart.
Protocol* ApplicationNetworkHost::GetProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

Network* ApplicationNetworkHost::GetNetwork()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Network*>(system->GetNetwork()) : nullptr;
}

// The session still belongs to its ApplicationSession, so the caller must not delete it or keep
// the pointer beyond that holder's life.
Session* ApplicationNetworkHost::GetSession(int32_t index)
{
    Application* application = GetSystemApplication();
    auto* held = application != nullptr ? dynamic_cast<ApplicationSession*>(application->GetSession(index)) : nullptr;
    return held != nullptr ? held->GetSession() : nullptr;
}

String ApplicationNetworkHost::GetOption(const String& name)
{
    System* system = GetSystem();
    if (system == nullptr)
        return String();
    // Answered before the other sources, so a property or option of this name is not looked at.
    if (name == "installationid")
        return system->GetInstallationId();
    Application* application = system->GetApplication();
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    if (properties != nullptr) {
        String value = properties->GetString(name);
        // An empty property counts as unset and lets the command line answer: if the property
        // "language" is empty and the option "language" is "de", the result is "de".
        if (!value.IsEmpty())
            return value;
    }
    String value;
    if (CommandLineOptions* options = system->GetOptions())
        options->GetString(name.GetText(), value);
    return value;
}

String ApplicationNetworkHost::GetHardwareText()
{
    System* system = GetSystem();
    HardwareInfo* hardware = system != nullptr ? system->GetHardwareInfo() : nullptr;
    return hardware != nullptr ? hardware->GetPackedDescription() : String();
}

String ApplicationNetworkHost::GetConfigurationText()
{
    Application* application = GetSystemApplication();
    SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
    return config != nullptr ? config->GetOptionList('&') : String();
}

String ApplicationNetworkHost::GetVersionHashText()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetVersionHashName() : String();
}

void ApplicationNetworkHost::ClearVersionHashText()
{
    if (Application* application = GetSystemApplication())
        application->ClearVersionHash();
}

// Without an application it returns 0 and leaves the batch untouched. Otherwise the application's
// own result is passed on, for the profile that is active at this moment.
int32_t ApplicationNetworkHost::SendStatistics(CommandBatch& batch, bool forced)
{
    Application* application = GetSystemApplication();
    if (application == nullptr)
        return 0;
    return application->SendStatistics(&batch, application->GetActiveProfile(), forced);
}

void ApplicationNetworkHost::ResetStatisticsTime()
{
    if (Application* application = GetSystemApplication())
        application->ResetStatisticsTime();
}

NetworkProfile* ApplicationNetworkHost::GetProfile()
{
    // The game's profile implements both the application's and the network's view.
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<NetworkProfile*>(application->GetActiveProfile()) : nullptr;
}

// As in GetProfile, the cast crosses from the application's view of the object to the network's,
// and gives null when the object does not offer the latter.
NetworkAdManager* ApplicationNetworkHost::GetAdManager()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<NetworkAdManager*>(application->GetAdManager()) : nullptr;
}

void ApplicationNetworkHost::SetAdStatisticsData(const String& text)
{
    Application* application = GetSystemApplication();
    ProfileConfigAccess* config = application != nullptr ? application->GetProfileConfig() : nullptr;
    // Without a profile configuration the text is dropped, and the caller is not told.
    if (config != nullptr)
        config->SetAdStatistics(text);
}

ApplicationNetworkHost& GetApplicationNetworkHost()
{
    // Built on the first call and kept until the program ends, so the network layer can store its
    // address.
    static ApplicationNetworkHost host;
    return host;
}

} // namespace Ro3
