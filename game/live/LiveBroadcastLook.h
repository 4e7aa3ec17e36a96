#pragma once
// The racer's look as his TV broadcast carries it ("appearance" of
// "tvconnectionstart"): the skier's appearance and the ski settings of the
// race's track and weather, the two things a race record takes of the
// player's appearance. A TV game that follows the broadcast dresses the live
// racer in it, and replays the keys on the skis they were raced on.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class AppearanceSettings;

namespace LiveBroadcastLook {

// The text of the player's look for the race on that track and weather
// (other tracks' ski settings are left out); empty without a look.
String Write(AppearanceSettings* own, const String& trackName, int32_t weatherId);

// The look a broadcast's text names, its values put back into range; a new
// default look when the text holds none (a game that sent only its player's
// name), so that the racer still races.
Ptr<Object> Read(const String& text);

} // namespace LiveBroadcastLook

} // namespace Ro3
