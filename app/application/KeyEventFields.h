#pragma once
// The fields of an input key event that the application reads. The key event
// class lives in the input layer, which installs the reader (ServiceFactories).
#include "app/system/KeyNames.h"

#include <cstdint>

namespace Ro3 {

struct KeyEventFields {
    // 0 the first keyboard, 1 the mouse buttons.
    int32_t device = -1;
    // The engine key code.
    int32_t key = kKeyCharacter;
    // The character of the key.
    wchar_t value = 0;
    // 0 for a press.
    uint8_t state = 0;
};

} // namespace Ro3
