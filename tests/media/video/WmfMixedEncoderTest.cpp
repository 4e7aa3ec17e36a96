/*
 * Checks the encoder that writes pictures, with music if there is any, into a video file. A helper
 * takes it through its full order of calls: settings first, then Open, one WriteFrame for each
 * picture, and Close. The tests probe the finished file for its codec, picture times, sound and
 * metadata. The last test goes against that order to see what is refused.
 */
#include "media/video/WmfMixedEncoder.h"

#include "core/system/LogCategories.h"
#include "media/video/VideoTestFiles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

using Ro3::WmfMixedEncoder;

namespace {

// Encodes frames pictures of a ramp into path with the music, if any.
bool EncodeFrames(const std::string& path, const std::vector<uint8_t>* music, int32_t frames, bool highQuality)
{
    // The encoder ends with this function, so the caller's music outlives it.
    WmfMixedEncoder encoder;
    if (music != nullptr)
        encoder.SetAudioSource(music->data(), static_cast<int64_t>(music->size()));
    encoder.SetSize(64, 48, 300000, 1280, 720);
    encoder.SetHighQuality(highQuality);
    encoder.SetOutputFile(path);
    if (!encoder.Open())
        return false;
    // Has to fit the 64 by 48 given to SetSize, at three bytes a pixel.
    std::vector<uint8_t> picture(64 * 48 * 3);
    for (int32_t frame = 0; frame < frames; ++frame) {
        // The ramp moves by one with each frame, so no two neighbouring pictures are equal. Values
        // wrap at 256: byte 300 of frame 5 is 305, stored as 49.
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>(i + frame);
        if (!encoder.WriteFrame(picture.data()))
            return false;
    }
    return encoder.Close();
}

TEST(WmfMixedEncoderTest, WritesVideoAtTwentyFiveFramesWithTheMusicAndAuthor)
{
    TempFolder folder;
    ASSERT_TRUE(VideoTest::WriteMusic(folder.Path() + "music.wma", 3.0));
    const std::vector<uint8_t> music = VideoTest::ReadBytes(folder.Path() + "music.wma");
    // 30 pictures last 1.2 s, so the 3 s of music need no repeat here.
    ASSERT_TRUE(EncodeFrames(folder.Path() + "race.wmv", &music, 30, false));

    const VideoTest::FileFacts facts = VideoTest::Probe(folder.Path() + "race.wmv");
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.AudioStreams(), 1);
    const VideoTest::StreamFacts* video = facts.FirstVideo();
    EXPECT_EQ(video->codec, "wmv1");
    EXPECT_EQ(video->width, 64);
    EXPECT_EQ(video->height, 48);
    EXPECT_EQ(video->packets, 30);
    EXPECT_NEAR(video->frameRate, 25.0, 0.01);
    // Picture i belongs at i * 40 ms, which puts the last one, number 29, at 1160 ms.
    for (size_t i = 0; i < video->times.size(); ++i)
        EXPECT_EQ(video->times[i], static_cast<int64_t>(i) * 40) << i;
    // The Author field reads back as the artist.
    EXPECT_EQ(facts.Metadata("artist"), "Morvelund AG");
}

TEST(WmfMixedEncoderTest, ShortMusicRepeatsShiftedByEachPass)
{
    TempFolder folder;
    ASSERT_TRUE(VideoTest::WriteMusic(folder.Path() + "music.wma", 0.5));
    const std::vector<uint8_t> music = VideoTest::ReadBytes(folder.Path() + "music.wma");
    const VideoTest::FileFacts source = VideoTest::Probe(folder.Path() + "music.wma");
    ASSERT_EQ(source.AudioStreams(), 1);
    // WriteMusic adds a single stream, so stream 0 is the music.
    const int32_t packetsPerPass = source.streams[0].packets;

    LogCapture log(Ro3::gLogVideo);
    // 2 s of video over a music of 0.5 s: it starts over three times.
    ASSERT_TRUE(EncodeFrames(folder.Path() + "race.wmv", &music, 50, false));
    // Passes begin at 0, 0.5, 1.0 and 1.5 s. The first is not a repeat, which leaves three.
    EXPECT_EQ(log.Count("Audio loop"), 3);

    const VideoTest::FileFacts facts = VideoTest::Probe(folder.Path() + "race.wmv");
    const VideoTest::StreamFacts* audio = nullptr;
    for (const VideoTest::StreamFacts& stream : facts.streams)
        if (stream.audio)
            audio = &stream;
    ASSERT_NE(audio, nullptr);
    // Three whole passes and at least one packet of the fourth.
    EXPECT_GE(audio->packets, 3 * packetsPerPass + 1);
    // Each pass follows the one before it: times never go back.
    for (size_t i = 1; i < audio->times.size(); ++i)
        EXPECT_GT(audio->times[i], audio->times[i - 1]) << i;
    // The sound has to reach to within 100 ms of the end of the 2 s of pictures.
    EXPECT_GE(audio->times.back(), 1900);
}

TEST(WmfMixedEncoderTest, HighQualityPicksTheBetterCodec)
{
    EXPECT_EQ(WmfMixedEncoder::ChooseCodec(false), "wmv1");
    EXPECT_EQ(WmfMixedEncoder::ChooseCodec(true), "wmv2");
    TempFolder folder;
    // Encoding without music must leave out the sound stream altogether, not write a silent one.
    ASSERT_TRUE(EncodeFrames(folder.Path() + "hq.wmv", nullptr, 5, true));
    const VideoTest::FileFacts facts = VideoTest::Probe(folder.Path() + "hq.wmv");
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.FirstVideo()->codec, "wmv2");
    EXPECT_EQ(facts.AudioStreams(), 0);
}

TEST(WmfMixedEncoderTest, RefusesUnreadableMusicAndASecondOpen)
{
    TempFolder folder;
    const std::vector<uint8_t> garbage(4000, 0x5a);
    WmfMixedEncoder broken;
    broken.SetAudioSource(garbage.data(), static_cast<int64_t>(garbage.size()));
    broken.SetOutputFile(folder.Path() + "broken.wmv");
    EXPECT_FALSE(broken.Open());
    EXPECT_FALSE(broken.IsOpen());
    // After a failed Open the encoder counts as not open, so writing and closing report failure as
    // well.
    EXPECT_FALSE(broken.WriteFrame(garbage.data()));
    EXPECT_FALSE(broken.Close());

    WmfMixedEncoder encoder;
    encoder.SetSize(32, 32, 200000, 32, 32);
    encoder.SetOutputFile(folder.Path() + "twice.wmv");
    ASSERT_TRUE(encoder.Open());
    // The refused second Open must not disturb the first: the Close that follows still succeeds,
    // even with no picture written, and only the one after it fails.
    EXPECT_FALSE(encoder.Open());
    EXPECT_TRUE(encoder.Close());
    EXPECT_FALSE(encoder.Close());
}

} // namespace
