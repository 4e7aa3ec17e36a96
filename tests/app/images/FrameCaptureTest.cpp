/*
 * Checks two ways of turning the renderer's frame into a picture file: averaging several frames
 * into a JPEG, and saving one frame as a PNG named by the time. A test renderer fills the buffer
 * with known bytes, and the saved files are loaded again for comparison. FrameCapture needs
 * Initialize before AddFrame and at least one frame before SaveJpeg, and it keeps its sums until
 * Reset. Frames arrive bottom row first, while saved pictures start with the top row. The
 * screenshot tests replace the clock, and one also the environment, for the length of the save.
 */
#include "app/images/FrameCapture.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageTestFiles.h"
#include "app/images/LoadPicture.h"
#include "app/images/SaveScreenshot.h"
#include "app/application/ServiceFactories.h"
#include "core/system/DateTime.h"
#include "render/Renderer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

namespace FrameCaptureTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Hands out a frame of one byte value everywhere and counts the reads.
class FrameRenderer : public Renderer {
public:
    // Constructing it is enough to make it the current renderer, which is how FrameCapture and the
    // screenshot service reach it without being handed it.
    FrameRenderer(int32_t width, int32_t height) : Renderer(FrameBufferDescription(), width, height) {}

    void GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        ++reads;
        lastRectangle[0] = x;
        lastRectangle[1] = y;
        lastRectangle[2] = width;
        lastRectangle[3] = height;
        // Three bytes a pixel and no padding between rows. With width 16, height 16 and topRows 8
        // a row takes 48 bytes, so topValue fills bytes 384 to 767.
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        std::fill(destination, destination + rowBytes * height, value);
        // Rows come bottom first: the top rows are the last ones.
        if (topRows > 0 && topRows <= height)
            std::fill(destination + rowBytes * (height - topRows), destination + rowBytes * height, topValue);
    }

    uint8_t value = 0;
    // With topRows above 0, the frame's top rows hold topValue instead.
    int32_t topRows = 0;
    uint8_t topValue = 0;
    int reads = 0;
    int32_t lastRectangle[4] = {};
};

// Every byte of the picture file, read back as RGB.
std::vector<uint8_t> ReadBack(const std::string& folder, const char* name, int32_t& width, int32_t& height)
{
    // A file that cannot be loaded gives an empty vector and leaves width and height as they were,
    // so callers start them at 0 or check the size of the result.
    Ptr<FileIO> fileIO = FolderAccess(folder);
    std::unique_ptr<Picture> picture = LoadPicture(name, *fileIO, 3);
    if (!picture)
        return {};
    width = picture->GetWidth();
    height = picture->GetHeight();
    // The bytes are copied because the picture is destroyed when this function returns.
    return std::vector<uint8_t>(picture->GetData(), picture->GetData() + static_cast<size_t>(width) * height * 3);
}

} // namespace

TEST(FrameCapture, FramesAreAveragedWithIntegerDivision)
{
    TempFolder folder;
    FrameRenderer renderer(16, 8);
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    EXPECT_EQ(capture.GetWidth(), 16);
    EXPECT_EQ(capture.GetHeight(), 8);
    renderer.value = 10;
    capture.AddFrame();
    renderer.value = 11;
    capture.AddFrame();
    EXPECT_EQ(capture.GetFrameCount(), 2);
    EXPECT_EQ(renderer.lastRectangle[2], 16);
    EXPECT_EQ(renderer.lastRectangle[3], 8);
    ASSERT_TRUE(capture.SaveJpeg((folder.Path() + "frame0001").c_str()));
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> pixels = ReadBack(folder.Path(), "frame0001.jpg", width, height);
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 8);
    // (10 + 11) / 2 is 10 in integers; the tolerance of 1 leaves room for the JPEG coding.
    for (uint8_t byte : pixels)
        ASSERT_NEAR(byte, 10, 1);
    // The sums stay until Reset.
    renderer.value = 200;
    capture.Reset();
    capture.AddFrame();
    ASSERT_TRUE(capture.SaveJpeg((folder.Path() + "frame0002").c_str()));
    // Without the Reset the two earlier frames would still count: (10 + 11 + 200) / 3 is 73, far
    // from 200.
    EXPECT_NEAR(ReadBack(folder.Path(), "frame0002.jpg", width, height)[5], 200, 1);
}

