/*
 * Translates weather ids to configuration names and back through two separate tables, which must
 * be changed together; id 5 has no name, so it gives an empty String like any unknown id.
 */
#include "profile/config/WeatherNames.h"

namespace Ro3 {

String WeatherNames::NameOf(int32_t weatherId)
{
    switch (weatherId) {
    case 1:
        return "default";
    case 2:
        return "ice";
    case 3:
        return "sun";
    case 4:
        return "snow";
    case 6:
        return "rain";
    default:
        return String();
    }
}

int32_t WeatherNames::IdOf(const String& name)
{
    if (name == "default")
        return 1;
    if (name == "sun")
        return 3;
    if (name == "ice")
        return 2;
    if (name == "snow")
        return 4;
    if (name == "rain")
        return 6;
    return -1;
}

} // namespace Ro3
