/*
 * Checks that a frame capture averages groups of rendered frames and writes each group as a
 * numbered PNG. GreyFrames stands in for the screen with flat grey levels, so an expected picture
 * is a single number. CaptureFolder points the capture's static default folder at a temporary
 * directory and reads the written pictures back through DevIL. The other tests cover a start that
 * must fail and the factory behind Capture::Create, which is static too, so whatever a test
 * installs it also has to take away again.
 */
#include "race/capture/PngFrameCapture.h"

#include "app/images/ImageLibrary.h"
#include "support/LogCapture.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace PngFrameCaptureTestLocal {

using namespace Ro3;

// Frames of one grey level each, from the list in turn.
class GreyFrames : public PngFrameCapture {
public:
    GreyFrames(const Settings& settings, std::vector<uint8_t> levels, int32_t width, int32_t height)
        : PngFrameCapture(settings), mLevels(std::move(levels)), mWidth(width), mHeight(height)
    {
    }

protected:
    bool GetFrameSize(int32_t& width, int32_t& height) override
    {
        width = mWidth;
        height = mHeight;
        return true;
    }
    void ReadFrame(uint8_t* destination, int32_t width, int32_t height) override
    {
        // The index wraps round, so a list may be shorter than the number of frames read. It must
        // not be empty, as the modulo would then divide by zero.
        const uint8_t level = mLevels[mNext++ % mLevels.size()];
        for (int32_t i = 0; i < width * height * 3; ++i)
            destination[i] = level;
    }

private:
    std::vector<uint8_t> mLevels;
    size_t mNext = 0;
    int32_t mWidth;
    int32_t mHeight;
};

// The process id in the path keeps test programs that run side by side apart. The directory is
// only named and emptied here; making it is left to the capture's Initialize.
class CaptureFolder {
public:
    CaptureFolder()
    {
        path = "/tmp/ro3-png-capture-" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(path);
        PngFrameCapture::SetDefaultFolder(String(path.c_str()));
    }
    ~CaptureFolder()
    {
        // The default folder outlives this object, so it is put back to the empty string before
        // the directory goes.
        PngFrameCapture::SetDefaultFolder(String());
        std::filesystem::remove_all(path);
    }
    // The first pixel's red byte of a written frame, and its size; -1 when it does not load.
    int32_t FirstByte(int32_t index, int32_t& width, int32_t& height) const
    {
        const std::string file = path + PngFrameCapture::FrameName(index).GetText();
        ImageLibraryGuard guard;
        ILuint image = 0;
        ilGenImages(1, &image);
        ilBindImage(image);
        int32_t value = -1;
        // Converting to RGB bytes makes byte 0 the red one whatever layout the file was stored in.
        // On a failed load width and height keep the caller's values.
        if (ilLoad(IL_PNG, file.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
            width = ilGetInteger(IL_IMAGE_WIDTH);
            height = ilGetInteger(IL_IMAGE_HEIGHT);
            value = ilGetData()[0];
        }
        ilDeleteImages(1, &image);
        return value;
    }
    std::string path;
};

TEST(PngFrameCapture, EachFrameIsTheAverageOfItsSubFramesAndFinishWritesTheRest)
{
    CaptureFolder folder;
    struct Case {
        int32_t subFrames;
        std::vector<uint8_t> levels;
        int32_t captured;
        std::vector<int32_t> expected;
    };
    // Averages are cut off, not rounded: 100 and 201 give 150, and 555 / 4 gives 138. A group left
    // incomplete at the finish is divided by the frames it has: 50 alone stays 50, and 40 and 80
    // give 60 although four were asked for.
    const Case cases[] = {
        {1, {10, 20, 30}, 3, {10, 20, 30}},
        {2, {10, 20, 100, 201, 50}, 5, {15, 150, 50}},
        {4, {0, 100, 200, 255}, 4, {138}},
        {4, {40, 80}, 2, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFrames);
        // Without this the three pictures of the second case would still lie there when the third
        // case checks that picture 1 does not exist.
        std::filesystem::remove_all(folder.path);
        GreyFrames capture(Capture::Settings{64, 48, 6000, false}, c.levels, 8, 6);
        capture.SetSubFrames(c.subFrames);
        ASSERT_TRUE(capture.Initialize());
        for (int32_t i = 0; i < c.captured; ++i)
            capture.CaptureFrame();
        capture.Finish();
        // Frames after the finish are not taken.
        capture.CaptureFrame();
        EXPECT_EQ(capture.GetWrittenCount(), static_cast<int32_t>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            int32_t width = 0;
            int32_t height = 0;
            EXPECT_EQ(folder.FirstByte(static_cast<int32_t>(i), width, height), c.expected[i]) << i;
            EXPECT_EQ(width, 8);
            EXPECT_EQ(height, 6);
        }
        // The name after the last expected one must be free, which also shows that the frame
        // captured after Finish was not written.
        EXPECT_FALSE(std::filesystem::exists(
            folder.path + PngFrameCapture::FrameName(static_cast<int32_t>(c.expected.size())).GetText()));
    }
}

TEST(PngFrameCapture, NoFrameSizeOrNoFolderFailsTheStart)
{
    CaptureFolder folder;
    LogCapture log;
    GreyFrames empty(Capture::Settings{}, {1}, 0, 6);
    EXPECT_FALSE(empty.Initialize());
    EXPECT_TRUE(log.Contains("PngFrameCapture::Initialize: no usable frame size"));
    empty.CaptureFrame();
    empty.Finish();
    EXPECT_EQ(empty.GetWrittenCount(), 0);

    // A file stands where the folder should be.
    std::filesystem::create_directories(folder.path);
    const std::string blocked = folder.path + "blocked";
    { std::FILE* file = std::fopen(blocked.c_str(), "w"); ASSERT_NE(file, nullptr); std::fclose(file); }
    // With the slash the regular file's own path is asked for as a folder, so it cannot be
    // created.
    PngFrameCapture::SetDefaultFolder(String((blocked + "/").c_str()));
    GreyFrames capture(Capture::Settings{}, {1}, 4, 4);
    EXPECT_FALSE(capture.Initialize());
    EXPECT_TRUE(log.Contains("PngFrameCapture::Initialize: cannot make the folder"));
}

TEST(PngFrameCapture, IsTheCaptureARaceModeMakesUnlessAnotherIsInstalled)
{
    Capture* made = Capture::Create(Capture::Settings{320, 240, 1500, false});
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<PngFrameCapture*>(made), nullptr);
    EXPECT_EQ(made->GetSettings().width, 320);
    EXPECT_EQ(made->GetSettings().bitRate, 1500);
    delete made;
    int32_t madeByFactory = 0;
    Capture::SetFactory([&madeByFactory](const Capture::Settings& settings) -> Capture* {
        ++madeByFactory;
        return new PngFrameCapture(settings);
    });
    delete Capture::Create(Capture::Settings{});
    // An empty factory brings the built-in choice back; the count of 1 below shows that the last
    // Create no longer reached the lambda.
    Capture::SetFactory(Capture::Factory());
    delete Capture::Create(Capture::Settings{});
    EXPECT_EQ(madeByFactory, 1);
}

} // namespace PngFrameCaptureTestLocal
