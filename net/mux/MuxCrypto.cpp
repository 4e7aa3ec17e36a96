/*
 * Makes a link's session key, wraps it with RSA for the open command, and encrypts or decrypts
 * packet payloads under it. Wrapping parses the exponent and modulus from hexadecimal, turns them
 * and the key message into little-endian words for ModularPower, and writes the result back as
 * big-endian bytes. The payload calls derive their vector from the packet number, so both ends
 * must use the same number for a packet. The functions that return bool clear their output first,
 * so a failure leaves it empty.
 */
#include "net/mux/MuxCrypto.h"

#include "core/codecs/TripleDesCbc.h"
#include "core/containers/Array.h"
#include "net/crypto/ModularPower.h"
#include "net/mux/MuxSettings.h"

#include <cstring>
#include <random>

namespace Ro3 {

namespace {

// Built on first use, so a source can be installed even during static initialisation. An empty
// function makes MakeSessionKey fall back to std::random_device.
std::function<void(uint8_t*, int32_t)>& KeySource()
{
    static std::function<void(uint8_t*, int32_t)> source;
    return source;
}

// Big-endian bytes to little-endian 32-bit words.
std::vector<uint32_t> ToWords(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Counts from the last byte, the least significant: 01 02 03 04 05 becomes the words
        // 0x02030405 and 0x00000001.
        const size_t fromLow = bytes.size() - 1 - i;
        words[fromLow / 4] |= uint32_t(bytes[i]) << (8 * (fromLow % 4));
    }
    return words;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void MuxCrypto::MakeSessionKey(uint8_t* key)
{
    if (KeySource()) {
        KeySource()(key, kSessionKeySize);
        return;
    }
    std::random_device device;
    for (int32_t i = 0; i < kSessionKeySize; i += 4) {
        const uint32_t value = device();
        for (int32_t b = 0; b < 4 && i + b < kSessionKeySize; ++b)
            key[i + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

void MuxCrypto::SetKeySource(std::function<void(uint8_t*, int32_t)> source) { KeySource() = std::move(source); }

bool MuxCrypto::ParseHex(const String& text, std::vector<uint8_t>& out)
{
    out.clear();
    std::string digits(text.GetText(), static_cast<size_t>(text.GetLength()));
    // Padding in front keeps the value: "ABC" is read as "0ABC" and gives 0A BC. Empty text
    // succeeds and gives no bytes.
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i]);
        const int low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

bool MuxCrypto::WrapSessionKey(const uint8_t* key, const String& exponentHex, const String& modulusHex,
                               std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> exponent;
    std::vector<uint8_t> modulus;
    if (key == nullptr || !ParseHex(exponentHex, exponent) || !ParseHex(modulusHex, modulus))
        return false;
    // Leading zeros do not change the number but would upset the size test below: 129 bytes
    // starting with 00 count as 128.
    while (!modulus.empty() && modulus.front() == 0)
        modulus.erase(modulus.begin());
    // The message fills 127 bytes, so only a modulus of the full 128 bytes is
    // sure to lie above it.
    if (modulus.size() != static_cast<size_t>(kWrappedKeySize))
        return false;
    ModularPower power;
    // The result buffer has 32 words, so the prepared key must work with exactly that many.
    if (!power.SetKey(ToWords(exponent), ToWords(modulus)) || power.GetWords() != kWrappedKeySize / 4)
        return false;
    // Byte 0 stays zero, the key takes bytes 1 to 24 and zeros fill the rest. The message is
    // therefore below 2^1016, while the modulus, whose top byte is not zero, is at least that.
    std::vector<uint8_t> message(kWrappedKeySize, 0);
    std::memcpy(message.data() + 1, key, kSessionKeySize);
    const std::vector<uint32_t> base = ToWords(message);
    std::vector<uint32_t> result(base.size(), 0);
    if (!power.Power(base.data(), result.data()))
        return false;
    out.resize(kWrappedKeySize);
    for (int32_t i = 0; i < kWrappedKeySize; ++i) {
        // Reverses ToWords: byte 0 has fromLow 127, so it comes from the top 8 bits of word 31.
        const int32_t fromLow = kWrappedKeySize - 1 - i;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(result[static_cast<size_t>(fromLow / 4)] >> (8 * (fromLow % 4)));
    }
    return true;
}

bool MuxCrypto::WrapSessionKey(const uint8_t* key, std::vector<uint8_t>& out)
{
    return WrapSessionKey(key, String(MuxSettings::kExponent), MuxSettings::GetModulusText(), out);
}

void MuxCrypto::PacketIv(uint32_t number, uint8_t* iv)
{
    // Packet number 258 gives 00 00 00 00 00 00 01 02.
    iv[0] = iv[1] = iv[2] = iv[3] = 0;
    iv[4] = static_cast<uint8_t>(number >> 24);
    iv[5] = static_cast<uint8_t>(number >> 16);
    iv[6] = static_cast<uint8_t>(number >> 8);
    iv[7] = static_cast<uint8_t>(number);
}

bool MuxCrypto::EncryptPayload(const uint8_t* key, uint32_t number, const std::vector<uint8_t>& plain,
                               std::vector<uint8_t>& out)
{
    out.clear();
    uint8_t iv[8];
    PacketIv(number, iv);
    Array<uint8_t> cipher;
    if (TripleDesCbcEncrypt(key, iv, plain.data(), static_cast<int32_t>(plain.size()), cipher) != 0)
        return false;
    out.assign(cipher.GetElements(), cipher.GetElements() + cipher.GetQuantity());
    return true;
}

bool MuxCrypto::DecryptPayload(const uint8_t* key, uint32_t number, const uint8_t* cipher, size_t count,
                               std::vector<uint8_t>& out)
{
    out.clear();
    // The upper limit keeps the cast of count to int32_t below in range.
    if (cipher == nullptr || count == 0 || count % 8 != 0 || count > 0x7fffffff)
        return false;
    uint8_t iv[8];
    PacketIv(number, iv);
    Array<uint8_t> plain;
    if (TripleDesCbcDecrypt(key, iv, cipher, static_cast<int32_t>(count), plain, true) != 0)
        return false;
    out.assign(plain.GetElements(), plain.GetElements() + plain.GetQuantity());
    return true;
}

} // namespace Ro3
