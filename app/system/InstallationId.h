#pragma once
// The installation id from the command line: 16 bytes given either as 32
// hexadecimal digits or as their 24-character base64 text. The base64 form is
// the one the server commands carry.
#include "core/text/String.h"

namespace Ro3 {

class InstallationId {
public:
    // The base64 form of the value, and true; false for anything that is not
    // exactly one of the two forms (a wrong length, a character outside the
    // digits or the base64 alphabet, base64 that does not decode to 16 bytes
    // or is not written the one way 16 bytes encode).
    static bool Normalize(const String& value, String& base64);
    static bool IsHexForm(const String& value);
    static bool IsBase64Form(const String& value);
};

} // namespace Ro3
