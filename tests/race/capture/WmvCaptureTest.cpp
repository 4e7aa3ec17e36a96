/*
 * Records short made-up races into WMV files and probes the results for streams, packets, times
 * and leftovers. RigCapture replaces the screen, the file lookup, the desktop and the clock, so a
 * run of Initialize, CaptureFrame and FinishRecording stays inside one temporary folder:
 * intermediates go to its work folder, finished videos to its desktop. The static helpers for
 * blending, scaling and naming are checked on plain data without a recording. The last tests
 * install RigCapture through Capture::SetFactory and let a race mode drive it.
 */
#include "race/capture/WmvCapture.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "media/video/MediaOutput.h"
#include "race/base/RaceModeBase.h"

#include "media/video/VideoTestFiles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using Ro3::Capture;
using Ro3::String;
using Ro3::WmvCapture;

namespace {

// The capture with the game around it replaced: a render size, frames of one
// flat value each, the edition's video files from a folder, a fixed clock.
class RigCapture : public WmvCapture {
public:
    RigCapture(const Settings& settings, const TempFolder& folder, int32_t renderWidth, int32_t renderHeight)
        : WmvCapture(settings), mFolder(folder), mRenderWidth(renderWidth), mRenderHeight(renderHeight)
    {
        // The work folder is set before any test can call Initialize. Both folders are made here,
        // so a test that needs a missing desktop has to choose another name.
        SetWorkFolder(folder.Path() + "work/");
        std::filesystem::create_directories(folder.Path() + "work");
        std::filesystem::create_directories(folder.Path() + "desktop");
    }

    String intro;
    String outro;
    String music = "music.wma";
    bool configured = true;
    // Under the test's folder.
    std::string desktop = "desktop/";
    std::time_t now = 1767582420; // 2026-01-05 03:07 UTC
    int32_t framesRead = 0;

protected:
    bool GetRenderSize(int32_t& width, int32_t& height) override
    {
        width = mRenderWidth;
        height = mRenderHeight;
        return true;
    }
    void ReadFrame(uint8_t* destination, int32_t width, int32_t height) override
    {
        // The levels run 10, 20, 30, 40 and start again, so with four sub-frames each video frame
        // averages to 25. The counter also tells a test whether the capture asked for a picture at
        // all.
        std::fill(destination, destination + static_cast<size_t>(width) * height * 3,
                  static_cast<uint8_t>(10 * (framesRead % 4 + 1)));
        ++framesRead;
    }
    bool GetVideoFiles(String& introOut, String& outroOut, String& musicOut, String& name) override
    {
        introOut = intro;
        outroOut = outro;
        musicOut = music;
        name = "GameVideo";
        return configured;
    }
    bool LoadFile(const String& path, std::vector<uint8_t>& bytes) override
    {
        // An empty result counts as a failed load, which is how a missing music file makes the
        // start fail.
        bytes = VideoTest::ReadBytes(mFolder.Path() + path.GetText());
        return !bytes.empty();
    }
    bool FindFile(const String& path, std::string& found, bool& scrambled) override
    {
        // The path is filled in even when nothing is there; only the return value says whether the
        // file exists.
        found = mFolder.Path() + path.GetText();
        scrambled = false;
        return std::filesystem::exists(found);
    }
    std::string GetDesktop() override { return mFolder.Path() + desktop; }
    std::time_t Now() override { return now; }

private:
    // Held by reference, so the test's folder has to outlive the capture.
    const TempFolder& mFolder;
    int32_t mRenderWidth;
    int32_t mRenderHeight;
};

// The plain flag goes into highQuality. With it set the result is the race alone, even if an intro
// is configured; with it clear the intro and outro are joined to the race.
Capture::Settings VideoSettings(int32_t width, int32_t height, bool plain)
{
    Capture::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.bitRate = 300;
    settings.highQuality = plain;
    return settings;
}

// Records rendered frames (4 to a video frame) and finishes.
bool Record(RigCapture& capture, int32_t rendered)
{
    // Four rendered frames make one video frame, so the tests expect a quarter of the rendered
    // count: 40 give 10.
    capture.SetSubFrames(4);
    if (!capture.Initialize())
        return false;
    for (int32_t i = 0; i < rendered; ++i)
        capture.CaptureFrame();
    // False does not mean that there is no video. After a failed join the race is still delivered,
    // and GetFinalPath is what tells whether a file landed.
    return capture.FinishRecording();
}

class WmvCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests name the clips without a folder, while RigCapture looks up the path it is
        // asked for under the test folder. The files therefore have to lie in videoencoder, where
        // the capture looks for them.
        std::filesystem::create_directories(mFolder.Path() + "videoencoder");
        ASSERT_TRUE(VideoTest::WriteMusic(mFolder.Path() + "videoencoder/music.wma", 0.5));
        ASSERT_TRUE(VideoTest::WriteClip(mFolder.Path() + "videoencoder/intro.wmv", 96, 64, 25, 1));
        ASSERT_TRUE(VideoTest::WriteClip(mFolder.Path() + "videoencoder/outro.wmv", 96, 64, 10, 1));
    }

    // Names whatever is left of the intermediates. The tests expect none after a success and after
    // a failed join alike.
    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path() + "work"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder mFolder;
};

