#include "platform/audio/PcmSound.h"

#include <cstring>

namespace Ro3 {

namespace {

uint32_t Read32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }
uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

} // namespace

void PcmSound::MixDownToMono()
{
    if (channels <= 1)
        return;
    const int32_t frames = Frames();
    std::vector<int16_t> mono(static_cast<size_t>(frames));
    for (int32_t frame = 0; frame < frames; ++frame) {
        int32_t sum = 0;
        for (int32_t channel = 0; channel < channels; ++channel)
            sum += samples[static_cast<size_t>(frame) * channels + channel];
        mono[frame] = static_cast<int16_t>(sum / channels);
    }
    samples.swap(mono);
    channels = 1;
}

bool ParseWave(const uint8_t* bytes, size_t count, PcmSound& sound)
{
    if (bytes == nullptr || count < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    size_t at = 12;
    while (count - at >= 8) {
        const uint8_t* chunk = bytes + at;
        const uint32_t size = Read32(chunk + 4);
        if (size > count - at - 8)
            return false;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            // The extensible header names PCM in the first bytes of its sub-format.
            const uint16_t format = Read16(body);
            const bool pcm = format == kFormatPcm || (format == kFormatExtensible && size >= 40 &&
                                                      Read16(body + 24) == kFormatPcm);
            if (!pcm)
                return false;
            channels = Read16(body + 2);
            rate = Read32(body + 4);
            blockAlign = Read16(body + 12);
            bits = Read16(body + 14);
            if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1 || rate > 192000 ||
                blockAlign != channels * bits / 8)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            const size_t frames = size / blockAlign;
            const size_t values = frames * channels;
            if (values * sizeof(int16_t) > kMaxPcmBytes)
                return false;
            sound.channels = channels;
            sound.rate = static_cast<int32_t>(rate);
            sound.originalBits = bits;
            sound.samples.resize(values);
            for (size_t i = 0; i < values; ++i) {
                sound.samples[i] = bits == 16 ? static_cast<int16_t>(Read16(body + 2 * i))
                                              : static_cast<int16_t>((static_cast<int32_t>(body[i]) - 128) << 8);
            }
            return true;
        }
        // Chunks are padded to an even size.
        const size_t next = static_cast<size_t>(size) + (size & 1u);
        if (next > count - at - 8)
            break;
        at += 8 + next;
    }
    return false;
}

std::vector<uint8_t> WriteWave(const PcmSound& sound)
{
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, kFormatPcm);
    Put16(out, static_cast<uint16_t>(sound.channels));
    Put32(out, static_cast<uint32_t>(sound.rate));
    Put32(out, static_cast<uint32_t>(sound.rate * sound.channels * 2));
    Put16(out, static_cast<uint16_t>(sound.channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (int16_t value : sound.samples)
        Put16(out, static_cast<uint16_t>(value));
    return out;
}

} // namespace Ro3
