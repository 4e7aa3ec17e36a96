#pragma once
// The engine's key-code table and the mapping of SDL's keyboard scancodes onto
// it. The table has one row per key with four columns: the DirectInput scan
// code (what stored key settings hold), the engine key code, the Windows
// virtual-key code and the character; keeping the Windows columns lets stored
// settings and key names behave as in the original game.
#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <cstdint>

namespace Ro3 {

enum KeyColumn : int32_t {
    KEY_COLUMN_SCAN_CODE = 0,
    KEY_COLUMN_KEY = 1,
    KEY_COLUMN_VIRTUAL_KEY = 2,
    KEY_COLUMN_CHARACTER = 3,
};

inline constexpr int32_t kKeyTableRows = 89;

// Looks the value up in the column searched, first matching row first, and
// answers that row's value in the column returned; the fallback without a
// match or for a column outside 0-3.
int32_t TranslateKeyCode(int32_t value, int32_t columnSearched, int32_t columnReturned, int32_t fallback);

// One row of the table (row 0 to 88) in the column; 0 outside the table.
int32_t GetKeyTableValue(int32_t row, int32_t column);

// The scancode of a key event's key, read as the number it holds: an event pushed by
// anyone may carry a number outside SDL's scancodes, which is no value of the
// enumeration; such a number reads as SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeOf(const SDL_Keysym& key);

// The DirectInput scan code of an SDL scancode; 0 for keys it has none for.
int32_t SdlScancodeToScanCode(SDL_Scancode scancode);

// The Windows virtual-key code of an SDL scancode, for a US layout; 0 for keys
// it has none for.
int32_t SdlScancodeToVirtualKey(SDL_Scancode scancode);

// The SDL scancode of a DirectInput scan code; SDL_SCANCODE_UNKNOWN without one.
SDL_Scancode ScanCodeToSdlScancode(int32_t scanCode);

} // namespace Ro3