TEST(WmvCaptureBlendTest, GroupsOfFramesAverageByShifting)
{
    // The sum is shifted, not the single values: 1 + 2 + 2 + 2 = 7 and 7 >> 2 = 1, while shifting
    // each value first would give 0. Two frames of 255 sum to 510, which no longer fits a byte,
    // and must come back as 255. Each group's size is a power of two, as a shift needs.
    const struct {
        std::vector<uint8_t> values;
        uint8_t blended;
    } cases[] = {{{10, 20, 30, 40}, 25}, {{255, 255}, 255}, {{7}, 7}, {{1, 2, 2, 2}, 1}, {{0, 0, 0, 0, 0, 0, 0, 255}, 31}};
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> frames;
        for (uint8_t value : c.values)
            frames.push_back(std::vector<uint8_t>(6, value));
        // The 99 must vanish: the result replaces what the output held and is not added to it.
        std::vector<uint8_t> out(6, 99);
        WmvCapture::Blend(frames, out);
        EXPECT_EQ(out, std::vector<uint8_t>(6, c.blended)) << c.values.size();
    }
}

// A picture whose pixel (x, y) is (x, y, 7): the sampled position shows.
std::vector<uint8_t> Positions(int32_t width, int32_t height)
{
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = &picture[(static_cast<size_t>(y) * width + x) * 3];
            // Positions from 256 on wrap in the byte, so column 300 reads as 44. Checks of large
            // positions have to cast their expected value the same way.
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 7;
        }
    return picture;
}

TEST(WmvCaptureScaleTest, AWiderPictureGetsBarsAboveAndBelow)
{
    // Halving 1280 x 720 to the target's width leaves 360 of 480 rows, so the bars take 60 rows
    // each. The picture fills rows 60 to 419, and rows 59 and 420 are the bar rows next to it.
    const std::vector<uint8_t> source = Positions(1280, 720);
    std::vector<uint8_t> target(640 * 480 * 3, 0);
    WmvCapture::ConvertInto(source.data(), 1280, 720, target.data(), 640, 480);
    auto row = [&](int32_t y) { return &target[static_cast<size_t>(y) * 640 * 3]; };
    for (int32_t y : {0, 59, 420, 479})
        EXPECT_TRUE(std::all_of(row(y), row(y) + 640 * 3, [](uint8_t b) { return b == 0; })) << y;
    // Row 60 is source row 0, row 419 source row trunc(359 x 2) = 718;
    // column 5 is source column 10; the bytes come swapped.
    EXPECT_EQ(row(60)[5 * 3 + 0], 7);
    EXPECT_EQ(row(60)[5 * 3 + 1], 0);
    EXPECT_EQ(row(60)[5 * 3 + 2], 10);
    // Row 718 is stored as 718 - 512 = 206, hence the cast.
    EXPECT_EQ(row(419)[1 * 3 + 1], static_cast<uint8_t>(718));
}

