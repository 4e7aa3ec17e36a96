#include "app/application/TextEncryptionKey.h"

#include "core/codecs/HexText.h"
#include "core/system/Log.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace Ro3 {

namespace {

std::optional<TextEncryptionKey::Key> gOverride;

} // namespace

const char* const TextEncryptionKey::kEnvironmentVariable = "RO3_TEXT_KEY";

TextEncryptionKey::Key TextEncryptionKey::GetDefault()
{
    // Three DES keys with odd parity in every byte, so that no parity
    // adjustment on the receiving side changes them.
    return Key{0x4A, 0x7F, 0x23, 0xB9, 0x0E, 0xD5, 0x61, 0x9D, 0x3B, 0xC8, 0x57, 0x1F, 0xA2, 0x6D, 0xE0, 0x85,
               0x94, 0x2C, 0xF1, 0x46, 0x7A, 0x0B, 0xCE, 0x38};
}

bool TextEncryptionKey::Parse(const char* text, Key& key)
{
    if (text == nullptr || std::strlen(text) != 2 * kKeyBytes)
        return false;
    for (int32_t i = 0; i < 2 * kKeyBytes; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    const Array<uint8_t> bytes = HexDecode(text);
    for (int32_t i = 0; i < kKeyBytes; ++i)
        key[i] = bytes[i];
    return true;
}

void TextEncryptionKey::SetOverride(const Key* key)
{
    if (key != nullptr)
        gOverride = *key;
    else
        gOverride.reset();
}

TextEncryptionKey::Key TextEncryptionKey::Get()
{
    if (gOverride)
        return *gOverride;
    if (const char* text = std::getenv(kEnvironmentVariable)) {
        Key key{};
        if (Parse(text, key))
            return key;
        LogWarning("TextEncryptionKey::Get: %s is not 48 hexadecimal digits, the default key is used",
                   kEnvironmentVariable);
    }
    return GetDefault();
}

} // namespace Ro3
