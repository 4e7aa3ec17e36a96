/*
 * Checks how a video player turns game time into pictures, and what it does with sources it cannot
 * play. Before each test the fixture writes a short clip to a temporary folder, reads it back and
 * wraps the bytes in a resource, from which the tests make their players. They then step Update by
 * hand with an application time and a frame time, and recognise the picture on show by its grey
 * level.
 */
#include "media/video/DSVideoPlayer.h"

#include "core/system/LogCategories.h"
#include "media/video/DShowVideoResource.h"
#include "media/video/VideoTestFiles.h"
#include "render/images/Image.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using Ro3::DShowVideoResource;
using Ro3::DSVideoPlayer;
using Ro3::Ptr;

namespace {

// A clip of 10 pictures (0.4 s) in memory, each its own grey.
class DSVideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed write stops the setup here and the test body does not run, so no resource is
        // made from a missing clip.
        ASSERT_TRUE(VideoTest::WriteClip(mFolder.Path() + "clip.wmv", 32, 24, 10, 0));
        mBytes = VideoTest::ReadBytes(mFolder.Path() + "clip.wmv");
        mResource = Ptr<DShowVideoResource>(new DShowVideoResource(mBytes.data(), static_cast<int64_t>(mBytes.size())));
    }

    // The grey level in the middle of the newest picture.
    static int Grey(const DSVideoPlayer& player)
    {
        std::vector<uint8_t> frame;
        // The clip's levels run from 30 to 210, so -1 is out of reach of NearGrey and a missing
        // picture fails the check.
        if (!player.CopyFrameBuffer(frame))
            return -1;
        // Row 12, column 16 of the 32 by 24 clip. Rows are stepped by the pitch because they can
        // be padded.
        const size_t middle = static_cast<size_t>(12 * player.GetRowPitch() + 16 * 3);
        return frame[middle + 1];
    }

    // Neighbouring pictures lie 20 levels apart (30, 50, 70 and so on), so a tolerance of 6 allows
    // for coding loss without mistaking one picture for the next.
    static bool NearGrey(int grey, int32_t frame) { return std::abs(grey - VideoTest::GreyOf(frame)) <= 6; }

    TempFolder mFolder;
    // Declared before mResource, which is built from a pointer into these bytes, so that they are
    // destroyed after the fixture's reference to it.
    std::vector<uint8_t> mBytes;
    Ptr<DShowVideoResource> mResource;
};

TEST(VideoPlayerRowPitchTest, RowsOfThreeBytesAPixelRoundUpToFour)
{
    const struct {
        int32_t width;
        int32_t pitch;
    } cases[] = {{30, 92}, {32, 96}, {1, 4}, {5, 16}, {0, 0}, {-3, 0}};
    // 30 pixels need 90 bytes and round up to 92, while 32 need 96 and stay. Zero and negative
    // widths give 0.
    for (const auto& c : cases)
        EXPECT_EQ(Ro3::VideoPlayer::RowPitchFor(c.width), c.pitch) << c.width;
}

TEST_F(DSVideoPlayerTest, TakesTheVideoSizeAndANegativeHeightAsItsSize)
{
    DSVideoPlayer player(mResource.Get());
    ASSERT_TRUE(player.IsGraphReady());
    EXPECT_EQ(player.GetFrameWidth(), 32);
    EXPECT_EQ(player.GetFrameHeight(), 24);
    EXPECT_EQ(player.SetMediaType(30, -20), 0);
    EXPECT_EQ(player.GetFrameWidth(), 30);
    EXPECT_EQ(player.GetFrameHeight(), 20);
    EXPECT_EQ(player.GetRowPitch(), 92);
    Ptr<Ro3::Image> image = player.CreateImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 30);
    EXPECT_EQ(image->GetHeight(), 20);
}

TEST_F(DSVideoPlayerTest, PicturesFollowTheGameClockAndStandStillWithIt)
{
    DSVideoPlayer player(mResource.Get());
    player.Play(false);
    // The first update starts the clock at the application time: picture 0.
    player.Update(100.0, 0.0);
    EXPECT_DOUBLE_EQ(player.GetVideoTime(), 100.0);
    EXPECT_EQ(player.GetFramesWritten(), 1);
    EXPECT_TRUE(NearGrey(Grey(player), 0)) << Grey(player);
    // A paused game (frame time 0) holds the video.
    player.Update(100.5, 0.0);
    // The application time went on by 0.5 s, so a player that followed it instead of the frame
    // time would have written more pictures.
    EXPECT_EQ(player.GetFramesWritten(), 1);
    // 0.09 s later pictures 1 and 2 are due (at 0.04 and 0.08 s).
    player.Update(100.6, 0.09);
    EXPECT_EQ(player.GetFramesWritten(), 3);
    EXPECT_TRUE(NearGrey(Grey(player), 2)) << Grey(player);
}

