// The demo content's music: the edition names a loop for the menu and one for
// the demo track, both decode, and the game's main menu is heard: OpenAL
// Soft's wave back end records what the game plays while it waits there.
#include "platform/audio/OggVorbis.h"
#include "platform/audio/PcmSound.h"
#include "support/GameProgramRun.h"
#include "support/GeneratedContent.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace GameMusicProgramTestLocal {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The root mean square of every sample of the sound.
double Loudness(const Ro3::PcmSound& sound)
{
    double sum = 0.0;
    for (int16_t sample : sound.samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(sound.samples.size(), 1)));
}

// The generated content, one folder for both tests.
class GameMusicProgram : public Ro3Test::GeneratedContentSuite {};

TEST_F(GameMusicProgram, TheEditionNamesALoopForTheMenuAndTheDemoTrack)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0);
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((sContent->Path() + "AppConfig.xml").c_str()));
    const TiXmlElement* edition = config.RootElement()->FirstChildElement("editions")->FirstChildElement("edition");
    ASSERT_NE(edition, nullptr);
    const TiXmlElement* music = edition->FirstChildElement("music");
    ASSERT_NE(music, nullptr);
    std::map<std::string, std::string> files;
    for (const TiXmlElement* track = music->FirstChildElement("track"); track != nullptr;
         track = track->NextSiblingElement("track"))
        files[track->Attribute("id")] = track->Attribute("file");
    for (const char* id : {"menu", "demo"}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(files.count(id), 1u);
        const std::vector<uint8_t> bytes = ReadBytes(sContent->Path() + files[id]);
        // A loop long enough not to tire at once, short enough to stay small.
        const double seconds = Ro3::OggVorbisSeconds(bytes.data(), bytes.size());
        EXPECT_GT(seconds, 5.0);
        EXPECT_LT(seconds, 60.0);
    }
}

TEST_F(GameMusicProgram, TheMainMenuIsHeard)
{
    ASSERT_EQ(sContent->GeneratorExit(), 0);
    TempFolder sound;
    const std::string wave = sound.Path() + "menu.wav";
    sound.Write("alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                               "frequency = 22050\nhrtf = false\n[wave]\nfile = " + wave + "\n");
    Ro3Test::GameProgramRun game(sContent->Path());
    std::ofstream(game.WorkFolder() + "input.txt") << "0 until StateMenuMain\n3 quit\n";
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-inputscript", game.WorkFolder() + "input.txt"},
                 {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", sound.Path() + "alsoft.conf"}});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    ASSERT_TRUE(run.Logged("until StateMenuMain reached")) << run.log;
    const std::vector<uint8_t> bytes = ReadBytes(wave);
    Ro3::PcmSound heard;
    ASSERT_TRUE(Ro3::ParseWave(bytes.data(), bytes.size(), heard)) << bytes.size() << " bytes\n" << run.log;
    // The three seconds at the menu at least.
    EXPECT_GT(heard.Seconds(), 2.5);
    // Silence is 0; the music at half the default music volume is some
    // thousands.
    EXPECT_GT(Loudness(heard), 300.0) << run.log;
}

} // namespace GameMusicProgramTestLocal
