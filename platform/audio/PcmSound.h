#pragma once
// Decoded sound: interleaved signed 16-bit samples, as the sound layers hand
// them to OpenAL. The readers of sound files here check every length against
// the bytes they were given before they read or allocate.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

struct PcmSound {
    int32_t channels = 0;
    int32_t rate = 0;
    // The sample size the file stored (8 or 16 bits).
    int32_t originalBits = 16;
    std::vector<int16_t> samples;

    int32_t Frames() const { return channels > 0 ? static_cast<int32_t>(samples.size() / channels) : 0; }
    int32_t ByteCount() const { return static_cast<int32_t>(samples.size() * sizeof(int16_t)); }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
    // Averages the channels of every frame into one.
    void MixDownToMono();
};

// Decoded sounds larger than this are refused (a few minutes of stereo): a
// small compressed file may claim far more.
constexpr size_t kMaxPcmBytes = 64u * 1024u * 1024u;

// A RIFF WAVE file of 8- or 16-bit PCM in one or two channels. Every chunk
// must lie inside the bytes; false for anything else.
bool ParseWave(const uint8_t* bytes, size_t count, PcmSound& sound);
// A RIFF WAVE file of 16-bit PCM holding the sound.
std::vector<uint8_t> WriteWave(const PcmSound& sound);

} // namespace Ro3
