#pragma once
// One group race the chat program announced.
#include "core/system/DateTime.h"

#include <cstdint>
#include <string>

namespace Ro3 {

struct ChatRecord {
    int32_t groupRaceId = 0;
    int32_t trackId = 0;
    // The GUI text of "dialog_track_" and the track's name.
    std::wstring trackText;
    // 2 ice, 3 sun, 4 snow.
    int32_t weather = 0;
    std::wstring groupName;
    // Local time.
    DateTime start;
    int32_t durationSeconds = 0;
    int32_t optionNumber1 = 0;
    int32_t optionNumber2 = 0;
    std::wstring optionText;
};

} // namespace Ro3
