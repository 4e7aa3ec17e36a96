#pragma once
// Triple DES in CBC mode over byte arrays, with PKCS #5 padding (1 to 8 bytes, each
// holding the pad count). The chaining starts from the IV encrypted with the key,
// not from the IV itself, so a zero IV chains from E(K, 0).
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

// Sets output to the count + pad bytes of cipher text; 0 on success, 2 when the
// arguments are unusable (no key or IV, a negative or too large count).
int32_t TripleDesCbcEncrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* input, int32_t count,
                            Array<uint8_t>& output);

// 0 with output set to the plain text. 2 when the input is empty or not whole blocks
// (output empty), or when the padding is bad: a last byte outside 1-8 or, with
// strict, pad bytes that differ from it (output then keeps the full decrypted length).
int32_t TripleDesCbcDecrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* input, int32_t count,
                            Array<uint8_t>& output, bool strict);

} // namespace Ro3
