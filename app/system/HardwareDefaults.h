#pragma once
// The first-start defaults of the graphics options by what the machine has: for
// each option the highest value whose "mingfxmem" (video memory) and "minmem"
// (main memory) requirements, in MiB, the machine meets, never above the value
// chosen at present. The option values are expected in rising order of demand.
#include "core/text/String.h"

namespace Ro3 {

class SystemConfig;

// Logs the main and video memory and applies the defaults to "viewdist",
// "shadow", "scenery", "particles" and "texturequality", each whatever the
// others gave; true when the machine meets the lowest value of every one.
bool RunConfigurationDefaults(SystemConfig* configuration);

// The default for one option. Options without values, and values without
// requirements, are left alone. False when even the first value asks for more
// than the machine has; that value is then chosen.
bool ApplyHardwareDefault(SystemConfig* configuration, const String& option);

} // namespace Ro3