TEST(FrameCapture, AverageIsRoundedDown)
{
    // 10 and 11 average 10.5; 10, 11 and 11 average 10.67: both are stored as 10.
    struct Case {
        std::vector<uint8_t> frames;
        int expected;
    };
    // The last row sums to 765, more than a byte holds, and 765 / 4 = 191.25 is stored as 191. It
    // fails if the sums are kept in bytes or the frames are averaged pair by pair.
    const Case cases[] = {{{10, 11}, 10}, {{10, 11, 11}, 10}, {{11, 11}, 11}, {{0, 255, 255, 255}, 191}};
    TempFolder folder;
    FrameRenderer renderer(16, 8);
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    int index = 0;
    for (const Case& c : cases) {
        capture.Reset();
        for (uint8_t value : c.frames) {
            renderer.value = value;
            capture.AddFrame();
        }
        const std::string name = "frame" + std::to_string(index++);
        ASSERT_TRUE(capture.SaveJpeg((folder.Path() + name).c_str()));
        int32_t width = 0;
        int32_t height = 0;
        const std::vector<uint8_t> pixels = ReadBack(folder.Path(), (name + ".jpg").c_str(), width, height);
        ASSERT_EQ(pixels.size(), 16u * 8 * 3);
        // A picture of one grey survives the JPEG file unchanged.
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], c.expected) << name << " byte " << i;
    }
}

TEST(FrameCapture, TopRowStaysOnTopInTheSavedPicture)
{
    TempFolder folder;
    FrameRenderer renderer(16, 16);
    renderer.value = 20;
    // The split at row 8 lies on the edge of JPEG's 8 by 8 blocks, so neither grey bleeds into the
    // other.
    renderer.topRows = 8;
    renderer.topValue = 220;
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    capture.AddFrame();
    ASSERT_TRUE(capture.SaveJpeg((folder.Path() + "split").c_str()));
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> pixels = ReadBack(folder.Path(), "split.jpg", width, height);
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 16);
    // Read back rows run top to bottom.
    EXPECT_NEAR(pixels[0], 220, 3);
    // Byte 720, the first one of the last row. Were the rows not turned over, this would be 220
    // and the first byte 20.
    EXPECT_NEAR(pixels[16 * 3 * 15], 20, 3);
}

TEST(FrameCapture, SavingWithoutFramesWritesNothing)
{
    TempFolder folder;
    FrameRenderer renderer(8, 8);
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    LogCapture log;
    EXPECT_FALSE(capture.SaveJpeg((folder.Path() + "empty").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "empty.jpg"));
    EXPECT_EQ(log.Count("FrameCapture::SaveJpeg: no frame added"), 1);
    // Nor before Initialize, where there is no picture at all.
    FrameCapture unready;
    unready.AddFrame();
    EXPECT_EQ(log.Count("FrameCapture::AddFrame: not initialized"), 1);
    EXPECT_FALSE(unready.SaveJpeg((folder.Path() + "unready").c_str()));
    // A renderer is current here, yet an AddFrame before Initialize must not read from it.
    EXPECT_EQ(renderer.reads, 0);
}

TEST(FrameCapture, FailedSaveIsLogged)
{
    TempFolder folder;
    FrameRenderer renderer(8, 8);
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    capture.AddFrame();
    LogCapture log;
    // SaveJpeg does not create missing folders, unlike SaveScreenshot, so a path into one is a
    // sure way to make the save fail.
    EXPECT_FALSE(capture.SaveJpeg((folder.Path() + "no/such/folder/frame").c_str()));
    EXPECT_EQ(log.Count("FrameCapture::SaveJpeg: could not save"), 1);
}

TEST(FrameCapture, NoRendererNoSize)
{
    LogCapture log;
    FrameCapture capture;
    EXPECT_FALSE(capture.Initialize());
    EXPECT_EQ(log.Count("FrameCapture::Initialize: no usable screen size"), 1);
}

TEST(FrameCapture, SavingWaitsForTheImageLibraryLock)
{
    TempFolder folder;
    FrameRenderer renderer(8, 8);
    FrameCapture capture;
    ASSERT_TRUE(capture.Initialize());
    capture.AddFrame();
    std::atomic<bool> finished{false};
    // Held by the test's thread, so the saver has to stop at the lock before it creates the file.
    LockImageLibrary();
    std::thread saver([&]() {
        capture.SaveJpeg((folder.Path() + "locked").c_str());
        finished = true;
    });
    // Gives the saver time to reach the lock. A slow start of the thread cannot fail the test; it
    // would just make the two checks below prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished.load());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "locked.jpg"));
    // Must come before join, as the saver cannot end while the lock is held and the test would
    // wait forever.
    UnlockImageLibrary();
    saver.join();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "locked.jpg"));
}

namespace {
// A clock that stands still, so that two saves fall into the same second and the file name can be
// worked out beforehand.
int64_t FixedNow() { return 1700000000; }
} // namespace

