#include "profile/settings/SettingsEnvironment.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"

#include <ctime>

namespace Ro3 {

namespace {
class ApplicationEnvironment : public SettingsEnvironment {
public:
    GameAppConfig* GetConfig() override
    {
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        return application != nullptr ? dynamic_cast<GameAppConfig*>(application->GetAppConfig()) : nullptr;
    }
    // A run that must show the same skier every time (a test's, a
    // screenshot's) gives "-lookseed N": a new look is drawn as at second N.
    int64_t GetCalendarSeconds() override
    {
        System* system = GetSystem();
        CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr;
        int32_t seed = 0;
        if (options != nullptr && options->GetInt("lookseed", seed) > 0)
            return seed;
        return static_cast<int64_t>(std::time(nullptr));
    }
};

ApplicationEnvironment gApplicationEnvironment;
SettingsEnvironment* gInstalled = nullptr;
} // namespace

AvatarCounts SettingsEnvironment::GetAvatarCounts()
{
    AvatarCounts counts;
    GameAppConfig* config = GetConfig();
    if (config == nullptr)
        return counts;
    int32_t helmets = 1;
    int32_t dresses = 1;
    int32_t defaultDress = -1;
    int32_t skis = 1;
    ReadAvatarDefinition(config, helmets, dresses, defaultDress, skis);
    // The counts divide random numbers; a configuration may say anything.
    counts.dressCount = dresses >= 1 ? dresses : 1;
    counts.skiDesignCount = skis >= 1 ? skis : 1;
    counts.helmetDesignCount = helmets >= 1 ? helmets : 1;
    counts.defaultDress = defaultDress >= 0 && defaultDress < counts.dressCount ? defaultDress : -1;
    return counts;
}

String SettingsEnvironment::GetTrackName(int32_t trackId)
{
    GameAppConfig* config = GetConfig();
    return config != nullptr ? config->GetTrackName(trackId) : String();
}

SettingsEnvironment& SettingsEnvironment::Get()
{
    return gInstalled != nullptr ? *gInstalled : static_cast<SettingsEnvironment&>(gApplicationEnvironment);
}

void SettingsEnvironment::Install(SettingsEnvironment* environment) { gInstalled = environment; }

} // namespace Ro3
