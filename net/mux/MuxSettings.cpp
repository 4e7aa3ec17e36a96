#include "net/mux/MuxSettings.h"

#include <cstdlib>

namespace Ro3 {

namespace {

String& Override()
{
    static String modulus;
    return modulus;
}

} // namespace

const char* const MuxSettings::kModulusVariable = "RO3_MUX_KEY";
// The modulus of tools/muxkey.txt, whose private half the local multiplexer
// (tools/muxserver.py) holds. Interoperability only: anyone can unwrap what it
// wraps.
const char* const MuxSettings::kDefaultModulus =
    "c6f0d9d92c322337e195f68c3a7cca488a3861413902c65db5191e6376a6a1b5"
    "5f80e36b6c45ab8b9536864437625a7c5b8f125019885e1a63117bcd72ffbd37"
    "057ad81972d608dafb9be0c0f9f5d0da36c82c6f12d445c6d6e288e4a6015bd2"
    "414040fd54ea8b949c9d577c5fa26bddb1b9989534d5f0319e40ea700c22ae69";
const char* const MuxSettings::kExponent = "010001";

String MuxSettings::GetModulusText()
{
    if (!Override().IsEmpty())
        return Override();
    const char* value = std::getenv(kModulusVariable);
    if (value != nullptr && value[0] != '\0')
        return String(value);
    return String(kDefaultModulus);
}

void MuxSettings::SetModulusOverride(const String& modulus) { Override() = modulus; }

} // namespace Ro3
