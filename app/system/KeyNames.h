#pragma once
// Names of the engine's key codes for texts shown to the player: the name picks
// the string-table text "key_" + name.
#include <cstdint>

namespace Ro3 {

// Codes 0-11 are the function keys F1-F12 and 58 any printable character.
inline constexpr int32_t kKeyFirstFunction = 0;
inline constexpr int32_t kKeyLastFunction = 11;
inline constexpr int32_t kKeyControlLeft = 24;
inline constexpr int32_t kKeyControlRight = 25;
inline constexpr int32_t kKeyEnd = 27;
inline constexpr int32_t kKeyPageUp = 28;
inline constexpr int32_t kKeyInsert = 30;
inline constexpr int32_t kKeyDelete = 31;
inline constexpr int32_t kKeyShiftLeft = 33;
inline constexpr int32_t kKeyShiftRight = 34;
inline constexpr int32_t kKeyCharacter = 58;

// The name of a key code, or null for the function keys, the character code and
// codes without a name.
const char* FindKeyName(int32_t key);

} // namespace Ro3