TEST_F(DSVideoPlayerTest, ALoopingVideoStartsOverWithinOneUpdate)
{
    LogCapture log(Ro3::gLogVideorenderer);
    DSVideoPlayer player(mResource.Get());
    player.Play(true);
    player.Update(1.0, 0.0);
    for (int32_t step = 1; step <= 9; ++step)
        player.Update(1.0 + step * 0.04, 0.04);
    EXPECT_TRUE(NearGrey(Grey(player), 9)) << Grey(player);
    EXPECT_EQ(player.GetCompletions(), 0);
    // 0.42 s in, the clip (0.4 s) has ended and picture 0 of the next pass is due.
    player.Update(1.42, 0.06);
    EXPECT_EQ(player.GetCompletions(), 1);
    EXPECT_TRUE(log.Contains("streamevent: playback complete"));
    EXPECT_TRUE(NearGrey(Grey(player), 0)) << Grey(player);
    // This is 0.07 s into the second pass: picture 1 was due at 0.04 s and picture 2 is not due
    // until 0.08 s.
    player.Update(1.47, 0.05);
    EXPECT_TRUE(NearGrey(Grey(player), 1)) << Grey(player);
}

TEST_F(DSVideoPlayerTest, AVideoWithoutLoopStaysAtItsLastPicture)
{
    DSVideoPlayer player(mResource.Get());
    player.Play(false);
    player.Update(1.0, 0.0);
    // Ten steps of 0.1 s run 0.6 s past the end, and still the completion may count only once. The
    // application time stands still, so the frame time alone carries the video on.
    for (int i = 0; i < 10; ++i)
        player.Update(1.0, 0.1);
    EXPECT_EQ(player.GetCompletions(), 1);
    EXPECT_TRUE(NearGrey(Grey(player), 9)) << Grey(player);
    const int32_t written = player.GetFramesWritten();
    player.Update(3.0, 1.0);
    EXPECT_EQ(player.GetFramesWritten(), written);
}

TEST_F(DSVideoPlayerTest, AHaltedVideoGoesOnWhereItStopped)
{
    DSVideoPlayer player(mResource.Get());
    player.Play(false);
    player.Update(1.0, 0.0);
    player.Update(1.05, 0.05);
    EXPECT_TRUE(NearGrey(Grey(player), 1)) << Grey(player);
    player.Halt();
    // These 5 s must not count. The video stays at 0.05 s, and the 0.04 s after Run bring it to
    // 0.09 s, where picture 2 is on show; otherwise it would be past its end.
    player.Update(6.0, 5.0);
    EXPECT_TRUE(NearGrey(Grey(player), 1)) << Grey(player);
    player.Run();
    player.Update(6.04, 0.04);
    EXPECT_TRUE(NearGrey(Grey(player), 2)) << Grey(player);
}

TEST_F(DSVideoPlayerTest, ASecondSetUpKeepsTheFirstSource)
{
    LogCapture log;
    const uint8_t other[4] = {1, 2, 3, 4};
    EXPECT_FALSE(mResource->SetUp(other, 4));
    EXPECT_TRUE(log.Contains("Stream and reader already initialized"));
    EXPECT_EQ(mResource->GetLength(), static_cast<int64_t>(mBytes.size()));
    DSVideoPlayer player(mResource.Get());
    EXPECT_TRUE(player.IsGraphReady());

    Ptr<DShowVideoResource> empty(new DShowVideoResource(nullptr, 0));
    EXPECT_TRUE(log.Contains("Video Memory Buffer is NULL"));
    EXPECT_EQ(empty->GetFilter(), nullptr);
}

TEST_F(DSVideoPlayerTest, BrokenVideosMakeNoPlayer)
{
    const struct {
        const char* name;
        size_t keep;
        bool garble;
        const char* message;
    } cases[] = {
        {"garbage", 0, true, "could not render source output pin"},
        {"truncated header", 200, false, "could not render source output pin"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the message of one from satisfying the check of the
        // next.
        LogCapture log(Ro3::gLogVideorenderer);
        std::vector<uint8_t> bytes = c.garble ? std::vector<uint8_t>(5000, 0x33)
                                              : std::vector<uint8_t>(mBytes.begin(), mBytes.begin() + c.keep);
        Ptr<DShowVideoResource> resource(new DShowVideoResource(bytes.data(), static_cast<int64_t>(bytes.size())));
        DSVideoPlayer player(resource.Get());
        EXPECT_FALSE(player.IsGraphReady()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        // Play and Update are called even without a graph: they must neither write a picture nor
        // make an image possible.
        player.Play(true);
        player.Update(1.0, 0.1);
        EXPECT_EQ(player.GetFramesWritten(), 0) << c.name;
        EXPECT_FALSE(player.CreateImage()) << c.name;
    }
    LogCapture log(Ro3::gLogVideorenderer);
    DSVideoPlayer none(nullptr);
    EXPECT_TRUE(log.Contains("VideoResource is not DirectShow or not present"));
}

} // namespace
