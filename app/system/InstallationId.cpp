#include "app/system/InstallationId.h"

#include "core/codecs/Base64.h"
#include "core/codecs/HexText.h"

#include <cctype>

namespace Ro3 {

namespace {

constexpr int32_t kIdBytes = 16;
constexpr int32_t kHexLength = 32;
constexpr int32_t kBase64Length = 24;

} // namespace

bool InstallationId::IsHexForm(const String& value)
{
    if (value.GetLength() != kHexLength)
        return false;
    for (int32_t i = 0; i < kHexLength; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(value[i])))
            return false;
    }
    return true;
}

bool InstallationId::IsBase64Form(const String& value)
{
    if (value.GetLength() != kBase64Length)
        return false;
    // The decoder skips bad quads instead of failing, so a text is accepted only
    // when it decodes to 16 bytes that encode back to exactly the same text.
    Array<uint8_t> bytes = Base64Decode(value);
    if (bytes.GetQuantity() != kIdBytes)
        return false;
    return Base64EncodeArray(bytes) == value;
}

bool InstallationId::Normalize(const String& value, String& base64)
{
    if (IsHexForm(value)) {
        base64 = Base64EncodeArray(HexDecode(value));
        return true;
    }
    if (IsBase64Form(value)) {
        base64 = value;
        return true;
    }
    return false;
}

} // namespace Ro3
