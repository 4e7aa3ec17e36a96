/*
 * Turns a 32-bit key into a digest text and compares a given text with it. ReadKey gets the key
 * from the environment by way of ParseKey, and Matches calls CheckValue for the expected text.
 */
#include "app/startup/DeveloperSwitch.h"

#include "app/profiling/DigestHex.h"
#include "core/system/Log.h"

#include <cstdlib>
#include <cstring>

namespace Ro3 {

bool DeveloperSwitch::ParseKey(const char* text, uint32_t& key)
{
    // Set first, so that every false return leaves the default in key.
    key = kDefaultKey;
    if (text == nullptr || std::strlen(text) != 8)
        return false;
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        // Four bits a digit, so eight digits fill the 32 bits exactly.
        value = value << 4 | digit;
    }
    key = value;
    return true;
}

uint32_t DeveloperSwitch::ReadKey()
{
    const char* setting = std::getenv(kKeySetting);
    uint32_t key = kDefaultKey;
    if (setting != nullptr && !ParseKey(setting, key))
        LogWarning("DeveloperSwitch::ReadKey: %s is not 8 hexadecimal digits; the built-in key is used", kKeySetting);
    return key;
}

String DeveloperSwitch::CheckValue(uint32_t key)
{
    // Shifts fix the byte order on any processor: 0x01020304 gives 04 03 02 01.
    const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    return DigestHex(bytes, 4);
}

bool DeveloperSwitch::Matches(const char* value, uint32_t key)
{
    if (value == nullptr)
        return false;
    const String expected = CheckValue(key);
    const size_t length = std::strlen(value);
    // A wrong length is noted, not returned at once, so the loop still covers the whole expected
    // text.
    unsigned difference = length == static_cast<size_t>(expected.GetLength()) ? 0u : 1u;
    for (int32_t i = 0; i < expected.GetLength(); ++i) {
        // Past the end of value a zero stands in, which keeps the read inside the text.
        const char given = static_cast<size_t>(i) < length ? value[i] : '\0';
        difference |= static_cast<unsigned char>(given ^ expected.GetText()[i]);
    }
    return difference == 0;
}

} // namespace Ro3
