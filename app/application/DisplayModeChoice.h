#pragma once
// The display mode the player chose in the system configuration, as the
// platform system takes it.
#include "app/system/DisplaySettings.h"
#include "core/text/String.h"

namespace Ro3 {

class SystemConfig;

class DisplayModeChoice {
public:
    // "resolution" (WxH, else 640 x 480), "colordepth" (-1 means 32),
    // "fullscreen" ("on"), "refresh" (-1 means 60) and "screenratio" (or
    // "developer_screenratio" when that is empty).
    static DisplaySettings Read(const SystemConfig& systemConfig);
    // Width and height from "WxH" (double quotes protect, repeated separators
    // are skipped); false unless the text has exactly two parts.
    static bool ParseResolution(const String& text, int32_t& width, int32_t& height);
    // W/H from "W:H" with exactly two parts, when H is not 0 and the ratio lies
    // within 1 to 2.7; else 0.
    static float ParseScreenRatio(const String& text);
};

} // namespace Ro3
