#pragma once
// The program's 16-byte digest of a byte buffer as 32 lower-case hexadecimal
// digits; the run helper compares the developer switch's value with it.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// 32 zeros without bytes or with a length of 0 or less.
String DigestHex(const uint8_t* bytes, int32_t length);

} // namespace Ro3
