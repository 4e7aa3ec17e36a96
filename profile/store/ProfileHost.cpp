/*
 * Connects the profile store to the running application by looking up the system, application or
 * GUI anew on each call, so a part that is absent gives null or a neutral value. Casts find out
 * whether the application's objects offer the interface the store needs. The one thing kept
 * between calls is the adapter around the media sound renderer, which the host owns.
 */
#include "profile/store/ProfileHost.h"

#include "app/application/AchievementManagerAccess.h"
#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/config/XmlDocumentLoader.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/system/GuiSystem.h"
#include "profile/achievements/AchievementManager.h"
#include "media/sound/SoundRenderer.h"

#include <tinyxml.h>

namespace Ro3 {

// Passes the volume on to a renderer it does not own; the pointer is open so that GetSoundRenderer
// can compare it.
class ApplicationProfileHost::MediaSoundVolume : public ProfileSoundRenderer {
public:
    explicit MediaSoundVolume(SoundRenderer* renderer) : mRenderer(renderer) {}
    void SetGlobalVolume(float volume) override { mRenderer->SetGlobalVolume(volume); }
    SoundRenderer* mRenderer;
};

// Hosts without a GUI or achievements can leave this and the next method as they are.
bool ProfileHost::FindColor(const String& /*name*/, ColorRGBA& /*colour*/) { return false; }

AchievementManager* ProfileHost::GetAchievements() { return nullptr; }

ApplicationProfileHost::ApplicationProfileHost() : mMediaSound(nullptr) {}

ApplicationProfileHost::~ApplicationProfileHost() { delete mMediaSound; }

TiXmlDocument* ApplicationProfileHost::LoadTemplate(const String& fileName)
{
    System* system = GetSystem();
    Application* application = GetSystemApplication();
    return LoadXmlDocument(fileName, system != nullptr ? system->GetFileAccess() : nullptr, application);
}

ProfileAdManager* ApplicationProfileHost::GetAdManager()
{
    Application* application = GetSystemApplication();
    // The cast gives null both for a missing manager and for one that does not implement
    // ProfileAdManager.
    return application != nullptr ? dynamic_cast<ProfileAdManager*>(application->GetAdManager()) : nullptr;
}

ProfileSoundRenderer* ApplicationProfileHost::GetSoundRenderer()
{
    System* system = GetSystem();
    SoundRendererAccess* renderer = system != nullptr ? system->GetSoundRenderer() : nullptr;
    if (renderer == nullptr)
        return nullptr;
    // A renderer that implements the interface itself is handed out directly and needs no adapter.
    if (ProfileSoundRenderer* own = dynamic_cast<ProfileSoundRenderer*>(renderer))
        return own;
    SoundRenderer* media = dynamic_cast<SoundRenderer*>(renderer);
    if (media == nullptr)
        return nullptr;
    // The adapter is reused while the renderer stays the same. When another renderer appears the
    // old adapter is deleted, so callers should ask again rather than keep the pointer.
    if (mMediaSound == nullptr || mMediaSound->mRenderer != media) {
        delete mMediaSound;
        mMediaSound = new MediaSoundVolume(media);
    }
    return mMediaSound;
}

int32_t ApplicationProfileHost::GetDefaultPlayerCountry()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // The -1 stands when there is no application or no configuration.
    int32_t country = -1;
    if (config != nullptr)
        config->GetPlayerCountry(country);
    return country;
}

double ApplicationProfileHost::GetTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

bool ApplicationProfileHost::FindColor(const String& name, ColorRGBA& colour)
{
    GuiSystem* gui = GetGuiSystem();
    if (gui == nullptr)
        return false;
    bool found = false;
    ColorRGBA value;
    gui->GetColor(value, name, &found);
    // The caller's colour is written only on success, so a default placed there beforehand
    // survives a miss.
    if (found)
        colour = value;
    return found;
}

AchievementManager* ApplicationProfileHost::GetAchievements()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<AchievementManager*>(application->GetAchievementManager())
                                  : nullptr;
}

} // namespace Ro3
