// The game's menu drawn by both renderers: the real `game` program started
// headless once with the OpenGL renderer (option 0) and once with the
// Direct3D 9 renderer over its layer (option 1), each driven through the
// same menu pages with a screenshot of each; the pictures of a page are
// compared pixel by pixel. The pictures stay in test-output/renderer_pictures/ (opengl/,
// direct3d/ and the differing pixels of each page).
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/TestPaths.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace GameRendererPicturesTestLocal {

using Ro3Test::LoadPicture;
using Ro3Test::Picture;

// Sets the renderer choice of the player's option file in the run's working
// folder, and the smallest window the options offer (the runs are sooner over).
bool ChooseRenderer(const std::string& optionFile, int renderer)
{
    TiXmlDocument document;
    if (!document.LoadFile(optionFile.c_str()) || document.RootElement() == nullptr)
        return false;
    int chosen = 0;
    for (TiXmlElement* option = document.RootElement()->FirstChildElement("attribute"); option != nullptr;
         option = option->NextSiblingElement("attribute")) {
        const char* id = option->Attribute("id");
        if (id != nullptr && std::string(id) == "renderer") {
            option->SetAttribute("selected", renderer);
            ++chosen;
        } else if (id != nullptr && std::string(id) == "resolution") {
            option->SetAttribute("selected", "800x600");
            ++chosen;
        }
    }
    return chosen == 2 && document.SaveFile(optionFile.c_str());
}

// One run of the game with the renderer, playing the script.
Ro3Test::GameProgramOutcome RunWithRenderer(int renderer, const std::string& script)
{
    Ro3Test::GameProgramRun game(Ro3Test::BuildContentDir());
    EXPECT_TRUE(ChooseRenderer(game.WorkFolder() + "SystemConfig.xml", renderer));
    {
        std::ofstream out(game.WorkFolder() + "input.txt");
        out << script;
    }
    return game.Run({"-inputscript", game.WorkFolder() + "input.txt"});
}

// Differing pixels of two pictures of one size: a pixel differs when one
// of its channels is more than the threshold apart. The pixels that differ
// are written white on black into the difference file.
int DifferingPixels(const Picture& a, const Picture& b, int threshold, const std::string& differenceFile)
{
    std::vector<unsigned char> difference(a.pixels.size());
    int differing = 0;
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
        bool differs = false;
        for (int c = 0; c < 3; ++c)
            differs = differs || std::abs(a.pixels[i + c] - b.pixels[i + c]) > threshold;
        differing += differs ? 1 : 0;
        std::fill_n(difference.begin() + static_cast<std::ptrdiff_t>(i), 3, differs ? 255 : 0);
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(a.width, a.height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, difference.data());
    // The rows were read from the top: the file keeps them that way up.
    iluFlipImage();
    ilEnable(IL_FILE_OVERWRITE);
    ilSaveImage(differenceFile.c_str());
    ilDeleteImages(1, &image);
    return differing;
}

// The main menu after its start-up (and the chat's button over it), the play menu's track selection
// ("Play", then "Training"), and back through the main
// menu to the game options, each page waited for by its state. Each shot
// waits one second of the game's own time after its page: the pages pop in
// over half a second with the buttons overshooting, and the two runs' frames
// fall at different moments of that.
std::string PagesScript(const std::filesystem::path shots[3])
{
    // The chat's button comes over the menus once the chat's link is up,
    // which a busy machine may take seconds for: both runs wait for it.
    return "0 until StateMenuMain\n"
           "0 until Ro3.Xmpp::StateButton/xmpp_button\n"
           "1.0 shot " + shots[0].string() + "\n"
           "0.1 click mainmenu/play\n"
           // A key pressed while the play menu still pops in can be lost on a
           // busy machine: wait for its button and press that.
           "0 until StateMenuPlay/playmenu/training\n"
           "0.3 click playmenu/training\n"
           "0 until StateMenuTrackSelection\n"
           "1.0 shot " + shots[1].string() + "\n"
           "0.1 key Escape\n"
           "0 until StateMenuPlay/playmenu\n"
           "0.3 click playmenu/back\n"
           "0 until StateMenuMain/mainmenu\n"
           "0.3 click mainmenu/options\n"
           "0 until StateMenuOptions/optionsmenu\n"
           "0.3 click optionsmenu/application\n"
           "0 until Ro3.Menu::StateOptionsGame/optionsgame\n"
           "1.0 shot " + shots[2].string() + "\n"
           "0 quit\n";
}

// Text in two fonts and sizes with shadows, buttons, the title picture and
// the screen's background picture blended over the sky, and the track list:
// every pixel within 8 of a channel through both renderers.
TEST(GameRendererPictures, MenuPagesLookTheSameThroughBothRenderers)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/renderer_pictures");
    const char* const pages[3] = {"mainmenu", "trackselection", "optionsgame"};
    const char* const renderers[2] = {"opengl", "direct3d"};
    // A folder for each run: a screenshot is first saved under the next free
    // name of its folder.
    std::filesystem::path files[2][3];
    for (int renderer = 0; renderer < 2; ++renderer) {
        std::filesystem::create_directories(shots / renderers[renderer]);
        for (int page = 0; page < 3; ++page) {
            files[renderer][page] = shots / renderers[renderer] / (std::string(pages[page]) + ".png");
            std::filesystem::remove(files[renderer][page]);
        }
    }
    // The two runs share nothing else: they run at once.
    std::future<Ro3Test::GameProgramOutcome> runs[2];
    for (int renderer = 0; renderer < 2; ++renderer)
        runs[renderer] = std::async(std::launch::async, RunWithRenderer, renderer,
                                    PagesScript(files[renderer]));
    Picture pictures[2][3];
    for (int renderer = 0; renderer < 2; ++renderer) {
        const Ro3Test::GameProgramOutcome run = runs[renderer].get();
        EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
        // Only the Direct3D 9 system names its DirectX version.
        EXPECT_EQ(run.Logged("found directx version"), renderer == 1) << run.log;
        for (int page = 0; page < 3; ++page) {
            pictures[renderer][page] = LoadPicture(files[renderer][page].string());
            ASSERT_FALSE(pictures[renderer][page].pixels.empty()) << files[renderer][page] << "\n" << run.log;
        }
    }
    for (int page = 0; page < 3; ++page) {
        const Picture& opengl = pictures[0][page];
        const Picture& direct3d = pictures[1][page];
        ASSERT_EQ(opengl.width, 800) << pages[page];
        ASSERT_EQ(opengl.width, direct3d.width) << pages[page];
        ASSERT_EQ(opengl.height, direct3d.height) << pages[page];
        const std::string differenceFile = (shots / (std::string(pages[page]) + "_difference.png")).string();
        // A blended edge may round the other way in a few pixels.
        EXPECT_LE(DifferingPixels(opengl, direct3d, 8, differenceFile), 64)
            << pages[page] << ": " << differenceFile;
    }
}

} // namespace GameRendererPicturesTestLocal
