/*
 * Checks the Ogg Vorbis encoder and decoder against each other, and the in-memory file through
 * which sounds are read. Tones or noise are encoded, sometimes damaged, and decoded again to
 * compare length, layout and loudness. The memory file tests cover its position, which seeks and
 * reads move within the data, and the ownership of its bytes, which copies share by count and
 * borrowers never free.
 */
#include "platform/audio/OggVorbis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace OggVorbisTestLocal {

using namespace Ro3;

// The mean square of the samples, summed as doubles so that long sounds do not overflow; an empty
// sound gives 0 instead of dividing by zero.
double Energy(const PcmSound& sound)
{
    double sum = 0.0;
    for (int16_t value : sound.samples)
        sum += static_cast<double>(value) * value;
    return sound.samples.empty() ? 0.0 : sum / sound.samples.size();
}

TEST(OggVorbis, EncodedToneDecodesToTheSameLengthAndLayout)
{
    for (int32_t channels : {1, 2}) {
        const PcmSound tone = MakeTone(channels, 22050, 0.5, 440.0, 0.5);
        const std::vector<uint8_t> file = EncodeOggVorbis(tone);
        ASSERT_FALSE(file.empty());
        PcmSound decoded;
        ASSERT_TRUE(DecodeOggVorbis(file.data(), file.size(), decoded));
        EXPECT_EQ(decoded.channels, channels);
        EXPECT_EQ(decoded.rate, 22050);
        EXPECT_EQ(decoded.Frames(), tone.Frames());
        EXPECT_NEAR(OggVorbisSeconds(file.data(), file.size()), 0.5, 1e-9);
        // Lossy, but the tone's loudness survives.
        EXPECT_NEAR(Energy(decoded) / Energy(tone), 1.0, 0.2);
    }
}

