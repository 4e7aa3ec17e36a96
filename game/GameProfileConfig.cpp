#include "game/GameProfileConfig.h"

#include "profile/store/Profile.h"

namespace Ro3 {

Profile* GameProfileConfig::CreateProfile(TiXmlElement* element, const String& id)
{
    return new Profile(this, element, id);
}

Profile* GameProfileConfig::CreateNewProfile(TiXmlElement* element, const String& id)
{
    return new Profile(this, element, id);
}

} // namespace Ro3
