/*
 * Maps the selected race type to the data type of its records, its table index, icons and help
 * suffix, and reads the selected track and weather. Race types and data types are separate number
 * ranges, so a value has to go through ConvertToDataType() or HasCompatibleRaceType() before the
 * two are compared. The selection comes from the active profile, and the race type is cached in
 * mRaceType after the first read.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "profile/config/WeatherNames.h"
#include "race/base/RaceActiveProfile.h"

namespace Ro3 {

// ---- Race types

bool RaceModeBase::HasCompatibleRaceType(RaceDataBase* raceData)
{
    if (raceData == nullptr)
        return false;
    const int32_t raceType = GetRaceType();
    const int32_t dataType = raceData->GetDataType();
    // Some race types take more than one data type: 7 accepts 1 and 2, and 5 accepts 0 to 4. A
    // race type without a case, including a negative one from a missing profile, is logged and
    // matches nothing.
    switch (raceType) {
    case 0:
        return dataType == 0;
    case 2:
    case 8:
        return dataType == 1;
    case 3:
        return dataType == 2;
    case 4:
        return dataType == 3;
    case 5:
        return dataType >= 0 && dataType <= 4;
    case 6:
        return dataType == 5;
    case 7:
        return dataType == 1 || dataType == 2;
    default:
        LogError("RaceModeBase::HasCompatibleRaceType() unknown RaceType %d", raceType);
        return false;
    }
}

int32_t RaceModeBase::ConvertToDataType(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 5;
    case 8:
        return 1;
    // Race types 5 and 7 end here, since they accept several data types and have no single one to
    // return.
    default:
        LogError("RaceModeBase::ConvertToDataType(): RaceType '%d' not supported", raceType);
        return -1;
    }
}

String RaceModeBase::GetTrackName()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    return config != nullptr ? config->GetTrackName(GetTrackId()) : String();
}

int32_t RaceModeBase::GetTrackId()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    ProfileAccess* profile = RaceActiveProfile();
    // Needs both the configuration and the profile. Without a profile, GetTrackName() looks up the
    // track with -1.
    if (config == nullptr || profile == nullptr)
        return -1;
    return config->GetTrackId(profile->GetSelectedTrack());
}

int32_t RaceModeBase::GetWeatherId()
{
    ProfileAccess* profile = RaceActiveProfile();
    return profile != nullptr ? profile->GetSelectedWeather() : -1;
}

int32_t RaceModeBase::GetRaceType()
{
    // A negative value means not read yet. Without a profile it stays negative, and the next call
    // tries again.
    if (mRaceType < 0) {
        if (ProfileAccess* profile = RaceActiveProfile())
            mRaceType = profile->GetSelectedRaceType();
    }
    return mRaceType;
}

int32_t RaceModeBase::GetRaceExtra() { return 0; }

void RaceModeBase::SetRaceType(int32_t raceType)
{
    // Writes to the profile and to the cache, so that GetRaceType() does not go on returning the
    // old type. The cache is set even without a profile.
    if (ProfileAccess* profile = RaceActiveProfile())
        profile->SetSelectedRaceType(raceType);
    mRaceType = raceType;
}

int32_t RaceModeBase::GetRaceTypeIndex(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return 0;
    case 2:
        return 1;
    // Race types 3 and 4 share index 2; types without a case, such as 5, give -1, so check the
    // result before using it as an index.
    case 3:
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

void RaceModeBase::GetRaceTypeIcon(int32_t dataType, String& icon, String& dialog)
{
    // Expects a data type, not a race type: 1 is the qualifying icon here, while the qualifying
    // race type is 2. An unlisted type leaves both strings as the caller passed them.
    switch (dataType) {
    case 0:
        icon = "icon_game_training";
        dialog = "dialog_training";
        break;
    case 1:
        icon = "icon_game_qual";
        dialog = "dialog_qualify";
        break;
    case 2:
    case 3:
        icon = "icon_game_race";
        dialog = "dialog_challenge";
        break;
    case 4:
        icon = "icon_player";
        dialog = "dialog_qualify";
        break;
    default:
        break;
    }
}

void RaceModeBase::GetRaceDataIcon(Ptr<RaceDataBase> raceData, String& icon, String& dialog)
{
    // A null record leaves both strings unchanged.
    if (raceData)
        GetRaceTypeIcon(raceData->GetDataType(), icon, dialog);
}

void RaceModeBase::GetGhostIcon(bool isPlayer, String& icon, String& dialog)
{
    icon = isPlayer ? "icon_player" : "icon_ghost";
    dialog = isPlayer ? "dialog_player" : "dialog_ghost";
}

const char* RaceModeBase::GetHelpSuffix(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return "_Training";
    case 2:
        return "_Qualifying";
    case 3:
        return "_Tournament";
    case 8:
        return "_PrivateTournament";
    default:
        // Null means there is no suffix, as for race type 4; callers must test for it.
        return nullptr;
    }
}

// ---- Tables and texts

String RaceModeBase::GetWeatherName(int32_t weatherId)
{
    return WeatherNames::NameOf(weatherId);
}

int32_t RaceModeBase::GetWeatherId(const String& name)
{
    return WeatherNames::IdOf(name);
}

} // namespace Ro3
