#pragma once
// The update server's public key and the block transform that undoes the
// server's private-key step on version files, and the update server's
// settings.
//
// Both are settings with built-in defaults, read as the text key is: the
// environment variable RO3_UPDATE_HOST (host[:port]) replaces the update host,
// RO3_UPDATE_KEY (the base64 body of an OpenSSH public key: key type, public
// exponent, modulus, each a 32-bit big-endian length and its bytes) the key;
// an override set by the program or a test wins over both.
#include "core/text/String.h"
#include "net/crypto/ModularPower.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

struct UpdatePublicKey {
    int32_t exponentBits = 0;
    int32_t modulusBits = 0;
    ModularPower power;
};

class UpdateSettings {
public:
    static const char* const kHostVariable;
    static const char* const kKeyVariable;
    static const char* const kDefaultKey;

    // The override, else the environment's value, else the default.
    static String GetHost();
    static String GetKeyText();
    // Empty texts return to the environment and the defaults.
    static void SetHostOverride(const String& host);
    static void SetKeyOverride(const String& key);
};

// Reads the key body: base64 in groups of 4 ("=" padding; a group holding
// another character gives no bytes), then the three fields. The modulus may
// carry a leading zero byte. False, key unusable, when a length has its top
// bit set, runs beyond the bytes, or the numbers are unusable.
bool ParsePublicKey(const String& text, UpdatePublicKey& key);

// The process's key, from UpdateSettings::GetKeyText; false (and a log line)
// when it is unusable: version files then cannot be read.
bool LoadPublicKey();
const UpdatePublicKey& GetPublicKey();

// Cuts the data into 128-byte blocks, each a little-endian number x, computes
// x^e mod n and writes its 128 bytes at 127 bytes per block, so that each block
// gives its 127 low bytes and the last one its top byte too. Empty (no data
// decrypted) when there is no data or key, when the size is not a multiple of
// 128, or when a block is not below the modulus.
std::vector<uint8_t> RsaDecryptBlocks(int32_t size, const uint8_t* data, const UpdatePublicKey& key);
std::vector<uint8_t> RsaDecryptBlocks(int32_t size, const uint8_t* data);

} // namespace Ro3
