#pragma once
// What a race record needs of the player's appearance settings (the profile's
// settings object): whether an object is one, a new default one, and the two
// objects a record shares with it, the skier's look and the ski settings of one
// track and weather (the profile's AppearanceSettings, SkierAppearance and
// SkiSettings).
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3::RecordAppearance {

bool IsAppearanceSettings(const Object* object);
Ptr<Object> NewAppearanceSettings();
// The settings' skier look, created on first request.
Ptr<Object> GetSkierAppearance(Object* appearanceSettings);
// The settings' ski settings for the track and weather, created when missing.
Ptr<Object> GetSkiSettings(Object* appearanceSettings, int32_t trackId, int32_t weatherId);

} // namespace Ro3::RecordAppearance
