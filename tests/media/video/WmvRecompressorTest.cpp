#include "media/video/WmvRecompressor.h"

#include "core/system/LogCategories.h"
#include "media/video/VideoTestFiles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using Ro3::WmvRecompressor;

namespace {

TEST(WmvRecompressorTest, FrameUnitsAreWholeHundredNanoseconds)
{
    const struct {
        int32_t rate;
        int64_t units;
    } cases[] = {{30, 333333}, {25, 400000}, {15, 666666}, {1, 10000000}, {0, 0}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(WmvRecompressor::FrameUnits(c.rate), c.units) << c.rate;
}

TEST(WmvRecompressorTest, ReencodesTheVideoAndKeepsEverySoundStream)
{
    TempFolder folder;
    const struct {
        int32_t soundStreams;
    } cases[] = {{0}, {1}, {2}};
    for (const auto& c : cases) {
        const std::string input = folder.Path() + "in" + std::to_string(c.soundStreams) + ".wmv";
        const std::string output = folder.Path() + "out" + std::to_string(c.soundStreams) + ".wmv";
        ASSERT_TRUE(VideoTest::WriteClip(input, 64, 48, 25, c.soundStreams, "wmv2"));
        ASSERT_TRUE(
            WmvRecompressor::Recompress(input, output, "Windows Media Video V7", 300000, 32, 24, 30, 100, 8));
        const VideoTest::FileFacts facts = VideoTest::Probe(output);
        ASSERT_TRUE(facts.readable);
        ASSERT_EQ(facts.streams.size(), static_cast<size_t>(1 + c.soundStreams));
        // The video is the file's first stream, the sound follows in order.
        ASSERT_TRUE(facts.streams[0].video);
        EXPECT_EQ(facts.streams[0].codec, "wmv1");
        EXPECT_EQ(facts.streams[0].width, 32);
        EXPECT_EQ(facts.streams[0].height, 24);
        for (int32_t i = 1; i <= c.soundStreams; ++i)
            EXPECT_TRUE(facts.streams[static_cast<size_t>(i)].audio);
        // One second at 25 frames becomes frame slots of a 30-frame second.
        const std::vector<int64_t>& times = facts.streams[0].times;
        ASSERT_GE(times.size(), 24u);
        for (int64_t time : times) {
            const double slot = static_cast<double>(time) / 33.3333;
            EXPECT_NEAR(slot, std::round(slot), 0.05) << time;
        }
        EXPECT_LE(times.back(), 1000);
    }
}

TEST(WmvRecompressorTest, RefusesUnknownCodecsAndUnreadableInputs)
{
    TempFolder folder;
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "in.wmv", 64, 48, 5, 1));
    {
        LogCapture log;
        EXPECT_FALSE(WmvRecompressor::Recompress(folder.Path() + "in.wmv", folder.Path() + "out.wmv",
                                                 "Windows Media Video 42", 300000, 32, 24, 30, 100, 8));
        EXPECT_TRUE(log.Contains("Failed to create profile for recoding."));
    }
    {
        LogCapture log;
        folder.Write("garbage.wmv", std::string(3000, 'x'));
        EXPECT_FALSE(WmvRecompressor::Recompress(folder.Path() + "garbage.wmv", folder.Path() + "out2.wmv",
                                                 "Windows Media Video V7", 300000, 32, 24, 30, 100, 8));
        EXPECT_TRUE(log.Contains("Recompression failed."));
    }
}

} // namespace
