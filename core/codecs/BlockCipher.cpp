/*
 * Adapts byte buffers to the virtual Encrypt and Decrypt, which work on 64-bit numbers: a block is
 * loaded, transformed and stored. Nothing is carried from one block to the next.
 */
#include "core/codecs/BlockCipher.h"

namespace Ro3 {

uint64_t BlockCipher::LoadBlock(const uint8_t* bytes)
{
    uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | bytes[i];
    return block;
}

void BlockCipher::StoreBlock(uint64_t block, uint8_t* bytes)
{
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<uint8_t>(block);
        block >>= 8;
    }
}

void BlockCipher::EncryptBlocks(const uint8_t* input, uint8_t* output, int32_t count) const
{
    // Each block is fully loaded before its store, which lets both buffers coincide. A count of 20
    // handles offsets 0 and 8 and leaves output bytes 16 to 19 untouched.
    for (int32_t at = 0; at + 8 <= count; at += 8)
        StoreBlock(Encrypt(LoadBlock(input + at)), output + at);
}

void BlockCipher::DecryptBlocks(const uint8_t* input, uint8_t* output, int32_t count) const
{
    for (int32_t at = 0; at + 8 <= count; at += 8)
        StoreBlock(Decrypt(LoadBlock(input + at)), output + at);
}

void BlockCipher::EncryptBlock(const uint8_t* input, uint8_t* output) const
{
    StoreBlock(Encrypt(LoadBlock(input)), output);
}

void BlockCipher::DecryptBlock(const uint8_t* input, uint8_t* output) const
{
    StoreBlock(Decrypt(LoadBlock(input)), output);
}

} // namespace Ro3
