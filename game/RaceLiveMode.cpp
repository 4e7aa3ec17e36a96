#include "game/RaceLiveMode.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceLiveMode, "RaceLiveMode", RaceModeBase);

RaceLiveMode::RaceLiveMode() : mTrackId(-1), mWeatherId(-1), mStartValue(0) {}

bool RaceLiveMode::Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config == nullptr || config->GetTrackName(trackId).IsEmpty()) {
        LogError("RaceLiveMode::Init: track %d is not configured", trackId);
        return false;
    }
    if (!RaceModeBase::Init(trackId, weatherId, raceType, startValue))
        return false;
    mTrackId = trackId;
    mWeatherId = weatherId;
    mStartValue = startValue;
    return true;
}

} // namespace Ro3
