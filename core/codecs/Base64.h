#pragma once
// Base64 text (standard alphabet, "=" padding, no line breaks) for binary data that
// travels inside text: XML attributes, server requests, objects packed into text.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// 4 * ceil(count / 3) characters; a count of 0 or below gives the empty text, and so
// does a count whose text would not fit a String (over 1 610 612 733 bytes).
String Base64Encode(const uint8_t* bytes, int32_t count);
String Base64EncodeArray(const Array<uint8_t>& bytes);

// Decodes four characters at a time; a quad that holds any character outside the
// alphabet, or "=" where no padding may stand, gives nothing and decoding goes on
// with the next quad. Characters left over after the last whole quad give nothing.
Array<uint8_t> Base64Decode(const String& text);

// Decodes one quad into out (room for 3 bytes); returns how many bytes it produced.
int32_t Base64DecodeQuad(const char* quad, uint8_t* out);

} // namespace Ro3
