// The game's screenshots on an X display, where its window is double
// buffered: the input script's "shot" and the developer key F11 must save the
// frame a player sees. Reading a double-buffered window back after its swap
// gives an undefined back buffer, and llvmpipe reads its front buffer back
// black, so a picture read there was all zeros.
//
// The test runs only on a display of its own (the test command starts it
// under scripts/with-xvfb with RO3_TEST_VIDEO_DRIVER=x11, on llvmpipe); in the
// plain run under SDL's offscreen driver it is skipped, and a skip under X
// fails that run.
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace XDisplayScreenshotTestLocal {

using Ro3Test::LoadPicture;
using Ro3Test::Picture;

// What the main menu shows: its generated blue background over the whole
// frame, and the light texts of its buttons.
void ExpectTheMainMenu(const std::string& path)
{
    const Picture picture = LoadPicture(path);
    ASSERT_FALSE(picture.pixels.empty()) << path;
    double mean[3] = {0.0, 0.0, 0.0};
    size_t light = 0;
    size_t black = 0;
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
        for (int c = 0; c < 3; ++c)
            mean[c] += picture.pixels[i + c];
        light += picture.pixels[i] > 220 && picture.pixels[i + 1] > 220 && picture.pixels[i + 2] > 220 ? 1 : 0;
        black += picture.pixels[i] == 0 && picture.pixels[i + 1] == 0 && picture.pixels[i + 2] == 0 ? 1 : 0;
    }
    const size_t pixels = picture.pixels.size() / 3;
    for (double& channel : mean)
        channel /= static_cast<double>(pixels);
    EXPECT_LT(black, pixels / 10) << path;
    EXPECT_GT(mean[2], 80.0) << path;
    EXPECT_GT(mean[2], mean[0] + 30.0) << path << " red " << mean[0] << " blue " << mean[2];
    EXPECT_GT(light, 500u) << path;
}

TEST(XDisplayProgram, TheScriptsShotAndTheScreenshotKeySaveTheMenuAsShown)
{
    const char* driver = std::getenv("RO3_TEST_VIDEO_DRIVER");
    if (driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs this under scripts/with-xvfb)";
    Ro3Test::GameProgramRun game(Ro3Test::BuildContentDir());
    const std::string shot = game.WorkFolder() + "menu.png";
    // F11 (a developer's key) saves into the pictures folder of the settings home.
    const std::string pictures = game.HomeFolder() + "Pictures/";
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.5 shot " + shot + "\n"
                               "0.2 key F11\n"
                               "0.5 quit\n";
    const std::string scriptPath = game.WorkFolder() + "script.txt";
    {
        FILE* out = std::fopen(scriptPath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(script.data(), 1, script.size(), out);
        std::fclose(out);
    }
    // A program run is given no display unless it is named.
    const Ro3Test::GameProgramOutcome run = game.Run({"-developer", "1", "-inputscript", scriptPath},
                                                     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::getenv("DISPLAY")}});
    ASSERT_EQ(run.exitCode, 0) << run.log << run.output;
    // The pictures are kept in test-output/x_display/ to be looked at.
    const std::filesystem::path kept = std::filesystem::absolute("test-output/x_display");
    std::error_code ignored;
    std::filesystem::create_directories(kept, ignored);
    std::filesystem::copy_file(shot, kept / "script_shot.png", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    ExpectTheMainMenu(shot);
    std::vector<std::string> saved;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(pictures, missing))
        saved.push_back(entry.path().string());
    ASSERT_EQ(saved.size(), 1u) << run.log;
    EXPECT_TRUE(run.Logged("SaveScreenshot: saved '" + std::filesystem::path(saved[0]).filename().string() + "'"))
        << run.log;
    std::filesystem::copy_file(saved[0], kept / "key_f11.png", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    ExpectTheMainMenu(saved[0]);
    // Both pictures are the window's whole frame.
    const Picture fromScript = LoadPicture(shot);
    const Picture fromKey = LoadPicture(saved[0]);
    EXPECT_EQ(fromScript.width, fromKey.width);
    EXPECT_EQ(fromScript.height, fromKey.height);
}

} // namespace XDisplayScreenshotTestLocal