TEST(OggVorbis, RefusesWhatIsNotVorbis)
{
    // Starts with the Ogg page mark, so a check of the first four bytes alone would let it
    // through.
    const std::vector<uint8_t> noise{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    PcmSound decoded;
    EXPECT_FALSE(DecodeOggVorbis(noise.data(), noise.size(), decoded));
    // A negative length is how a failure is reported, since 0 could be a real length.
    EXPECT_LT(OggVorbisSeconds(noise.data(), noise.size()), 0.0);
    EXPECT_FALSE(DecodeOggVorbis(nullptr, 0, decoded));
    // The headers alone: nothing to decode.
    const std::vector<uint8_t> file = EncodeOggVorbis(MakeTone(1, 22050, 0.5, 440.0, 0.5));
    const std::vector<uint8_t> cut(file.begin(), file.begin() + 200);
    EXPECT_FALSE(DecodeOggVorbis(cut.data(), cut.size(), decoded));
}

TEST(OggVorbis, DamagedPageInTheMiddleEndsTheSoundThere)
{
    // Noise, so that the sound spans many pages.
    PcmSound tone = MakeTone(1, 22050, 3.0, 440.0, 0.5);
    // A fixed seed gives the same noise on every run. Fourteen bits less 8192 keep the samples
    // between -8192 and 8191.
    uint32_t seed = 1;
    for (int16_t& value : tone.samples) {
        seed = seed * 1664525u + 1013904223u;
        value = static_cast<int16_t>(((seed >> 16) & 0x3FFF) - 8192);
    }
    std::vector<uint8_t> file = EncodeOggVorbis(tone);
    // Break a byte of a page in the middle; its checksum fails and the page is lost.
    file[file.size() / 2] ^= 0x5A;
    PcmSound decoded;
    // Damage after a good start is not a failure: decoding succeeds with a shorter sound.
    ASSERT_TRUE(DecodeOggVorbis(file.data(), file.size(), decoded));
    EXPECT_GT(decoded.Frames(), 0);
    EXPECT_LT(decoded.Frames(), tone.Frames());
}

TEST(OggVorbis, MemoryFileSeeksStayInsideTheData)
{
    uint8_t bytes[100] = {};
    std::unique_ptr<SoundMemoryFile> file(SoundMemoryFile::CopyOf(bytes, sizeof bytes, String("m")));
    struct Case {
        uint32_t from;
        int64_t offset;
        int origin;
        long expected;
    };
    // Targets clamp to 0 and 100: 50 - 80 gives 0 and 50 + 80 gives 100. The LLONG rows need the
    // clamp to work without overflowing the sum. SEEK_END goes to the end whatever the offset, and
    // the unknown origin 7 leaves the position at 50.
    const Case cases[] = {
        {50, 10, SEEK_SET, 10},          {50, 500, SEEK_SET, 100},        {50, -5, SEEK_SET, 0},
        {50, 20, SEEK_CUR, 70},          {50, -20, SEEK_CUR, 30},         {50, -80, SEEK_CUR, 0},
        {50, 80, SEEK_CUR, 100},         {50, LLONG_MIN, SEEK_CUR, 0},    {50, LLONG_MAX, SEEK_CUR, 100},
        {50, 0, SEEK_END, 100},          {50, -10, SEEK_END, 100},        {50, 3, 7, 50},
    };
    for (const Case& c : cases) {
        file->position = c.from;
        EXPECT_EQ(MemoryFileSeek(file.get(), c.offset, c.origin), 0);
        EXPECT_EQ(MemoryFileTell(file.get()), c.expected) << c.offset << " from " << c.origin;
    }
}

TEST(OggVorbis, MemoryFileReadsUpToItsEndAndSharesData)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::unique_ptr<SoundMemoryFile> file(SoundMemoryFile::CopyOf(bytes, sizeof bytes, String("m")));
    uint8_t out[16] = {};
    EXPECT_EQ(MemoryFileRead(out, 1, 4, file.get()), 4u);
    EXPECT_EQ(out[3], 3);
    // Four bytes are gone, so a request for 16 gets the remaining 6, beginning with the value 4.
    EXPECT_EQ(MemoryFileRead(out, 1, 16, file.get()), 6u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(MemoryFileRead(out, 1, 16, file.get()), 0u);
    EXPECT_TRUE(file->AtEnd());
    // Closing rewinds but keeps the bytes, which Share hands on below.
    EXPECT_EQ(MemoryFileClose(file.get()), 0);
    EXPECT_EQ(MemoryFileTell(file.get()), 0);

    std::unique_ptr<SoundMemoryFile> shared(file->Share());
    EXPECT_TRUE(shared->shared);
    EXPECT_EQ(shared->data, file->data);
    EXPECT_EQ(shared->name, String("m"));
    shared.reset(); // must leave the data to its owner
    EXPECT_EQ(file->data[9], 9);
}

TEST(OggVorbis, CopiedBytesLiveUntilTheLastMemoryFileReadingThemGoes)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::unique_ptr<SoundMemoryFile> file(SoundMemoryFile::CopyOf(bytes, sizeof bytes, String("m")));
    EXPECT_EQ(file->ReaderCount(), 1);
    std::unique_ptr<SoundMemoryFile> shared(file->Share());
    // Sharing adds a reader to the count instead of copying the bytes.
    EXPECT_EQ(file->ReaderCount(), 2);
    // The file it was shared from goes first; the share reads on.
    file.reset();
    EXPECT_EQ(shared->ReaderCount(), 1);
    uint8_t out[16] = {};
    ASSERT_EQ(MemoryFileRead(out, 1, 16, shared.get()), 10u);
    EXPECT_EQ(std::memcmp(out, bytes, sizeof bytes), 0);

    // Borrowed bytes stay the lender's: no memory file frees them.
    SoundMemoryFile borrowing;
    borrowing.data = const_cast<uint8_t*>(bytes);
    borrowing.size = sizeof bytes;
    borrowing.shared = true;
    std::unique_ptr<SoundMemoryFile> again(borrowing.Share());
    // Borrowed bytes have no count, so the share reports no readers and still points at the
    // lender's array.
    EXPECT_EQ(again->ReaderCount(), 0);
    EXPECT_EQ(again->data, bytes);
}

} // namespace OggVorbisTestLocal