TEST(WmvCaptureScaleTest, ANarrowerPictureFillsEveryRow)
{
    const std::vector<uint8_t> source = Positions(640, 480);
    std::vector<uint8_t> target(640 * 360 * 3, 0);
    WmvCapture::ConvertInto(source.data(), 640, 480, target.data(), 640, 360);
    // The picture is squeezed in height instead of getting bars at the sides. The columns match
    // one to one, so column 3 stays 3, while row 3 takes source row 4 and row 359 takes 478, cut
    // off from 478.67.
    for (int32_t y : {0, 1, 2, 3, 180, 359}) {
        const uint8_t* pixel = &target[(static_cast<size_t>(y) * 640 + 3) * 3];
        EXPECT_EQ(pixel[0], 7) << y;
        EXPECT_EQ(pixel[1], static_cast<uint8_t>(y * 480 / 360)) << y;
        EXPECT_EQ(pixel[2], 3) << y;
    }
}

TEST(WmvCaptureScaleTest, TheSameSizeOnlySwapsTheBytes)
{
    const std::vector<uint8_t> source = Positions(4, 2);
    std::vector<uint8_t> target(4 * 2 * 3, 0);
    WmvCapture::ConvertInto(source.data(), 4, 2, target.data(), 4, 2);
    // Pixel p is compared with pixel p, so this also shows that the rows are not turned upside
    // down.
    for (size_t p = 0; p < 8; ++p) {
        EXPECT_EQ(target[p * 3 + 0], source[p * 3 + 2]);
        EXPECT_EQ(target[p * 3 + 1], source[p * 3 + 1]);
        EXPECT_EQ(target[p * 3 + 2], source[p * 3 + 0]);
    }
}

TEST(WmvCaptureNameTest, TheFinalNameCarriesTheMinuteAndNeverReplacesAFile)
{
    // The parts carry no leading zeros and stop at the minute, so two recordings within one minute
    // get the same text and need the number that FinalPath adds.
    EXPECT_EQ(WmvCapture::DateText(1767582420), "2026-1-5-3-7");
    EXPECT_EQ(WmvCapture::DateText(1798761540), "2026-12-31-23-59");
    std::map<std::string, bool> taken;
    // The lookup is passed in, so the clashes below need no files on disk.
    auto exists = [&taken](const std::string& path) { return taken.count(path) != 0; };
    EXPECT_EQ(WmvCapture::FinalPath("/home/a/Desktop/", "GameVideo", "2026-1-5-3-7", exists),
              "/home/a/Desktop/GameVideo-2026-1-5-3-7.wmv");
    // A folder given without its closing slash gets one.
    EXPECT_EQ(WmvCapture::FinalPath("/home/a/Desktop", "Race", "2026-1-5-3-7", exists),
              "/home/a/Desktop/Race-2026-1-5-3-7.wmv");
    taken["/d/V-1.wmv"] = true;
    // The first clash gets number 2, and counting goes on until a free name turns up.
    EXPECT_EQ(WmvCapture::FinalPath("/d/", "V", "1", exists), "/d/V-1-2.wmv");
    taken["/d/V-1-2.wmv"] = true;
    EXPECT_EQ(WmvCapture::FinalPath("/d/", "V", "1", exists), "/d/V-1-3.wmv");
}

