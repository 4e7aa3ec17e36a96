#pragma once
// The game's profile store: the engine's store whose players are the game's
// profile objects (cash flags, racing-line colours, achievements, appearance
// and key bindings).
#include "profile/store/ProfileConfig.h"

namespace Ro3 {

class GameProfileConfig : public ProfileConfig {
public:
    explicit GameProfileConfig(ProfileHost* host = nullptr) : ProfileConfig(host) {}

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override;
    Profile* CreateNewProfile(TiXmlElement* element, const String& id) override;
};

} // namespace Ro3
