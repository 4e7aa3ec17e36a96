/*
 * Answers both of the store's factory calls with a new GameProfile that is handed this store,
 * element and id.
 */
#include "game/GameProfileConfig.h"

#include "profile/settings/GameProfile.h"

namespace Ro3 {

Profile* GameProfileConfig::CreateProfile(TiXmlElement* element, const String& id)
{
    return new GameProfile(this, element, id);
}

Profile* GameProfileConfig::CreateNewProfile(TiXmlElement* element, const String& id)
{
    return new GameProfile(this, element, id);
}

} // namespace Ro3
