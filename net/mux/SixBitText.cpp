/*
 * Converts bytes to 6-bit text and back, with each character standing for its position in
 * kAlphabet. The encoder works on groups of three bytes, while the decoder runs a small bit buffer
 * over the characters. ValueOf repeats the order of kAlphabet as arithmetic, so the two must
 * change together.
 */
#include "net/mux/SixBitText.h"

namespace Ro3 {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-";

int ValueOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    if (c == '.')
        return 62;
    if (c == '-')
        return 63;
    return -1;
}

} // namespace

std::string SixBitEncode(const uint8_t* bytes, size_t count)
{
    std::string out;
    if (bytes == nullptr)
        return out;
    out.reserve((count + 2) / 3 * 4);
    size_t at = 0;
    for (; at + 3 <= count; at += 3) {
        // The bytes 1, 2, 3 form 0x010203, which splits into 0, 16, 8 and 3 and is written "0G83".
        const uint32_t group = (uint32_t(bytes[at]) << 16) | (uint32_t(bytes[at + 1]) << 8) | bytes[at + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const size_t rest = count - at;
    // The last character is filled up with zero bits on the right: the single byte 0xFF gives 63
    // and 48, written "-m".
    if (rest == 1) {
        out.push_back(kAlphabet[bytes[at] >> 2]);
        out.push_back(kAlphabet[(bytes[at] & 3) << 4]);
    } else if (rest == 2) {
        out.push_back(kAlphabet[bytes[at] >> 2]);
        out.push_back(kAlphabet[((bytes[at] & 3) << 4) | (bytes[at + 1] >> 4)]);
        out.push_back(kAlphabet[(bytes[at + 1] & 15) << 2]);
    }
    return out;
}

std::string SixBitEncode(const std::vector<uint8_t>& bytes) { return SixBitEncode(bytes.data(), bytes.size()); }

bool SixBitDecode(const char* text, size_t length, std::vector<uint8_t>& out)
{
    out.clear();
    if (length == 0)
        return true;
    if (text == nullptr || length % 4 == 1)
        return false;
    out.reserve(length / 4 * 3 + 2);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < length; ++i) {
        const int value = ValueOf(text[i]);
        if (value < 0) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | uint32_t(value);
        held += 6;
        // At most one byte is complete per character. For "-m" twelve bits are held: the upper
        // eight give 0xFF and the lower four stay behind.
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<uint8_t>(bits >> held));
            bits &= (1u << held) - 1;
        }
    }
    // What is left are the fill bits. "-n" would leave a 1 here and is refused, so no two texts
    // decode to the same bytes.
    if (bits != 0) {
        out.clear();
        return false;
    }
    return true;
}

bool SixBitDecode(const std::string& text, std::vector<uint8_t>& out)
{
    return SixBitDecode(text.data(), text.size(), out);
}

} // namespace Ro3
