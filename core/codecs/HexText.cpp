/*
 * Converts between bytes and hexadecimal text, high digit first in both directions. Decoding has
 * no error result, so a caller that must reject malformed text has to check it beforehand.
 */
#include "core/codecs/HexText.h"

#include <string>

namespace Ro3 {

namespace {
uint8_t DigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<uint8_t>(digit - 'A' + 10);
    return 0;
}
} // namespace

Array<uint8_t> HexDecode(const String& text)
{
    const int32_t length = text.GetLength();
    // Enough room for an odd length, so Append need not grow the array: 5 characters give 3 bytes,
    // and 5 / 2 + 1 is 3.
    Array<uint8_t> out(length / 2 + 1, 1);
    const char* chars = text.GetText();
    for (int32_t at = 0; at < length; at += 2) {
        const uint8_t high = DigitValue(chars[at]);
        // The text "4f1" yields 0x4F and then 0x10.
        const uint8_t low = at + 1 < length ? DigitValue(chars[at + 1]) : 0;
        out.Append(static_cast<uint8_t>(high * 16 + low));
    }
    return out;
}

String HexEncode(const uint8_t* bytes, int32_t count)
{
    static const char digits[] = "0123456789abcdef";
    if (bytes == nullptr || count <= 0)
        return String();
    std::string hex;
    hex.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return String(static_cast<int32_t>(hex.size()), hex.data());
}

} // namespace Ro3