TEST_F(WmvCaptureTest, APlainRecordingBecomesAVideoWithSoundOnTheDesktop)
{
    RigCapture capture(VideoSettings(64, 48, true), mFolder, 64, 48);
    capture.intro = "intro.wmv";
    ASSERT_TRUE(Record(capture, 40));
    EXPECT_EQ(capture.GetFinalPath(), mFolder.Path() + "desktop/GameVideo-2026-1-5-3-7.wmv");
    const VideoTest::FileFacts facts = VideoTest::Probe(capture.GetFinalPath());
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.AudioStreams(), 1);
    // 40 rendered frames, 4 to a video frame; the intro is left out.
    EXPECT_EQ(facts.FirstVideo()->packets, 10);
    EXPECT_NEAR(facts.FirstVideo()->frameRate, 25.0, 0.01);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(WmvCaptureTest, IntroRaceAndOutroAreJoinedInOrder)
{
    // The render size is twice the video size, so each frame is also scaled down on its way into
    // the file.
    RigCapture capture(VideoSettings(96, 64, false), mFolder, 192, 128);
    capture.intro = "intro.wmv";
    capture.outro = "outro.wmv";
    ASSERT_TRUE(Record(capture, 80));
    const VideoTest::FileFacts facts = VideoTest::Probe(capture.GetFinalPath());
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.AudioStreams(), 1);
    // The intro (1 s, recoded to 30 frames a second), 20 race frames, the
    // outro (0.4 s).
    const VideoTest::StreamFacts* video = facts.FirstVideo();
    // A lower bound, because recoding the intro to a higher frame rate can give it more than its
    // 25 pictures.
    EXPECT_GE(video->packets, 25 + 20 + 10);
    EXPECT_NEAR(static_cast<double>(facts.durationMs), 1000.0 + 800.0 + 400.0, 250.0);
    // The times must rise across the joints too. A part that was not moved behind the one before
    // it would start again near zero and fail here.
    for (size_t i = 1; i < video->times.size(); ++i)
        EXPECT_GT(video->times[i], video->times[i - 1]) << i;
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(WmvCaptureTest, AFailedJoinKeepsTheRaceVideoAndReportsIt)
{
    // An outro that cannot be read: the joined intro and race stay.
    mFolder.Write("videoencoder/broken.wmv", std::string(4000, 'x'));
    // The minimum is what must survive: 25 intro pictures and 10 race frames when only the outro
    // fails, the 10 race frames when the intro is unreadable or missing.
    const struct {
        const char* intro;
        const char* outro;
        int32_t minimumFrames;
    } cases[] = {{"intro.wmv", "broken.wmv", 25 + 10}, {"broken.wmv", "outro.wmv", 10}, {"missing.wmv", "", 10}};
    std::time_t now = 1767582420;
    for (const auto& c : cases) {
        RigCapture capture(VideoSettings(96, 64, false), mFolder, 96, 64);
        capture.intro = c.intro;
        capture.outro = c.outro;
        capture.now = now;
        // Moving the clock on by a minute gives each case its own file name, as all of them share
        // one desktop.
        now += 60;
        EXPECT_FALSE(Record(capture, 40)) << c.intro << " " << c.outro;
        ASSERT_FALSE(capture.GetFinalPath().empty()) << c.intro << " " << c.outro;
        const VideoTest::FileFacts facts = VideoTest::Probe(capture.GetFinalPath());
        ASSERT_TRUE(facts.readable) << c.intro << " " << c.outro;
        EXPECT_GE(facts.FirstVideo()->packets, c.minimumFrames) << c.intro << " " << c.outro;
        EXPECT_TRUE(WorkFiles().empty()) << c.intro << " " << c.outro;
    }
}

TEST_F(WmvCaptureTest, AMissingDesktopFolderIsMadeForTheJoinedVideo)
{
    RigCapture capture(VideoSettings(96, 64, false), mFolder, 96, 64);
    capture.intro = "intro.wmv";
    capture.outro = "outro.wmv";
    capture.desktop = "home/Desktop/";
    // Makes sure that the folder found later was made by the recording and not by the rig, which
    // only prepares the default desktop.
    ASSERT_FALSE(std::filesystem::exists(mFolder.Path() + "home"));
    ASSERT_TRUE(Record(capture, 40));
    EXPECT_EQ(capture.GetFinalPath(), mFolder.Path() + "home/Desktop/GameVideo-2026-1-5-3-7.wmv");
    const VideoTest::FileFacts facts = VideoTest::Probe(capture.GetFinalPath());
    ASSERT_TRUE(facts.readable);
    // The intro's 30 frames, the race's 10 and the outro's.
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_GE(facts.FirstVideo()->packets, 25 + 10 + 10);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(WmvCaptureTest, TwoRecordingsOfOneMinuteKeepBothFiles)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        RigCapture capture(VideoSettings(64, 48, true), mFolder, 64, 48);
        // The lengths differ on purpose: 8 rendered frames give 2 video frames and 12 give 3, so
        // the packet counts below show which recording each file holds.
        ASSERT_TRUE(Record(capture, 8 + 4 * i));
        paths.push_back(capture.GetFinalPath());
    }
    ASSERT_NE(paths[0], paths[1]);
    EXPECT_EQ(VideoTest::Probe(paths[0]).FirstVideo()->packets, 2);
    EXPECT_EQ(VideoTest::Probe(paths[1]).FirstVideo()->packets, 3);
}

