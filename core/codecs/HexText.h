#pragma once
// Reading and writing keys, ids and digests as hexadecimal text.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// One byte per pair of characters from the start. A character that is not a
// hexadecimal digit counts as 0; an odd last digit is the high half of a last byte
// whose low half is 0.
Array<uint8_t> HexDecode(const String& text);

// Two lower-case hexadecimal digits per byte; null bytes or a count of 0 or less
// give the empty text.
String HexEncode(const uint8_t* bytes, int32_t count);

} // namespace Ro3
