/*
 * Answers the track resource's questions from the running program. Each lookup starts anew at the
 * global system, application or resource host and follows the pointers from there, so nothing is
 * cached and a missing link gives a fallback value or no action instead of a crash. Callers reach
 * the host through Get, which prefers the installed one, so Install has to run before the calls it
 * is meant to redirect.
 */
#include "race/resources/TrackResourceHost.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "profile/config/GameAppConfig.h"
#include "race/resources/SkierResource.h"
#include "render/Renderer.h"
#include "scene/Spatial.h"

namespace Ro3 {

namespace {

// Keeps no data of its own, so the single instance below can serve every caller.
class ApplicationTrackHost : public TrackResourceHost {
public:
    GameAppConfig* GetConfig() override
    {
        Application* application = GetSystemApplication();
        // The cast also gives null when the application's configuration is of another type, so
        // callers have one null case to handle for both.
        return application != nullptr ? dynamic_cast<GameAppConfig*>(application->GetAppConfig()) : nullptr;
    }
    String GetEdition() override
    {
        Application* application = GetSystemApplication();
        PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
        return properties != nullptr ? properties->GetString("edition") : String();
    }
    int32_t GetScenery() override
    {
        Application* application = GetSystemApplication();
        SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
        // -1 keeps "no configuration" apart from the selectable value 0, which switches the lens
        // flare off.
        return config != nullptr ? config->GetSelectedOptionInt("scenery") : -1;
    }
    FileIO* GetFileAccess() override
    {
        System* system = GetSystem();
        return system != nullptr ? system->GetFileAccess() : nullptr;
    }
    String GetSceneFileName(const String& trackName) override
    {
        // Filled in by the application through the out parameter; without an application it stays
        // empty and is returned that way.
        String fileName;
        Application* application = GetSystemApplication();
        if (application != nullptr)
            application->BuildSceneFileName(fileName, trackName, "scene", false);
        return fileName;
    }
    Renderer* GetRenderer() override
    {
        Application* application = GetSystemApplication();
        return application != nullptr ? application->GetRenderer() : nullptr;
    }
    bool AreEffectsEnabled() override
    {
        Renderer* renderer = GetRenderer();
        return renderer != nullptr && renderer->GetShadersEnabled();
    }
    float GetScreenRatio() override
    {
        System* system = GetSystem();
        return system != nullptr ? system->GetScreenRatio() : 4.0f / 3.0f;
    }
    void BindToRenderer(Spatial* spatial) override
    {
        Renderer* renderer = GetRenderer();
        if (spatial != nullptr && renderer != nullptr)
            spatial->Bind(renderer, nullptr);
    }
    // A track scene's meshes follow their nodes (mode 1); it counts from the
    // moment it is added. A null scene would stand for every scene.
    void AddAdScene(Node* scene) override
    {
        AdManagerAccess* ads = GetAdManager();
        if (scene == nullptr || ads == nullptr)
            return;
        ads->AddScene(scene, 1);
        ads->SetSceneActive(scene, true);
    }
    void RemoveAdScene(Node* scene) override
    {
        AdManagerAccess* ads = GetAdManager();
        if (scene != nullptr && ads != nullptr)
            ads->RemoveScene(scene);
    }
    static AdManagerAccess* GetAdManager()
    {
        Application* application = GetSystemApplication();
        return application != nullptr ? application->GetAdManager() : nullptr;
    }
    void ReleaseCachedFiles() override
    {
        FileIO* fileAccess = GetFileAccess();
        if (fileAccess != nullptr)
            fileAccess->CloseArchives();
    }
};

ApplicationTrackHost gApplicationHost;
// Null means that no replacement is installed and gApplicationHost answers.
TrackResourceHost* gInstalledTrackHost = nullptr;

} // namespace

// Has a body here, unlike the other queries, so an installed host inherits this lookup unless it
// overrides it.
SkierResource* TrackResourceHost::GetSkierResource()
{
    ResourceHost* host = GetResourceHost();
    ResourceManager* manager = host != nullptr ? host->GetResourceManager() : nullptr;
    // A resource registered under that type but of another class comes back as null, the same as
    // no resource.
    return manager != nullptr ? dynamic_cast<SkierResource*>(manager->GetResource(SkierResource::TYPE, false))
                              : nullptr;
}

TrackResourceHost& TrackResourceHost::Get()
{
    // The choice is made on each call, so a reference kept from before an Install still leads to
    // the earlier host.
    return gInstalledTrackHost != nullptr ? *gInstalledTrackHost : static_cast<TrackResourceHost&>(gApplicationHost);
}

// Only the pointer is stored: the host must outlive its installation, and its owner passes null
// here before destroying it.
void TrackResourceHost::Install(TrackResourceHost* host) { gInstalledTrackHost = host; }

} // namespace Ro3
