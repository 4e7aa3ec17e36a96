#pragma once
// The developer switch "-quarn <check value>": with the right check value a
// program obeys its own command line instead of its host's parameters. The
// check value is the digest text (32 lower-case hexadecimal digits) of a
// 4-byte developer key, built anew for every comparison and never stored or
// logged. The key is a setting: the environment variable RO3_DEVELOPER_KEY as
// 8 hexadecimal digits, or kDefaultKey without it.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class DeveloperSwitch {
public:
    static constexpr const char* kOptionName = "quarn";
    static constexpr const char* kKeySetting = "RO3_DEVELOPER_KEY";
    static constexpr uint32_t kDefaultKey = 0x9D3F61C4;

    // The key from the setting; a setting that is not 8 hexadecimal digits
    // logs a warning (without its value) and gives the default.
    static uint32_t ReadKey();
    // The key from a setting's text (null: not set); false with the default
    // when the text is not 8 hexadecimal digits.
    static bool ParseKey(const char* text, uint32_t& key);
    // The digest text of the key's four bytes, least significant first.
    static String CheckValue(uint32_t key);
    // True when value is exactly the key's check value; the comparison takes
    // the same time wherever the texts differ.
    static bool Matches(const char* value, uint32_t key);
};

} // namespace Ro3
