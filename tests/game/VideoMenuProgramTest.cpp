// The race video menu of the game program, as a player uses it: "Video" in
// the main menu, past the notice for players who are not logged in, the demo
// track in the track selection, and the video menu, which finds the run of
// the last video (the profile's "videoghosts" names the local player
// "DemoRacer", whose training run on the demo track is stored). The player
// closes the ghost list, picks the next camera and goes back to the first,
// the TV camera, in the options, and records: the replay
// runs to its end into a video on the desktop, and the menu comes back. The
// video is read back through the game's own video reader: the chosen size, a
// frame count that fits the run, the edition's intro first and outro last,
// and the skier in every picture between. Screens are kept in
// test-output/video_menu/.
//
// The window is 400 x 300 (an option the test adds to its copy of the demo
// content): a recording draws every frame at 100 frames per second of the
// race, and a small window keeps the run short. The player chose a size on
// another screen, 320 x 256 (not the window's shape) at 250 kbit/s: the
// options show it whole as "Custom", the video is recorded (scaled) at that
// size and bit rate, and the profile keeps it. The
// box that says where the video went takes Return and Escape while it is
// open, not the replay behind it.
#include "media/video/MediaInput.h"
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VideoMenuProgramTestLocal {

std::string VideoMenuReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first element named so below (and with) the element whose "id" is id.
TiXmlElement* VideoMenuFindById(TiXmlElement* element, const char* name, const char* id)
{
    for (; element != nullptr; element = element->NextSiblingElement()) {
        const char* own = element->Attribute("id");
        if (element->ValueStr() == name && own != nullptr && std::string(own) == id)
            return element;
        if (TiXmlElement* found = VideoMenuFindById(element->FirstChildElement(), name, id))
            return found;
    }
    return nullptr;
}

// The mean of each plane of a decoded picture: Y, then U and V (128 is grey);
// and the share of the picture in the warm reds and oranges of the skier's
// suit (V well above grey), which neither snow, sky nor trees have.
struct PictureMeans {
    double y = 0.0;
    double u = 0.0;
    double v = 0.0;
    double suit = 0.0;
};

double ShareOfSuitColours(const AVFrame* frame, int width, int height)
{
    if (frame->data[2] == nullptr || width <= 0 || height <= 0)
        return 0.0;
    int warm = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (frame->data[2][static_cast<size_t>(row) * frame->linesize[2] + column] > 165)
                ++warm;
    return static_cast<double>(warm) / (static_cast<double>(width) * height);
}

bool MeanOfPlane(const AVFrame* frame, int plane, int width, int height, double& mean)
{
    if (frame->data[plane] == nullptr || width <= 0 || height <= 0)
        return false;
    double sum = 0.0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            sum += frame->data[plane][static_cast<size_t>(row) * frame->linesize[plane] + column];
    mean = sum / (static_cast<double>(width) * height);
    return true;
}

struct VideoFacts {
    bool opened = false;
    int width = 0;
    int height = 0;
    int frames = 0;
    std::vector<PictureMeans> pictures;
    // What the file's video stream spends: the bytes of its packets over the
    // time their timestamps span, in kbit/s; and that time in seconds.
    double spentKbits = 0.0;
    double seconds = 0.0;
};

// The bit rate the file's video stream spends, from the file alone.
void MeasureBitRate(const std::string& path, VideoFacts& facts)
{
    Ro3::MediaInput input;
    if (!input.OpenFile(path))
        return;
    int32_t stream = -1;
    for (int32_t i = 0; i < input.GetStreamCount() && stream < 0; ++i)
        if (input.IsVideoStream(i))
            stream = i;
    if (stream < 0)
        return;
    AVPacket* packet = av_packet_alloc();
    int64_t bytes = 0;
    int64_t packets = 0;
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    while (packet != nullptr && input.ReadPacket(packet) == Ro3::MediaInput::Result::Done) {
        if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
            bytes += packet->size;
            ++packets;
            const int64_t time = input.ToUnits(stream, packet->pts);
            first = std::min(first, time);
            last = std::max(last, time);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (packets < 2 || last <= first)
        return;
    // The last picture stands for as long as the others do on average.
    const double span = static_cast<double>(last - first) * static_cast<double>(packets) / (packets - 1);
    facts.seconds = span / static_cast<double>(Ro3::MediaInput::kUnitsPerSecond);
    facts.spentKbits = static_cast<double>(bytes) * 8.0 / facts.seconds / 1000.0;
}

// Every picture of the file's video, decoded.
VideoFacts DecodeVideo(const std::string& path)
{
    VideoFacts facts;
    Ro3::MediaInput input;
    if (!input.OpenFile(path) || !input.OpenVideoDecoder())
        return facts;
    facts.opened = true;
    facts.width = input.GetVideoWidth();
    facts.height = input.GetVideoHeight();
    int64_t time = 0;
    while (input.DecodeVideoFrame(time) == Ro3::MediaInput::Result::Done) {
        ++facts.frames;
        const AVFrame* frame = input.GetFrame();
        PictureMeans means;
        // The writer's pictures are 4:2:0: chroma planes of half the size.
        if (frame->format == AV_PIX_FMT_YUV420P && MeanOfPlane(frame, 0, frame->width, frame->height, means.y) &&
            MeanOfPlane(frame, 1, frame->width / 2, frame->height / 2, means.u) &&
            MeanOfPlane(frame, 2, frame->width / 2, frame->height / 2, means.v)) {
            means.suit = ShareOfSuitColours(frame, frame->width / 2, frame->height / 2);
            facts.pictures.push_back(means);
        }
    }
    return facts;
}

TEST(VideoMenuProgram, ARunOfTheLastVideoIsRecordedFromTheVideoMenuToTheDesktop)
{
    TempFolder content;
    ASSERT_EQ(Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("content_generator"),
                                          {std::string(RO3_SOURCE_DIR) + "/content", content.Path()},
                                          content.Path(), {}),
              0);
    // A small window among the edition's resolutions, chosen in the player's option file.
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((content.Path() + "AppConfig.xml").c_str()));
    TiXmlElement* resolutions = VideoMenuFindById(config.RootElement(), "attribute", "resolution");
    ASSERT_NE(resolutions, nullptr);
    TiXmlElement small("option");
    small.SetAttribute("id", "400x300");
    resolutions->InsertBeforeChild(resolutions->FirstChildElement("option"), small);
    ASSERT_TRUE(config.SaveFile((content.Path() + "AppConfig.xml").c_str()));
    Ro3Test::GameProgramRun game(content.Path());
    TiXmlDocument options;
    ASSERT_TRUE(options.LoadFile((content.Path() + "SystemConfig.xml").c_str()));
    TiXmlElement* chosen = VideoMenuFindById(options.RootElement(), "attribute", "resolution");
    ASSERT_NE(chosen, nullptr);
    chosen->SetAttribute("selected", "400x300");
    ASSERT_TRUE(options.SaveFile((game.WorkFolder() + "SystemConfig.xml").c_str()));

    // ann's last video showed DemoRacer's training run; DemoRacer plays on
    // this machine too. No desktop folder exists yet.
    const std::string run = VideoMenuReadText(content.Path() + "records/demo_training.txt");
    ASSERT_FALSE(run.empty());
    std::filesystem::create_directories(std::filesystem::path(game.ProfileFile()).parent_path());
    std::ofstream(game.ProfileFile())
        << "<profiles active='ann'>"
           "<profile id='ann'><player nickname='ann' showagb='0'/><selected track='demo'/>"
           "<video resolutionX='320' resolutionY='256' bitrate='250'/>"
           "<videoghosts><ghost position='0' type='0' name='DemoRacer'/></videoghosts></profile>"
           "<profile id='DemoRacer'><player nickname='DemoRacer' showagb='0'/><selected track='demo'/>"
           "<trainingraces><trainingrace track='demo' weather='3' racedata='"
        << run << "'/></trainingraces></profile></profiles>";

    const std::filesystem::path shots = std::filesystem::absolute("test-output/video_menu");
    std::filesystem::create_directories(shots);
    const char* const names[] = {"videomenu.png", "options.png", "recording.png", "finished.png", "box_closed.png"};
    for (const char* name : names)
        std::filesystem::remove(shots / name);
    auto shot = [&shots](const char* name) { return "shot " + (shots / name).string() + "\n"; };
    const std::string steps =
        "0 until StateMenuMain\n"
        "0.3 click mainmenu/video\n"
        "0 until Ro3.Menu::StateVideoNotice/videonotice\n"
        // The focus rests on "stay offline".
        "0.3 key Return\n"
        "0 until StateMenuTrackSelection\n"
        "0 until StateMenuTrackSelection/trackselection/back\n"
        "0.3 key Return\n"
        // The menu opens with its ghost list on top of it.
        "0 until StateRaceLiveGhostVideoMenu/race_videomenu_ghosts\n"
        "0.5 " + shot("videomenu.png") +
        "0.2 click race_videomenu_ghosts/close\n"
        "0 until Ro3::Race.StateVideoMenu/race_videomenu/record\n"
        "0.2 click race_videomenu/options\n"
        "0 until Ro3::Race.StateVideoMenu/race_videomenu_options\n"
        "0.2 click race_videomenu_options/camera_more\n"
        // ... and back to the first, the TV camera, which films the run.
        "0.2 click race_videomenu_options/camera_less\n"
        // The options show the stored size and bit rate ("Custom"); the
        // video is recorded as they show it.
        "0.3 " + shot("options.png") +
        "0.2 click race_videomenu/record\n"
        "0 until StateRaceLiveReplay\n"
        // The notice of the recording stands on the screen, not in the video.
        "1 " + shot("recording.png") +
        // The whole run and the replay's end are recorded, then a box says
        // where the video went.
        "0 until StateRaceLiveReplay/messagebox 240\n"
        "0.3 " + shot("finished.png") +
        // The box takes the keys while it is open: Return closes it (the
        // replay behind it does not restart), then Escape leaves the replay.
        "0.2 key Return\n"
        "0.5 " + shot("box_closed.png") +
        "0.2 key Escape\n"
        "0 until StateRaceLiveGhostVideoMenu/race_videomenu_ghosts 120\n"
        "0.3 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << steps;
    const Ro3Test::GameProgramOutcome outcome = game.Run(
        {"-inputscript", game.WorkFolder() + "input.txt", "-developer", "1", "-timescale", Ro3Test::kRaceTimeScale});
    const std::string& log = outcome.log;
    EXPECT_EQ(outcome.exitCode, 0) << log;
    EXPECT_EQ(log.find("not shown after"), std::string::npos) << log;
    const char* const order[] = {"Setting display mode 400x300",
                                 "MenuModeBase: entered 'Ro3.Menu::StateVideoNotice'",
                                 "RaceLiveMode::Init: track 1 'demo', weather 3, race type 5",
                                 "until StateRaceLiveGhostVideoMenu/race_videomenu_ghosts reached",
                                 "until Ro3::Race.StateVideoMenu/race_videomenu/record reached",
                                 "until StateRaceLiveReplay reached",
                                 "StateRaceLiveReplay: a racer stopped, finish state 0, time",
                                 "WmvCapture: the race video is",
                                 "until StateRaceLiveReplay/messagebox reached",
                                 "until StateRaceLiveGhostVideoMenu/race_videomenu_ghosts reached",
                                 "GameInputScript: quit"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.find("no button"), std::string::npos) << log;
    for (const char* name : names) {
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name;
    }

    // One video on the desktop, which the game made, and nothing left behind.
    std::vector<std::filesystem::path> videos;
    std::error_code noDesktop;
    for (const auto& entry : std::filesystem::directory_iterator(game.HomeFolder() + "Desktop", noDesktop))
        videos.push_back(entry.path());
    ASSERT_EQ(videos.size(), 1u) << log;
    EXPECT_EQ(videos[0].filename().string().rfind("GameVideo-", 0), 0u) << videos[0];
    EXPECT_EQ(videos[0].extension(), ".wmv");
    for (const char* temporary : {"main.wmv", "tmp.wmv"})
        EXPECT_FALSE(std::filesystem::exists(game.WorkFolder() + temporary)) << temporary;

    VideoFacts video = DecodeVideo(videos[0].string());
    ASSERT_TRUE(video.opened);
    // What the options showed: 320x256 at 250 kbit/s. The bit rate is
    // measured from the file: on this calm picture the encoder spends no more
    // than some 650 kbit/s however much it is given (6000 spent 640), so the
    // player's rate is one the picture needs more than (236 spent here).
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 256);
    MeasureBitRate(videos[0].string(), video);
    EXPECT_GT(video.seconds, 30.0);
    EXPECT_GT(video.spentKbits, 125.0);
    EXPECT_LT(video.spentKbits, 375.0);
    // 25 frames a second of the run, then of the replay's 10 s end after it,
    // and about a second each of intro and outro.
    const size_t stopped = log.find("a racer stopped, finish state 0, time ");
    const int runMs = std::atoi(log.c_str() + stopped + 38);
    ASSERT_GT(runMs, 20000) << log.substr(stopped, 80);
    const int runFrames = runMs / 40;
    EXPECT_GT(video.frames, runFrames + 10 * 25);
    EXPECT_LT(video.frames, runFrames + 10 * 25 + 150);
    ASSERT_EQ(static_cast<int>(video.pictures.size()), video.frames);
    // The intro's title card is blue, the outro's red, the race between them
    // the bright snow of the slope.
    const PictureMeans first = video.pictures.front();
    const PictureMeans middle = video.pictures[video.pictures.size() / 2];
    const PictureMeans last = video.pictures.back();
    EXPECT_GT(first.u, 140.0);
    EXPECT_LT(first.v, 128.0);
    EXPECT_GT(last.v, 140.0);
    EXPECT_LT(last.u, 128.0);
    EXPECT_GT(middle.y, 150.0);
    // The TV camera shows the skier in every picture of the run and of the
    // replay's end: its suit covers about 1 percent of the picture, a little
    // less while a camera that just took over zooms in; far off in a wide
    // view it would cover a tenth of a percent and less.
    size_t introEnd = 0;
    while (introEnd < video.pictures.size() && video.pictures[introEnd].u > 140.0)
        ++introEnd;
    const size_t raceEnd = std::min(video.pictures.size(), introEnd + runFrames + 10 * 25);
    int withoutSkier = 0;
    for (size_t i = introEnd; i < raceEnd; ++i) {
        if (video.pictures[i].suit < 0.002 && ++withoutSkier <= 5)
            ADD_FAILURE() << "picture " << i << " of the race shows the skier's suit on only "
                          << video.pictures[i].suit * 100.0 << " % of it";
    }
    EXPECT_EQ(withoutSkier, 0) << "of " << raceEnd - introEnd << " pictures of the race";

    // The profile keeps the chosen size and bit rate, the camera chosen in
    // the menu (not the fly-over the menu shows) and the run of the video.
    TiXmlDocument profiles;
    ASSERT_TRUE(profiles.LoadFile(game.ProfileFile().c_str()));
    TiXmlElement* ann = VideoMenuFindById(profiles.RootElement(), "profile", "ann");
    ASSERT_NE(ann, nullptr);
    TiXmlElement* stored = ann->FirstChildElement("video");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->Attribute("resolutionX"), "320");
    EXPECT_STREQ(stored->Attribute("resolutionY"), "256");
    EXPECT_STREQ(stored->Attribute("bitrate"), "250");
    EXPECT_STREQ(stored->Attribute("camera"), "tv");
    TiXmlElement* ghosts = ann->FirstChildElement("videoghosts");
    ASSERT_NE(ghosts, nullptr);
    TiXmlElement* ghost = ghosts->FirstChildElement("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_STREQ(ghost->Attribute("name"), "DemoRacer");
    EXPECT_STREQ(ghost->Attribute("type"), "0");
    EXPECT_EQ(ghost->NextSiblingElement("ghost"), nullptr);
}

} // namespace VideoMenuProgramTestLocal