TEST_F(WmvCaptureTest, NothingIsRecordedWithoutConfigurationOrMusic)
{
    RigCapture unconfigured(VideoSettings(64, 48, true), mFolder, 64, 48);
    unconfigured.configured = false;
    EXPECT_FALSE(unconfigured.Initialize());
    RigCapture silent(VideoSettings(64, 48, true), mFolder, 64, 48);
    silent.music = "none.wma";
    EXPECT_FALSE(silent.Initialize());
    // After a failed start the capture must not touch the screen, so the read count stays 0.
    silent.CaptureFrame();
    EXPECT_EQ(silent.framesRead, 0);
    EXPECT_FALSE(silent.FinishRecording());
    EXPECT_TRUE(silent.GetFinalPath().empty());
    // Nothing for the player: the race mode must not announce a video.
    EXPECT_FALSE(silent.Finish());
}

TEST_F(WmvCaptureTest, ARaceVideoThatLandedWithoutItsClipsIsStillThereForThePlayer)
{
    mFolder.Write("videoencoder/broken.wmv", std::string(4000, 'x'));
    RigCapture capture(VideoSettings(96, 64, false), mFolder, 96, 64);
    capture.intro = "broken.wmv";
    // The same steps as in Record, but ending with Finish, whose answer is the one meant for the
    // player.
    capture.SetSubFrames(4);
    ASSERT_TRUE(capture.Initialize());
    for (int32_t i = 0; i < 40; ++i)
        capture.CaptureFrame();
    // The player is told that the video is not what was asked for.
    EXPECT_FALSE(capture.Finish());
    EXPECT_TRUE(std::filesystem::exists(capture.GetFinalPath()));
}

TEST_F(WmvCaptureTest, AClipThatFailsWhileRecodingLeavesNoTemporaryFile)
{
    // One picture and half a minute of sound after it: the recoder has begun
    // writing when it gives up on the clip.
    {
        Ro3::MediaOutput clip;
        ASSERT_TRUE(clip.Open(mFolder.Path() + "videoencoder/long.wmv"));
        const int32_t video = clip.AddVideoEncoder("wmv1", 96, 64, 400000, 400000, 20000000, 0);
        const int32_t sound = clip.AddAudioEncoder(22050, 1, 32000);
        ASSERT_TRUE(clip.Begin());
        const std::vector<uint8_t> picture(96 * 64 * 3, 100);
        ASSERT_TRUE(clip.WriteVideoFrame(video, picture.data(), 96 * 3, 0));
        // 22050 samples a second for 30 seconds, in one channel: 661500 samples behind a single
        // picture at time 0.
        const std::vector<float> samples(22050 * 30, 0.1f);
        ASSERT_TRUE(clip.WriteAudioSamples(sound, samples.data(), static_cast<int32_t>(samples.size())));
        ASSERT_TRUE(clip.End());
    }
    // The clip is met once as the first part and once after the intro has already been joined, so
    // both stages have to tidy up.
    const struct {
        const char* intro;
        const char* outro;
    } cases[] = {{"long.wmv", ""}, {"intro.wmv", "long.wmv"}};
    std::time_t now = 1767582420;
    for (const auto& c : cases) {
        RigCapture capture(VideoSettings(96, 64, false), mFolder, 96, 64);
        capture.intro = c.intro;
        capture.outro = c.outro;
        capture.now = now;
        now += 60;
        // A new log for each case, so the message of the first cannot satisfy the check of the
        // second.
        LogCapture log;
        EXPECT_FALSE(Record(capture, 40)) << c.intro << " " << c.outro;
        EXPECT_TRUE(log.Contains("Recompression failed.")) << c.intro << " " << c.outro;
        EXPECT_TRUE(WorkFiles().empty()) << c.intro << " " << c.outro;
        EXPECT_TRUE(std::filesystem::exists(capture.GetFinalPath())) << c.intro << " " << c.outro;
    }
}

