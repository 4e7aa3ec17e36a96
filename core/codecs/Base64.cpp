/*
 * Converts bytes to base64 text and back. Encoding gathers three bytes into a 24-bit group and
 * looks up four six-bit digits, then writes one padded quad for a remainder. Decoding passes the
 * text to Base64DecodeQuad four characters at a time; its reverse table is built at compile time
 * from the encoder's own alphabet, so both directions share one definition. The output array is
 * first sized to an upper bound and then cut to what the quads produced.
 */
#include "core/codecs/Base64.h"

#include "core/system/Log.h"

#include <memory>

namespace Ro3 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kInvalid = 0xFF;
// One above the largest digit value, 63, so padding cannot be mistaken for a digit.
constexpr uint8_t kPadding = 0x40;

struct DecodeTable {
    uint8_t values[256];
    constexpr DecodeTable() : values()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = kInvalid;
        for (int i = 0; i < 64; ++i)
            values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
        values[static_cast<uint8_t>('=')] = kPadding;
    }
};
constexpr DecodeTable kDecode;

// The longest input whose text length, 4 * ceil(count / 3), still fits an int32.
constexpr int32_t kMaxEncodeCount = (INT32_MAX / 4) * 3;

} // namespace

String Base64Encode(const uint8_t* bytes, int32_t count)
{
    if (count <= 0 || bytes == nullptr)
        return String();
    if (count > kMaxEncodeCount) {
        LogError("Base64Encode: %d bytes do not fit one text", count);
        return String();
    }
    // Rounds up to whole quads: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    const int32_t textLength = (count + 2) / 3 * 4;
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(textLength)]);
    char* out = text.get();
    int32_t at = 0;
    for (; at + 3 <= count; at += 3) {
        const uint32_t group = (uint32_t(bytes[at]) << 16) | (uint32_t(bytes[at + 1]) << 8) | bytes[at + 2];
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = kAlphabet[(group >> 6) & 63];
        out[3] = kAlphabet[group & 63];
        out += 4;
    }
    const int32_t rest = count - at;
    if (rest > 0) {
        const uint32_t b0 = bytes[at];
        const uint32_t b1 = rest == 2 ? bytes[at + 1] : 0;
        // A single byte 0xFF gives the indices 63 and 48, so the quad is "/w==".
        out[0] = kAlphabet[b0 >> 2];
        out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[2] = rest == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
        out[3] = '=';
    }
    return String(textLength, text.get());
}

String Base64EncodeArray(const Array<uint8_t>& bytes)
{
    return Base64Encode(bytes.GetElements(), bytes.GetQuantity());
}

int32_t Base64DecodeQuad(const char* quad, uint8_t* out)
{
    uint8_t v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = kDecode.values[static_cast<uint8_t>(quad[i])];
        if (v[i] == kInvalid)
            return 0;
    }
    if (v[0] == kPadding || v[1] == kPadding)
        return 0;
    out[0] = static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4));
    // Returning 0 here leaves out[0] already written; Base64Decode does not advance then, so the
    // next quad overwrites it.
    if (v[2] == kPadding) {
        if (v[3] != kPadding)
            return 0;
        return 1;
    }
    out[1] = static_cast<uint8_t>((v[1] << 4) | (v[2] >> 2));
    if (v[3] == kPadding)
        return 2;
    out[2] = static_cast<uint8_t>((v[2] << 6) | v[3]);
    return 3;
}

Array<uint8_t> Base64Decode(const String& text)
{
    const int32_t length = text.GetLength();
    // length * 3 / 4 + 1 never overflows here: it is below the int32 length.
    Array<uint8_t> out(static_cast<int32_t>(static_cast<int64_t>(length) * 3 / 4 + 1), 1);
    // The quantity is raised before decoding so that the quads write to existing elements; 8
    // characters get room for 7 bytes and need at most 6.
    out.SetQuantity(out.GetCapacity());
    uint8_t* bytes = out.GetElements();
    const char* chars = text.GetText();
    int32_t produced = 0;
    // Only whole quads are read: a shorter tail would need characters past the text,
    // and it could never form a valid quad anyway.
    for (int32_t at = 0; at + 4 <= length; at += 4)
        produced += Base64DecodeQuad(chars + at, bytes + produced);
    out.SetQuantity(produced);
    return out;
}

} // namespace Ro3