TEST(SaveScreenshot, NamedByLocalTimeAndOverwrittenWithinASecond)
{
    TempFolder folder;
    DateTime::SetClock(&FixedNow);
    DateTime expectedTime;
    expectedTime.SetTime(FixedNow());
    char expected[64];
    // Built from DateTime's own fields and not written out, so the name fits whatever time zone
    // the test runs in.
    std::snprintf(expected, sizeof(expected), "screenshot-%04d-%02d-%02d-%02d-%02d-%02d.png",
                  expectedTime.GetYear(), expectedTime.GetMonth(), expectedTime.GetDay(), expectedTime.GetHour(),
                  expectedTime.GetMinute(), expectedTime.GetSecond());
    const std::string expectedName = expected;
    // The pictures folder may not exist yet.
    const std::string pictures = folder.Path() + "Pictures/";

    FrameRenderer renderer(4, 2);
    renderer.value = 50;
    renderer.topRows = 1;
    renderer.topValue = 150;
    String first;
    EXPECT_TRUE(SaveScreenshot(renderer, String(pictures.c_str()), &first));
    renderer.value = 60;
    renderer.topValue = 160;
    String second;
    EXPECT_TRUE(SaveScreenshot(renderer, String(pictures.c_str()), &second));
    // The clock is shared by the whole process, so it is given back before the checks.
    DateTime::SetClock(nullptr);

    EXPECT_EQ(std::string(first.GetText()), expectedName);
    EXPECT_EQ(std::string(second.GetText()), expectedName);
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> pixels = ReadBack(pictures, expectedName.c_str(), width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    ASSERT_EQ(pixels.size(), 4u * 2 * 3);
    // The second frame, its top row first.
    EXPECT_EQ(pixels[0], 160);
    EXPECT_EQ(pixels[4 * 3], 60);
    EXPECT_EQ(renderer.reads, 2);
}

TEST(SaveScreenshot, NamesCarryTheDateAndTimeWithDashes)
{
    // 2009-02-13 23:31:30 UTC, in whatever the local zone is.
    DateTime time;
    time.SetTime(1234567890);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "screenshot-%04d-%02d-%02d-%02d-%02d-%02d.png", time.GetYear(),
                  time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond());
    EXPECT_EQ(std::string(ScreenshotName(1234567890).GetText()), expected);
    // The numbers are padded with zeros, so the length is the same in every time zone even where
    // the hour or the day differs from this sample.
    EXPECT_EQ(std::string(ScreenshotName(1234567890).GetText()).size(), std::string("screenshot-2009-02-13-23-31-30.png").size());
}

TEST(SaveScreenshot, TheKeyHandlersServiceSavesIntoThePicturesFolder)
{
    // Installed at start-up; the tests that change the service table give it
    // back as they found it, so it is there whatever ran before in this process.
    ASSERT_TRUE(static_cast<bool>(GetServiceFactories().screenshot));
    TempFolder folder;
    const char* oldHome = std::getenv("HOME");
    // Copied into a string, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
    // Both variables point into the temporary folder, so the pictures folder is found there and
    // the user's own settings and pictures are left alone.
    setenv("HOME", folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() + "config").c_str(), 1);
    DateTime::SetClock(&FixedNow);
    {
        FrameRenderer renderer(4, 2);
        renderer.value = 60;
        ASSERT_EQ(Renderer::GetCurrent(), &renderer);
        GetServiceFactories().screenshot();
        // The key comes between frames: the frame drawn next is read once,
        // finished and before it is shown (after a window's swap its back
        // buffer is undefined), then no more.
        EXPECT_EQ(renderer.reads, 0);
        // Changed after the request on purpose: a saved value of 70 shows that the frame was taken
        // when it was displayed, not when the key was handled.
        renderer.value = 70;
        renderer.DisplayBackBuffer();
        EXPECT_EQ(renderer.reads, 1);
        renderer.value = 80;
        renderer.DisplayBackBuffer();
        EXPECT_EQ(renderer.reads, 1);
    }
    // Clock and environment stay replaced until here because the frame is read during
    // DisplayBackBuffer, not in the service call above.
    DateTime::SetClock(nullptr);
    setenv("HOME", savedHome.c_str(), 1);
    // A variable that was not set before is removed again, not left behind as an empty string.
    if (oldConfig != nullptr)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> pixels =
        ReadBack(folder.Path() + "Pictures/", ScreenshotName(FixedNow()).GetText(), width, height);
    EXPECT_EQ(width, 4);
    ASSERT_EQ(pixels.size(), 4u * 2 * 3);
    EXPECT_EQ(pixels[0], 70);
}

} // namespace FrameCaptureTestLocal