// A race mode recording through the installed factory: the frames it draws
// while recording become the video's frames.
class RecordingApplication : public Ro3::Application {
public:
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    bool PostStartup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
};

class RecordingRaceMode : public Ro3::RaceModeBase {
public:
    void InitCameras() override {}
    int32_t GetRaceType() override { return 2; }
};

// Records 24 frames that a race mode draws through the installed factory,
// with a capture of the test's folder made smaller than the screen; what the
// mode says on stopping is what the replay's box tells the player.
bool RecordThroughARaceMode(const TempFolder& folder, bool plain, const char* intro, int32_t& framesRead)
{
    // Declared before the system that is given its address, so it is destroyed after it.
    RecordingApplication application;
    Ro3Test::TestSystem system;
    system.Adopt(&application);
    {
        LogCapture quiet;
        Ro3::CommandLineOptions parsed("game.exe");
        application.PreStartup(nullptr, &parsed);
    }
    // Only borrowed: the mode owns the capture and deletes it on stopping. That is why the read
    // count is copied out before StopRecording.
    RigCapture* made = nullptr;
    // The lambda refers to locals and parameters of this function, so it has to be uninstalled
    // before the function returns.
    Capture::SetFactory([&](const Capture::Settings& settings) -> Capture* {
        // The mode asks for the screen's size without a profile; the test's is smaller.
        Capture::Settings small = settings;
        small.width = plain ? 64 : 96;
        small.height = plain ? 48 : 64;
        small.highQuality = plain;
        made = new RigCapture(small, folder, small.width, small.height);
        made->intro = intro;
        return made;
    });
    bool saved = false;
    {
        RecordingRaceMode mode;
        mode.SetRecordingAllowed(true);
        EXPECT_TRUE(mode.StartRecording());
        EXPECT_NE(made, nullptr);
        if (made != nullptr) {
            for (int32_t frame = 0; frame < 24; ++frame)
                mode.Draw();
            framesRead = made->framesRead;
            // Finishing deletes the capture: its desktop is the test folder's.
            saved = mode.StopRecording();
        }
    }
    Capture::SetFactory(Capture::Factory());
    return saved;
}

TEST_F(WmvCaptureTest, ARaceModesRecordingBecomesAVideoFile)
{
    int32_t framesRead = 0;
    EXPECT_TRUE(RecordThroughARaceMode(mFolder, true, "", framesRead));
    EXPECT_EQ(framesRead, 24);
    const std::string path = mFolder.Path() + "desktop/GameVideo-2026-1-5-3-7.wmv";
    const VideoTest::FileFacts facts = VideoTest::Probe(path);
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.VideoStreams(), 1);
    EXPECT_EQ(facts.AudioStreams(), 1);
    // 24 drawn frames make 6 video frames, four to each, although this test sets no sub-frame
    // count itself.
    EXPECT_EQ(facts.FirstVideo()->packets, 6);
    EXPECT_NEAR(facts.FirstVideo()->frameRate, 25.0, 0.01);
}

TEST_F(WmvCaptureTest, ARaceModeReportsARecordingWhoseIntroCouldNotBeRecoded)
{
    mFolder.Write("videoencoder/broken.wmv", std::string(4000, 'x'));
    int32_t framesRead = 0;
    // The mode answers false although a video lies on the desktop, since it is not the one that
    // was asked for.
    EXPECT_FALSE(RecordThroughARaceMode(mFolder, false, "broken.wmv", framesRead));
    EXPECT_EQ(framesRead, 24);
    // The race video alone was kept for the player.
    const VideoTest::FileFacts facts = VideoTest::Probe(mFolder.Path() + "desktop/GameVideo-2026-1-5-3-7.wmv");
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.FirstVideo()->packets, 6);
}

} // namespace
