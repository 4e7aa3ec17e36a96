#pragma once
// The multiplexer's public RSA key, a setting with a built-in default: the
// environment variable RO3_MUX_KEY (the modulus in hexadecimal) replaces the
// default modulus, and an override set by the program or a test wins over
// both. The exponent is always 65537. The key only wraps the link's session
// key; it is never logged.
#include "core/text/String.h"

namespace Ro3 {

class MuxSettings {
public:
    static const char* const kModulusVariable;
    static const char* const kDefaultModulus;
    static const char* const kExponent;

    // The override, else the environment's value, else the default.
    static String GetModulusText();
    // The empty text returns to the environment and the default.
    static void SetModulusOverride(const String& modulus);
};

} // namespace Ro3
