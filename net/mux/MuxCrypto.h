#pragma once
// The link's cryptography. The 24-byte session key travels wrapped in textbook
// RSA (no padding) under the multiplexer's fixed public key; each packet is
// Triple-DES in the engine's chained mode under the session key, its
// initialisation vector four zero bytes and the packet's number big-endian.
// Kept as the multiplexer speaks it, for interoperability only: unpadded RSA
// under a published key and predictable vectors protect nothing, which is why
// the game's own traffic never takes this link by default.
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Ro3 {

class MuxCrypto {
public:
    static constexpr int32_t kSessionKeySize = 24;
    static constexpr int32_t kWrappedKeySize = 128;

    // Fills a session key with random bytes (the operating system's source, or
    // the one a test installed).
    static void MakeSessionKey(uint8_t* key);
    // Replaces the random source; null restores the operating system's.
    static void SetKeySource(std::function<void(uint8_t* key, int32_t count)> source);

    // The key followed by zero bytes to 127 bytes, read as a big-endian number
    // m, gives m^e mod n as 128 big-endian bytes. False (out empty) when the
    // key texts are no usable 1024-bit key.
    static bool WrapSessionKey(const uint8_t* key, const String& exponentHex, const String& modulusHex,
                               std::vector<uint8_t>& out);
    // The same under MuxSettings' key.
    static bool WrapSessionKey(const uint8_t* key, std::vector<uint8_t>& out);

    static void PacketIv(uint32_t number, uint8_t* iv);
    // Whole 8-byte blocks of cipher text; false for unusable arguments.
    static bool EncryptPayload(const uint8_t* key, uint32_t number, const std::vector<uint8_t>& plain,
                               std::vector<uint8_t>& out);
    // False (out empty) when the bytes are not whole blocks or their padding is wrong.
    static bool DecryptPayload(const uint8_t* key, uint32_t number, const uint8_t* cipher, size_t count,
                               std::vector<uint8_t>& out);

    // Big-endian bytes from hexadecimal text (an odd count gains a leading
    // zero); false for any other character.
    static bool ParseHex(const String& text, std::vector<uint8_t>& out);
};

} // namespace Ro3
