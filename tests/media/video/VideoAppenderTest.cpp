/*
 * Checks that clips are joined end to end and that unlike clips are refused. The tests write small
 * clips to a temporary folder, hand them to an appender from memory or by path, name the output
 * and then call Run. The joined file is probed packet by packet and compared with probes of its
 * inputs, so the expected times come from the inputs themselves and not from fixed numbers.
 */
#include "media/video/VideoAppender.h"

#include "media/video/VideoTestFiles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using Ro3::VideoAppender;

namespace {

TEST(VideoAppenderTest, TheSecondInputFollowsTheFirstFromMemoryAndFile)
{
    TempFolder folder;
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "intro.wmv", 64, 48, 25, 1));
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "race.wmv", 64, 48, 15, 1));
    const std::vector<uint8_t> intro = VideoTest::ReadBytes(folder.Path() + "intro.wmv");

    VideoAppender appender;
    ASSERT_TRUE(appender.AddInputMemory(intro.data(), static_cast<int64_t>(intro.size())));
    ASSERT_TRUE(appender.AddInputFile(folder.Path() + "race.wmv"));
    appender.SetOutput(folder.Path() + "joined.wmv");
    ASSERT_TRUE(appender.Run());
    const VideoTest::FileFacts first = VideoTest::Probe(folder.Path() + "intro.wmv");
    const VideoTest::FileFacts second = VideoTest::Probe(folder.Path() + "race.wmv");
    // These counts also keep the indexing of the times below within bounds.
    ASSERT_EQ(first.FirstVideo()->packets, 25);
    ASSERT_EQ(second.FirstVideo()->packets, 15);
    // The first input ends after its last picture (40 ms) or its last sound
    // packet, whichever is later.
    const int64_t offsetMs = appender.GetSecondInputOffset() / 10000;
    // With the first picture at 0 ms the 25th comes at 960 ms, so the offset has to lie between
    // 1000 and 1080 ms. It is given in units of 100 ns, hence the division by 10000.
    EXPECT_GE(offsetMs, first.FirstVideo()->times.back() + 40);
    EXPECT_LE(offsetMs, first.FirstVideo()->times.back() + 120);

    const VideoTest::FileFacts facts = VideoTest::Probe(folder.Path() + "joined.wmv");
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.AudioStreams(), 1);
    const VideoTest::StreamFacts* video = facts.FirstVideo();
    ASSERT_EQ(video->packets, 40);
    for (size_t i = 0; i < 25; ++i)
        EXPECT_EQ(video->times[i], first.FirstVideo()->times[i]) << i;
    // The second input's pictures come shifted by the first's length.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(video->times[25 + i], second.FirstVideo()->times[i] + offsetMs) << i;
    EXPECT_NEAR(static_cast<double>(facts.durationMs),
                static_cast<double>(first.durationMs + second.durationMs), 100.0);
}

TEST(VideoAppenderTest, InputsThatCannotBeJoinedAreRefused)
{
    TempFolder folder;
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "a.wmv", 64, 48, 5, 1));
    // Each of these differs from a.wmv in one respect only, the width, the sound or the codec, so
    // a refusal can be put down to that.
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "other-size.wmv", 32, 48, 5, 1));
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "silent.wmv", 64, 48, 5, 0));
    ASSERT_TRUE(VideoTest::WriteClip(folder.Path() + "other-codec.wmv", 64, 48, 5, 1, "wmv2"));
    const struct {
        const char* second;
        const char* message;
    } cases[] = {
        {"other-size.wmv", "Mismatch in Media types of both the Streams.\n"},
        {"other-codec.wmv", "Mismatch in Media types of both the Streams.\n"},
        {"silent.wmv", "Different Stream counts in both the files.\n"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        VideoAppender appender;
        appender.AddInputFile(folder.Path() + "a.wmv");
        appender.AddInputFile(folder.Path() + c.second);
        appender.SetOutput(folder.Path() + "out.wmv");
        EXPECT_FALSE(appender.Run()) << c.second;
        // The first 30 characters are enough to tell the two messages apart, and they leave out
        // the line break at the end.
        EXPECT_TRUE(log.Contains(std::string(c.message).substr(0, 30))) << c.second;
    }
}

TEST(VideoAppenderTest, TakesThreeInputsAndNoMore)
{
    const uint8_t byte = 1;
    VideoAppender appender;
    EXPECT_TRUE(appender.AddInputMemory(&byte, 1));
    // The test writes none of these files, so adding a path must succeed without the file being
    // there. The fourth is refused for the count alone.
    EXPECT_TRUE(appender.AddInputFile("b.wmv"));
    EXPECT_TRUE(appender.AddInputFile("c.wmv"));
    EXPECT_FALSE(appender.AddInputFile("d.wmv"));
    // Without an output nothing runs.
    EXPECT_FALSE(appender.Run());
}

} // namespace
