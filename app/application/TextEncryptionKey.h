#pragma once
// The 24-byte Triple-DES key under which the application encrypts texts for
// the server (EncryptText). It is a setting, not a constant: the environment
// variable RO3_TEXT_KEY, when set to 48 hexadecimal digits, replaces the
// built-in default; any other value is ignored with a warning. The key itself
// is never logged.
#include <array>
#include <cstdint>

namespace Ro3 {

class TextEncryptionKey {
public:
    static constexpr int32_t kKeyBytes = 24;
    using Key = std::array<uint8_t, kKeyBytes>;

    // The key in force: a key set by SetOverride, else the environment's, else the default.
    static Key Get();
    // The key from 48 hexadecimal digits; false (key unchanged) for anything else.
    static bool Parse(const char* text, Key& key);
    // A key for this process (tests, configuration); null returns to the environment and default.
    static void SetOverride(const Key* key);
    static Key GetDefault();

    static const char* const kEnvironmentVariable;
};

} // namespace Ro3
