#include "platform/audio/PcmSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PcmSoundTestLocal {

using namespace Ro3;

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body, uint32_t claimed)
{
    out.insert(out.end(), id, id + 4);
    Put32(out, claimed);
    out.insert(out.end(), body.begin(), body.end());
}
std::vector<uint8_t> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::vector<uint8_t> body;
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * bits / 8);
    Put16(body, channels * bits / 8);
    Put16(body, bits);
    return body;
}
// A RIFF file of the chunks, the RIFF size left as the bytes say.
std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks)
{
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    Put32(out, static_cast<uint32_t>(chunks.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

TEST(PcmSound, ReadsEightAndSixteenBitPcmInOneOrTwoChannels)
{
    struct Case {
        uint16_t channels;
        uint16_t bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {1, 8, {0x80, 0xFF, 0x00}, {0, 127 << 8, -128 * 256}},
        {2, 8, {0x80, 0x90}, {0, 16 << 8}},
        {1, 16, {0x01, 0x00, 0xFF, 0xFF}, {1, -1}},
        {2, 16, {0x00, 0x80, 0xFF, 0x7F}, {-32768, 32767}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, c.channels, 22050, c.bits), 16);
        Chunk(chunks, "data", c.data, static_cast<uint32_t>(c.data.size()));
        const std::vector<uint8_t> file = Riff(chunks);
        PcmSound sound;
        ASSERT_TRUE(ParseWave(file.data(), file.size(), sound)) << c.bits << " bits";
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_EQ(sound.rate, 22050);
        EXPECT_EQ(sound.originalBits, c.bits);
        EXPECT_EQ(sound.samples, c.expected);
    }
}

TEST(PcmSound, SkipsOtherChunksWithTheirPadding)
{
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", Format(1, 1, 8000, 16), 16);
    Chunk(chunks, "LIST", {1, 2, 3, 0}, 3); // an odd size is padded to even
    Chunk(chunks, "data", {0x10, 0x00}, 2);
    const std::vector<uint8_t> file = Riff(chunks);
    PcmSound sound;
    ASSERT_TRUE(ParseWave(file.data(), file.size(), sound));
    EXPECT_EQ(sound.samples, std::vector<int16_t>{16});
}

TEST(PcmSound, RefusesFilesItCannotReadSafely)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, 1, 8000, 16), 16);
        Chunk(chunks, "data", {0, 0}, 1000); // claims more than the file holds
        cases.push_back({"data past the end", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, 1, 8000, 16), 0xFFFFFFF0u);
        cases.push_back({"format past the end", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(3, 1, 8000, 32), 16);
        Chunk(chunks, "data", {0, 0, 0, 0}, 4);
        cases.push_back({"floating point", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, 1, 8000, 24), 16);
        Chunk(chunks, "data", {0, 0, 0}, 3);
        cases.push_back({"24 bits", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, 6, 8000, 16), 16);
        Chunk(chunks, "data", std::vector<uint8_t>(12), 12);
        cases.push_back({"six channels", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "data", {0, 0}, 2);
        cases.push_back({"data before the format", Riff(chunks)});
    }
    {
        std::vector<uint8_t> chunks;
        Chunk(chunks, "fmt ", Format(1, 1, 8000, 16), 16);
        cases.push_back({"no data", Riff(chunks)});
    }
    cases.push_back({"not RIFF", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}});
    cases.push_back({"too short", {'R', 'I', 'F', 'F'}});
    for (const Case& c : cases) {
        PcmSound sound;
        EXPECT_FALSE(ParseWave(c.file.data(), c.file.size(), sound)) << c.what;
    }
}

TEST(PcmSound, WrittenWaveReadsBackAndMixesDownToMono)
{
    PcmSound stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    stereo.samples = {100, 300, -200, -400, 32767, 32767};
    const std::vector<uint8_t> file = WriteWave(stereo);
    PcmSound read;
    ASSERT_TRUE(ParseWave(file.data(), file.size(), read));
    EXPECT_EQ(read.samples, stereo.samples);
    read.MixDownToMono();
    EXPECT_EQ(read.channels, 1);
    EXPECT_EQ(read.samples, (std::vector<int16_t>{200, -300, 32767}));
    EXPECT_EQ(read.Frames(), 3);
}

} // namespace PcmSoundTestLocal
