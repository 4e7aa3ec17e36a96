/*
 * Finds the update host and the public key text, turns that text into an exponent and a modulus,
 * and applies the key to data in blocks of 128 bytes. LoadPublicKey has to finish before
 * GetPublicKey or the two-argument RsaDecryptBlocks is used, because both work on the gKey it
 * stores. gLock guards the two overrides and the storing of gKey.
 */
#include "updater/UpdateKey.h"

#include "updater/UpdaterApplication.h"
#include "updater/UpdaterLog.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Ro3 {

namespace {

std::mutex gLock;
String gHostOverride;
String gKeyOverride;
UpdatePublicKey gKey;

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::vector<uint8_t> DecodeGroups(const String& text)
{
    // Four characters give three bytes, one less for each "=", which may stand only in the last
    // two places with no other character after it. "QQ==" has the values 16, 16, 0, 0, so group is
    // 0x410000 and the single byte 0x41 comes out. A group with any other character adds nothing,
    // and one to three characters left at the end are ignored.
    std::vector<uint8_t> bytes;
    const char* chars = text.GetText();
    for (int32_t at = 0; at + 4 <= text.GetLength(); at += 4) {
        int values[4];
        int padding = 0;
        bool valid = true;
        for (int i = 0; i < 4; ++i) {
            const char c = chars[at + i];
            if (c == '=' && i >= 2) {
                values[i] = 0;
                ++padding;
            } else {
                values[i] = Base64Value(c);
                valid = valid && values[i] >= 0 && padding == 0;
            }
        }
        if (!valid)
            continue;
        const uint32_t group = uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 | uint32_t(values[2]) << 6 |
                               uint32_t(values[3]);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}

bool ReadField(const std::vector<uint8_t>& bytes, size_t& at, std::vector<uint8_t>& field)
{
    if (at + 4 > bytes.size())
        return false;
    // A field is a big-endian length of four bytes followed by that many bytes: 00 00 00 07 moves
    // at forward by 11 in all. The length is compared with what is left rather than added to at,
    // so a huge value cannot overflow the check.
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                            uint32_t(bytes[at + 3]);
    at += 4;
    if ((length & 0x80000000u) != 0 || length > bytes.size() - at)
        return false;
    field.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    at += length;
    return true;
}

// Big-endian bytes as little-endian words.
std::vector<uint32_t> ToWords(const std::vector<uint8_t>& field)
{
    // The last byte of the field is the lowest one of word 0. The bytes 01 00 01 become the single
    // word 0x00010001, and five bytes need two words.
    std::vector<uint32_t> words((field.size() + 3) / 4, 0);
    for (size_t i = 0; i < field.size(); ++i) {
        const size_t fromEnd = field.size() - 1 - i;
        words[fromEnd / 4] |= uint32_t(field[i]) << (8 * (fromEnd % 4));
    }
    return words;
}

String Setting(const String& override, const char* variable, const char* fallback)
{
    // The override wins, then an environment variable that is set and not empty, then the
    // fallback. Callers hold gLock, since override refers to one of the guarded globals.
    if (!override.IsEmpty())
        return override;
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != 0 ? String(value) : String(fallback);
}

} // namespace

const char* const UpdateSettings::kHostVariable = "RO3_UPDATE_HOST";
const char* const UpdateSettings::kKeyVariable = "RO3_UPDATE_KEY";
// The published key of this build's update server; its private half is kept
// by whoever publishes version files, never with the sources.
const char* const UpdateSettings::kDefaultKey =
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgKQXK+CGKylwlvm9VQ5vKxQ9nVLC2wUFBOI/HckYdG4FbenwoCgimVjWdLbxqJJd5XtjzU8lavu9kB+ESqt7"
    "g/uRt/zlTq4ve/++GqxSNg5LCIsLLTBJO/oHf0WAHQT+2IT+GT1KM/36BxRl07039nrz3tzjSBSqCqAE0rDPwjwf";


String UpdateSettings::GetHost()
{
    std::lock_guard<std::mutex> hold(gLock);
    return Setting(gHostOverride, kHostVariable, UpdaterApplication::kDefaultUpdateHost);
}

void UpdateSettings::SetHostOverride(const String& host)
{
    std::lock_guard<std::mutex> hold(gLock);
    gHostOverride = host;
}

void UpdateSettings::SetKeyOverride(const String& key)
{
    std::lock_guard<std::mutex> hold(gLock);
    gKeyOverride = key;
}

String UpdateSettings::GetKeyText()
{
    std::lock_guard<std::mutex> hold(gLock);
    return Setting(gKeyOverride, kKeyVariable, kDefaultKey);
}

bool ParsePublicKey(const String& text, UpdatePublicKey& key)
{
    // Cleared first, so that a failed parse leaves none of the previous key behind; the bit counts
    // are set only once everything else has succeeded.
    key = UpdatePublicKey();
    const std::vector<uint8_t> bytes = DecodeGroups(text);
    size_t at = 0;
    std::vector<uint8_t> type;
    std::vector<uint8_t> exponent;
    std::vector<uint8_t> modulus;
    if (!ReadField(bytes, at, type) || !ReadField(bytes, at, exponent) || !ReadField(bytes, at, modulus))
        return false;
    // The standard body writes a modulus with its top bit set with a zero byte before it.
    while (!modulus.empty() && modulus[0] == 0)
        modulus.erase(modulus.begin());
    // 128 bytes is also the block size of RsaDecryptBlocks. The zero bytes must be gone before
    // this check: a 1024-bit modulus arrives with 129 bytes and would be refused.
    if (exponent.empty() || modulus.empty() || modulus.size() > 128 || exponent.size() > 128)
        return false;
    if (!key.power.SetKey(ToWords(exponent), ToWords(modulus)))
        return false;
    key.exponentBits = static_cast<int32_t>(8 * exponent.size());
    key.modulusBits = static_cast<int32_t>(8 * modulus.size());
    return true;
}

bool LoadPublicKey()
{
    UpdatePublicKey key;
    const bool usable = ParsePublicKey(UpdateSettings::GetKeyText(), key);
    if (!usable)
        UpdaterLog("LoadPublicKey: the update key is unusable");
    // Locked only now because GetKeyText takes gLock itself and the mutex is not recursive. An
    // unusable key is stored too, so a failed load does not leave the earlier key in use.
    std::lock_guard<std::mutex> hold(gLock);
    gKey = key;
    return usable;
}

const UpdatePublicKey& GetPublicKey() { return gKey; }

std::vector<uint8_t> RsaDecryptBlocks(int32_t size, const uint8_t* data, const UpdatePublicKey& key)
{
    constexpr int32_t kBlock = 128;
    if (data == nullptr || size <= 0 || size % kBlock != 0 || key.exponentBits == 0 || key.modulusBits == 0 ||
        !key.power.IsUsable())
        return {};
    const int32_t words = key.power.GetWords();
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    for (int32_t block = 0; block * kBlock < size; ++block) {
        // Blocks are little-endian, unlike the fields of the key text: byte 0 is the lowest byte
        // of word 0.
        uint32_t x[ModularPower::kMaxWords] = {};
        const uint8_t* in = data + block * kBlock;
        // A block wider than the modulus must have its high bytes zero to be below it.
        for (int32_t i = 0; i < kBlock; ++i) {
            if (in[i] != 0 && i / 4 >= words)
                return {};
            if (i / 4 < words)
                x[i / 4] |= uint32_t(in[i]) << (8 * (i % 4));
        }
        uint32_t y[ModularPower::kMaxWords] = {};
        if (!key.power.Power(x, y))
            return {};
        // Results are 127 bytes apart although 128 are written, so each block overwrites the top
        // byte of the one before it. For 256 bytes of input the blocks start at 0 and 127 and fill
        // 255 bytes; the result keeps the input's length, and its last byte stays zero.
        uint8_t* target = out.data() + block * 127;
        for (int32_t i = 0; i < kBlock; ++i)
            target[i] = static_cast<uint8_t>(y[i / 4] >> (8 * (i % 4)));
    }
    return out;
}

std::vector<uint8_t> RsaDecryptBlocks(int32_t size, const uint8_t* data) { return RsaDecryptBlocks(size, data, gKey); }

} // namespace Ro3
