// The generated demo track and skier: the content generator runs into a
// fresh folder, and every file the track and skier resources read must be
// there and read back through the engine's loaders with the names, counts
// and maps the race and the skier look up.
#include "app/images/DdsReader.h"
#include "app/images/LoadPicture.h"
#include "app/resources/StreamLoader.h"
#include "platform/audio/OggVorbis.h"
#include "core/files/FileIO.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "race/hud/HudMode.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "scene/animation/Animation.h"
#include "scene/animation/AnimationTrack.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/SkinningController.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/geometry/LMesh.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <algorithm>
#include <memory>
#include <spawn.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace DemoContentTestLocal {

using namespace Ro3;

class DemoContent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sContent = new TempFolder();
        std::string program = Ro3Test::ProgramPath("content_generator");
        std::string source = std::string(Ro3Test::SourceDir()) + "/content";
        std::string output = sContent->Path();
        char* argv[] = {program.data(), source.data(), output.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int status = -1;
        if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0)
            waitpid(child, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        sGeneratorExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static void TearDownTestSuite()
    {
        delete sContent;
        sContent = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(sGeneratorExit, 0);
        mFiles = new FileIO();
        mFiles->AddSearchPath(sContent->Path().c_str(), false, false);
    }

    // The top-level objects of an object file; none when it does not load.
    std::vector<Ptr<Object>> Load(const char* path)
    {
        Ptr<StreamLoader> loader;
        StreamLoader::Start(loader, mFiles, path, nullptr);
        std::vector<Ptr<Object>> roots;
        EXPECT_FALSE(loader->HasFailed()) << path;
        for (int32_t i = 0; i < loader->GetRoots().GetQuantity(); ++i)
            roots.push_back(loader->GetRoots()[i]);
        return roots;
    }

    template <class T> static T* As(Object* object)
    {
        return object != nullptr && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
    }

    static TempFolder* sContent;
    static int sGeneratorExit;
    Ptr<FileIO> mFiles;
};

TempFolder* DemoContent::sContent = nullptr;
int DemoContent::sGeneratorExit = -1;

int32_t CountBones(Spatial* spatial)
{
    auto* node = spatial != nullptr && spatial->IsDerived(Node::TYPE) ? static_cast<Node*>(spatial) : nullptr;
    if (node == nullptr)
        return 0;
    int32_t count = node->IsDerived(Bone::TYPE) ? 1 : 0;
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        count += CountBones(node->GetChild(i));
    return count;
}

TEST_F(DemoContent, TheTrackPackageHoldsTheSceneTheCourseAndSixGates)
{
    const std::vector<Ptr<Object>> package = Load("scene/demo/scene_ski");
    ASSERT_FALSE(package.empty());
    Node* scene = As<Node>(package.front().Get());
    ASSERT_NE(scene, nullptr);
    SegmentedCurvef* course = nullptr;
    bool finish = false;
    for (const Ptr<Object>& object : package) {
        if (SegmentedCurvef* curve = As<SegmentedCurvef>(object.Get())) {
            if (curve->GetName() == String("trackCurveShape"))
                course = curve;
            finish = finish || curve->GetName() == String("finish_curveShape1");
        }
    }
    ASSERT_NE(course, nullptr);
    EXPECT_TRUE(finish);
    // About 600 m along the slope, falling 25 degrees on average.
    EXPECT_GT(course->GetLength(), 600.0f);
    EXPECT_LT(course->GetLength(), 660.0f);
    const Vector3f top = course->GetPosition(0.0f);
    const Vector3f bottom = course->GetEndPoint();
    const float drop = top.y - bottom.y;
    const float across = std::sqrt((top.x - bottom.x) * (top.x - bottom.x) + (top.z - bottom.z) * (top.z - bottom.z));
    EXPECT_NEAR(std::atan2(drop, across) * 180.0f / 3.14159265f, 25.0f, 0.5f);
    // The course swings: its centre line leaves the straight line by metres.
    float widest = 0.0f;
    for (float along = 0.0f; along < course->GetLength(); along += 10.0f)
        widest = std::max(widest, std::fabs(course->GetPosition(along).x - top.x));
    EXPECT_GT(widest, 10.0f);

    Node* flags = As<Node>(scene->GetObjectByName("flags"));
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->GetQuantity(), 12); // six gates of two flags
    // Across the centre line from the nearest point of it: positive to its
    // right (looking down the slope), in metres.
    auto sideOf = [course](const Vector3f& foot) {
        const float along = course->GetDistanceAt(foot, false);
        const Vector3f onLine = course->GetPosition(along);
        const Vector3f ahead = course->GetPosition(std::min(along + 1.0f, course->GetLength())) - onLine;
        const float dx = foot.x - onLine.x;
        const float dz = foot.z - onLine.z;
        const float length = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
        return (ahead.x * dz - ahead.z * dx) / length;
    };
    for (int32_t i = 0; i < flags->GetQuantity(); ++i) {
        Node* flag = As<Node>(flags->GetChild(i));
        ASSERT_NE(flag, nullptr);
        ASSERT_GT(flag->GetQuantity(), 0);
        EXPECT_NE(As<DlodNode>(flag->GetChild(0)), nullptr) << i;
        // A fallen skier is put back on the centre line and runs on along
        // it: a flag on the line is hit again, so every flag stands beside it,
        // and each gate's two flags on either side of it.
        const float side = sideOf(flag->GetLocal().GetTranslate());
        EXPECT_GT(std::fabs(side), 2.5f) << flag->GetName().GetText();
        if (i % 2 == 1) {
            const float other = sideOf(As<Node>(flags->GetChild(i - 1))->GetLocal().GetTranslate());
            EXPECT_LT(side * other, 0.0f) << flag->GetName().GetText();
        }
    }
    for (const char* name : {"posMap0Shape", "worldShape", "clouds", "markersShape", "skier"})
        EXPECT_NE(scene->GetObjectByName(name), nullptr) << name;
    EXPECT_NE(As<LMesh>(scene->GetObjectByName("posMap0Shape")), nullptr);
}

TEST_F(DemoContent, ThePhysicsSoupTagsTheCourseAsTrackAndTheRestAsOffroad)
{
    const std::vector<Ptr<Object>> physics = Load("scene/demo/demo_physics");
    ASSERT_FALSE(physics.empty());
    PolySoup* soup = As<PolySoup>(physics.front().Get());
    ASSERT_NE(soup, nullptr);
    const int32_t track = soup->GetMaterialIndex("physTrack");
    const int32_t offroad = soup->GetMaterialIndex("physOffroad");
    ASSERT_GE(track, 0);
    ASSERT_GE(offroad, 0);
    int32_t counts[2] = {0, 0};
    for (int32_t i = 0; i < soup->GetTriangleMaterials().GetQuantity(); ++i) {
        const int32_t material = soup->GetTriangleMaterials()[i];
        ASSERT_TRUE(material == track || material == offroad) << i;
        ++counts[material == track ? 0 : 1];
    }
    EXPECT_EQ(soup->GetTriangleMaterials().GetQuantity(), soup->GetTriangles().GetQuantity());
    // The course is 32 m of a 200 m wide slope: far fewer track triangles.
    EXPECT_GT(counts[0], 500);
    EXPECT_GT(counts[1], 3 * counts[0]);
}

TEST_F(DemoContent, CamerasSkyBoxAndLensFlareLoad)
{
    int32_t cameras = 0;
    for (const Ptr<Object>& object : Load("scene/demo/demo_cam"))
        cameras += As<ReplayCamera>(object.Get()) != nullptr ? 1 : 0;
    EXPECT_GE(cameras, 3);
    const std::vector<Ptr<Object>> sky = Load("scene/sbox");
    ASSERT_FALSE(sky.empty());
    EXPECT_NE(As<Node>(sky.front().Get()), nullptr);
    const std::vector<Ptr<Object>> flare = Load("scene/lensflare/lensflare");
    ASSERT_FALSE(flare.empty());
    Node* flares = As<Node>(As<Node>(flare.front().Get())->GetObjectByName("lensflares"));
    ASSERT_NE(flares, nullptr);
    EXPECT_EQ(flares->GetQuantity(), 4);
}

TEST_F(DemoContent, TheFeatureMapMarksTheCourseInItsFirstChannel)
{
    std::unique_ptr<Picture> map = LoadPicture("textures/demo/featuremap.png", *mFiles, 3);
    ASSERT_NE(map, nullptr);
    const int32_t w = map->GetWidth();
    const int32_t h = map->GetHeight();
    ASSERT_GT(w, 0);
    const uint8_t* pixels = map->GetData();
    int32_t course = 0;
    int32_t beside = 0;
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t* p = pixels + 3 * i;
        EXPECT_NE(p[2], 0) << i; // the free camera may fly everywhere
        if (p[0] >= 128) {
            ++course;
            EXPECT_GT(p[1], 128) << i; // the prepared snow
        } else {
            ++beside;
        }
    }
    EXPECT_GT(course, w * h / 10);
    EXPECT_GT(beside, course);
    for (const char* name : {"textures/demo/worldShadowSmall.png", "textures/demo/fogmap.png"})
        EXPECT_NE(LoadPicture(name, *mFiles, 3), nullptr) << name;
}

TEST_F(DemoContent, TheSkierSceneHoldsTheSkeletonModelsAndEquipment)
{
    const std::vector<Ptr<Object>> file = Load("scene/skier/skier");
    ASSERT_FALSE(file.empty());
    Node* skier = As<Node>(file.front().Get());
    ASSERT_NE(skier, nullptr);
    Bone* root = As<Bone>(skier->GetObjectByName("bkn_c"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->GetMixer(), nullptr);
    EXPECT_EQ(CountBones(root), 20);
    for (const char* name : {"hft_r", "hft_l", "kni_r", "kni_l", "frs_r", "frs_l", "elb_2_r", "elb_2_l", "hnd_r",
                             "hnd_l", "slt_2_r", "slt_2_l", "rkn_c", "brs_c", "slt_c", "hls_1_c", "kfr_c",
                             "ctrl_stk_r", "ctrl_stk_l"})
        EXPECT_NE(As<Bone>(root->GetObjectByName(name)), nullptr) << name;
    for (const char* name : {"skier_male", "skier_female", "skier_ghost", "skier_shadow", "skier_both", "skier_game",
                             "skier_menu", "cameras", "sounds", "sounds_ski", "shoes", "game_ski", "game_pole",
                             "menu_ski", "menu_pole", "male_helmet", "female_helmet", "persp", "top", "front", "side",
                             "skier_collisionbox_mesh"})
        EXPECT_NE(skier->GetObjectByName(name), nullptr) << name;
    for (const char* name : {"male_dressShape", "male_glovesShape", "male_faceShape", "male_glassShape",
                             "male_glassframeShape", "male_helmetShape", "male_skiShape", "male_poleShape",
                             "female_dressShape", "shoesShape", "game_skiShape", "game_poleShape", "menu_skiShape",
                             "menu_poleShape", "male_ghost_dressShape"})
        EXPECT_NE(As<LMesh>(skier->GetObjectByName(name)), nullptr) << name;
    // The body follows the bones: the dress is skinned.
    LMesh* dress = As<LMesh>(skier->GetObjectByName("male_dressShape"));
    ASSERT_NE(dress, nullptr);
    ASSERT_GT(dress->GetControllerQuantity(), 0);
    EXPECT_NE(As<SkinningController>(dress->GetController(0)), nullptr);
}

TEST_F(DemoContent, EveryAnimationLoadsUnderItsName)
{
    std::vector<std::string> names;
    char name[32];
    for (int l = 1; l <= 3; ++l)
        for (int h = 1; h <= 3; ++h)
            for (int s = 1; s <= 2; ++s)
                for (int k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%dl%ds%dk%d", h, l, s, k);
                    names.push_back(name);
                }
    for (int j = 1; j <= 3; ++j)
        for (int l = 1; l <= 3; ++l)
            names.push_back("j" + std::to_string(j) + "l" + std::to_string(l));
    for (int n = 1; n <= 6; ++n)
        names.push_back("ziel_c_0" + std::to_string(n));
    for (int n = 1; n <= 3; ++n)
        names.push_back("start_c_0" + std::to_string(n));
    names.insert(names.end(), {"menu", "SkierMissFlagAnimSource", "SkierLookBackAnimSource"});
    ASSERT_EQ(names.size(), 57u);
    for (const std::string& clip : names) {
        const std::vector<Ptr<Object>> roots = Load(("scene/skier/ani/" + clip).c_str());
        ASSERT_FALSE(roots.empty()) << clip;
        Animation* animation = As<Animation>(roots.front().Get());
        ASSERT_NE(animation, nullptr) << clip;
        EXPECT_EQ(std::string(animation->GetName().GetText()), clip);
        EXPECT_GT(animation->GetDuration(), 0.0);
    }
}

TEST_F(DemoContent, TheStartClipsLastThroughThePushOffAndMoveInIt)
{
    // The race's push-off plays the third start clip from 8 s on for 3.2 s;
    // a shorter clip is dropped at once and the skier stands still.
    const double pushOffFrom = 8.0;
    const double pushOffEnd = pushOffFrom + 3.2;
    for (int n = 1; n <= 3; ++n) {
        const std::string clip = "start_c_0" + std::to_string(n);
        const std::vector<Ptr<Object>> roots = Load(("scene/skier/ani/" + clip).c_str());
        ASSERT_FALSE(roots.empty()) << clip;
        Animation* animation = As<Animation>(roots.front().Get());
        ASSERT_NE(animation, nullptr) << clip;
        EXPECT_GE(animation->GetDuration(), pushOffEnd) << clip;
        // Some bone turns between the push-off's start and its end.
        float largest = 0.0f;
        for (int32_t t = 0; t < animation->GetTrackCount(); ++t) {
            AnimationTrack* track = animation->GetTrack(t);
            ASSERT_NE(track, nullptr) << clip;
            Vector3f translation;
            Quaternionf atStart;
            Quaternionf atEnd;
            ASSERT_TRUE(track->Evaluate(pushOffFrom, translation, atStart)) << clip;
            ASSERT_TRUE(track->Evaluate(pushOffEnd, translation, atEnd)) << clip;
            const float dot = std::fabs(atStart.w * atEnd.w + atStart.x * atEnd.x + atStart.y * atEnd.y +
                                        atStart.z * atEnd.z);
            largest = std::max(largest, 1.0f - std::min(dot, 1.0f));
        }
        EXPECT_GT(largest, 1e-3f) << clip;
    }
}

TEST_F(DemoContent, EveryStyleTextureOfTheEditionExists)
{
    std::vector<std::string> files = {"shirt_color.jpg", "shirt_alpha.png", "shoes_color.jpg", "shoes_alpha.png",
                                      "equipcolors.jpg", "face.jpg"};
    for (int i = 0; i < 4; ++i)
        for (const char* pattern : {"dress_colorblend%d.jpg", "dress_detail%d_color.jpg", "dress_detail%d_alpha.png"}) {
            char file[64];
            std::snprintf(file, sizeof(file), pattern, i);
            files.push_back(file);
        }
    for (int i = 0; i < 3; ++i)
        files.insert(files.end(), {"equip" + std::to_string(i) + "_color.jpg", "equip" + std::to_string(i) + "_alpha.png"});
    for (int i = 0; i < 2; ++i)
        files.push_back("helmet" + std::to_string(i) + ".dds");
    for (const std::string& file : files)
        EXPECT_TRUE(mFiles->Exists(("textures/skier/" + file).c_str())) << file;
    EXPECT_TRUE(mFiles->Exists("textures/skidmarks.dds"));
    std::unique_ptr<Picture> colours = LoadPicture("textures/skier/equipcolors.jpg", *mFiles, 3);
    ASSERT_NE(colours, nullptr);
    EXPECT_GT(colours->GetWidth(), 1);
}

// A ski track's strip lays the first third of its picture across the track
// (U 0 to 0.333) and starts and ends in its first and last eighth along V.
// The picture's groove is clear at both sides of every third and at both
// ends, and rises into it without a step: drawn as it was, with a floor of
// alpha at the strip's sides and its groove cut off at the third's edge, the
// tracks were grey bands with hard edges down the slope.
TEST_F(DemoContent, TheSkiTracksPictureMeltsIntoTheSnowAtTheStripsSidesAndEnds)
{
    std::ifstream in(sContent->Path() + "textures/skidmarks.dds", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Ptr<Image> tracks;
    ASSERT_TRUE(DdsReader::Parse(bytes.data(), static_cast<int32_t>(bytes.size()), tracks, false, 0, 0));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->GetFormat(), Image::RGBA8);
    const int32_t w = tracks->GetWidth();
    const int32_t h = tracks->GetHeight();
    ASSERT_GE(w, 16);
    ASSERT_GE(h, 16);
    const uint8_t* pixels = tracks->GetLevelData(0);
    ASSERT_NE(pixels, nullptr);
    auto alpha = [&](double u, double v) {
        const int32_t x = std::clamp(static_cast<int32_t>(u * w), 0, w - 1);
        const int32_t y = std::clamp(static_cast<int32_t>(v * h), 0, h - 1);
        return static_cast<int>(pixels[(static_cast<size_t>(y) * w + x) * 4 + 3]);
    };
    for (const double v : {0.3, 0.5, 0.7}) {
        // Clear at the strip's sides, a groove in its middle.
        EXPECT_LE(alpha(0.0, v), 16) << v;
        EXPECT_LE(alpha(0.333, v), 16) << v;
        EXPECT_GE(alpha(1.0 / 6.0, v), 80) << v;
        // No step between neighbouring columns across the strip.
        int steepest = 0;
        for (int32_t x = 1; x < w / 3; ++x)
            steepest = std::max(steepest, std::abs(alpha((x + 0.5) / w, v) - alpha((x - 0.5) / w, v)));
        EXPECT_LE(steepest, 40) << v;
    }
    // Clear where a track begins and where it ends.
    EXPECT_LE(alpha(1.0 / 6.0, 0.0), 16);
    EXPECT_LE(alpha(1.0 / 6.0, 0.999), 16);
}

TEST_F(DemoContent, TheConfigurationDescribesTheDemoTrack)
{
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((sContent->Path() + "AppConfig.xml").c_str()));
    TiXmlElement* track = nullptr;
    for (TiXmlElement* entry = config.RootElement()->FirstChildElement("tracks")->FirstChildElement("track");
         entry != nullptr; entry = entry->NextSiblingElement("track"))
        if (entry->Attribute("name") != nullptr && std::string(entry->Attribute("name")) == "demo")
            track = entry;
    ASSERT_NE(track, nullptr);
    // Three checkpoints along the course, then the finish line at its end
    // (600 m), which the race counts as the last checkpoint.
    std::vector<int> positions;
    for (TiXmlElement* checkpoint = track->FirstChildElement("checkpoints")->FirstChildElement("checkpoint");
         checkpoint != nullptr; checkpoint = checkpoint->NextSiblingElement("checkpoint")) {
        int position = 0;
        checkpoint->QueryIntAttribute("position", &position);
        positions.push_back(position);
    }
    EXPECT_EQ(positions, (std::vector<int>{150, 300, 450, 600}));
    TiXmlElement* meshes = track->FirstChildElement("meshes");
    ASSERT_NE(meshes, nullptr);
    EXPECT_NE(meshes->FirstChildElement("fallbackMat"), nullptr);
    EXPECT_NE(meshes->FirstChildElement("sceneLight"), nullptr);
    ASSERT_NE(track->FirstChildElement("lensflares"), nullptr);
    EXPECT_NE(track->FirstChildElement("lensflares")->FirstChildElement("flare"), nullptr);
    ASSERT_NE(track->FirstChildElement("texturecopy"), nullptr);
    TiXmlElement* copy = track->FirstChildElement("texturecopy")->FirstChildElement("texture");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(mFiles->Exists((std::string("textures/demo/") + copy->Attribute("src")).c_str()));
    EXPECT_NE(track->FirstChildElement("skipreset"), nullptr);
}

// Every track the menu may offer has the scene the track selection looks for
// and the package the race loads; the screens' backgrounds and the
// particles' sprites that the configuration and the race name exist.
// The edition's own sound, which the finish-line ad plays, is a file the
// generator wrote under sounds/, and the ad's band is a dialog of the GUI.
TEST_F(DemoContent, TheEditionsFinishSoundAndTheFinishLineBandExist)
{
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((sContent->Path() + "AppConfig.xml").c_str()));
    TiXmlElement* edition = config.RootElement()->FirstChildElement("editions")->FirstChildElement("edition");
    ASSERT_NE(edition, nullptr);
    TiXmlElement* sound = edition->FirstChildElement("sound");
    ASSERT_NE(sound, nullptr);
    TiXmlElement* voice = sound->FirstChildElement("omvoti");
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->Attribute("file"), nullptr);
    const std::string file = sContent->Path() + "sounds/" + voice->Attribute("file");
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A short fanfare a player hears: it decodes, lasts a few seconds and is
    // loud (its peak near the generator's 0.7 of full scale), not silence.
    PcmSound fanfare;
    ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), fanfare)) << file;
    ASSERT_GT(fanfare.rate, 0);
    const double seconds = static_cast<double>(fanfare.Frames()) / fanfare.rate;
    EXPECT_GT(seconds, 1.0) << file;
    EXPECT_LT(seconds, 5.0) << file;
    int peak = 0;
    for (const int16_t sample : fanfare.samples)
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    EXPECT_GT(peak, 16000) << file;

    TiXmlDocument gui;
    ASSERT_TRUE(gui.LoadFile((sContent->Path() + "gui/gui.xml").c_str()));
    bool band = false;
    for (TiXmlElement* dialog = gui.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement())
        band = band || (dialog->Attribute("id") != nullptr && std::string(dialog->Attribute("id")) == "ad_finish_line");
    EXPECT_TRUE(band);
}

TEST_F(DemoContent, EveryListedTrackHasItsScenesAndEveryNamedPictureExists)
{
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((sContent->Path() + "AppConfig.xml").c_str()));
    int tracks = 0;
    for (TiXmlElement* entry = config.RootElement()->FirstChildElement("tracks")->FirstChildElement("track");
         entry != nullptr; entry = entry->NextSiblingElement("track")) {
        ASSERT_NE(entry->Attribute("name"), nullptr);
        ASSERT_NE(entry->Attribute("dir"), nullptr);
        const std::string folder = std::string("scene/") + entry->Attribute("dir") + "/";
        EXPECT_TRUE(mFiles->Exists((folder + entry->Attribute("name") + "_ski.wmof").c_str())) << folder;
        EXPECT_TRUE(mFiles->Exists((folder + "scene_ski.wmof").c_str())) << folder;
        ++tracks;
    }
    EXPECT_EQ(tracks, 1);
    TiXmlElement* group = config.RootElement()->FirstChildElement("replacements");
    group = group != nullptr ? group->FirstChildElement("texturereplacements") : nullptr;
    group = group != nullptr ? group->FirstChildElement("replacementgroup") : nullptr;
    ASSERT_NE(group, nullptr);
    std::vector<std::string> named;
    for (TiXmlElement* texture = group->FirstChildElement("texture"); texture != nullptr;
         texture = texture->NextSiblingElement("texture")) {
        named.push_back(texture->Attribute("id"));
        EXPECT_TRUE(mFiles->Exists(texture->Attribute("imagefilename"))) << texture->Attribute("imagefilename");
    }
    EXPECT_EQ(named, (std::vector<std::string>{"menubackground", "loadingscreen_startup"}));
    for (const char* file : {"gui/gui.wmof", "gui/logos.wmof", "gui/menuscreen.jpg", "gui/splash/splash1.jpg",
                             "gui/splash/splash2.jpg",
                             "textures/snowflake.dds", "textures/alphaspot.png", "textures/particle_fog.dds",
                             "textures/particle_snow.dds"})
        EXPECT_TRUE(mFiles->Exists(file)) << file;
}

// The GUI document's dialogs by id, and the GUI scene's object file, which
// holds the names of its pictures as a button or image looks them up.
class DemoGui : public DemoContent {
protected:
    void SetUp() override
    {
        DemoContent::SetUp();
        ASSERT_TRUE(mGui.LoadFile((sContent->Path() + "gui/gui.xml").c_str()));
        std::ifstream in(sContent->Path() + "gui/gui.wmof", std::ios::binary);
        mScene.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(mScene.empty());
    }
    TiXmlElement* Dialog(const std::string& id)
    {
        for (TiXmlElement* dialog = mGui.RootElement()->FirstChildElement(); dialog != nullptr;
             dialog = dialog->NextSiblingElement())
            if (dialog->Attribute("id") != nullptr && id == dialog->Attribute("id"))
                return dialog;
        return nullptr;
    }
    // Whether the GUI scene names an object so: the object file keeps a name
    // as its length (four bytes, low first) and its characters, so that
    // "icon_check-mesh" does not count for "icon_check".
    bool IsPicture(const char* name) const
    {
        if (name == nullptr || *name == 0)
            return false;
        const uint32_t length = static_cast<uint32_t>(std::strlen(name));
        std::string stored;
        for (int shift = 0; shift < 32; shift += 8)
            stored.push_back(static_cast<char>((length >> shift) & 0xff));
        return mScene.find(stored + name) != std::string::npos;
    }
    static void Collect(TiXmlElement* element, const char* tag, std::vector<TiXmlElement*>& found)
    {
        for (TiXmlElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
            if (child->ValueStr() == tag)
                found.push_back(child);
            Collect(child, tag, found);
        }
    }

    TiXmlDocument mGui;
    std::string mScene;
};

// A check box shows its tick as its icon: every check box of every dialog
// names an icon and a square box picture that the GUI scene holds, where
// without an icon a ticked box drew as an unticked one.
TEST_F(DemoGui, EveryCheckBoxNamesATickIconAndBoxPicturesOfTheGuiScene)
{
    std::vector<TiXmlElement*> boxes;
    Collect(mGui.RootElement(), "checkbox", boxes);
    ASSERT_GE(boxes.size(), 6u);
    for (TiXmlElement* box : boxes) {
        const std::string id = box->Attribute("id") != nullptr ? box->Attribute("id") : "?";
        EXPECT_TRUE(IsPicture(box->Attribute("img"))) << id;
        const char* src = box->Attribute("src");
        ASSERT_NE(src, nullptr) << id;
        for (const char* state : {"_n", "_mo", "_dwn", "_dwnmo"})
            EXPECT_TRUE(IsPicture((std::string(src) + state).c_str())) << id << " " << src << state;
    }
}

// The popups' dialogs hold the texts their state fills ("header", "line1",
// "line2"): an invitation's popup whose elements had other names opened
// empty. The common popup is an invitation's, so it offers "refuse" too.
TEST_F(DemoGui, ThePopupDialogsHoldTheTextsTheirStateFills)
{
    for (const char* id : {"common_popup", "achievements_popup"}) {
        TiXmlElement* dialog = Dialog(id);
        ASSERT_NE(dialog, nullptr) << id;
        std::vector<TiXmlElement*> texts;
        Collect(dialog, "p", texts);
        for (const char* filled : {"header", "line1", "line2"})
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                    [&](TiXmlElement* text) {
                                        return text->Attribute("id") != nullptr &&
                                               std::string(text->Attribute("id")) == filled;
                                    }))
                << id << " has no text \"" << filled << "\"";
    }
    std::vector<TiXmlElement*> buttons;
    Collect(Dialog("common_popup"), "button", buttons);
    std::vector<std::string> ids;
    for (TiXmlElement* button : buttons)
        ids.push_back(button->Attribute("id") != nullptr ? button->Attribute("id") : "");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "refuse"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "okay"), ids.end());
}

// Every HUD a race opens is a dialog of the GUI, in a normal race and in a
// hardcore one (whose forms carry the suffix "_hidden"; the map is not
// opened there): a missing form left the hardcore race without a HUD.
TEST_F(DemoGui, EveryHudARaceOpensIsADialogOfTheGui)
{
    for (const bool hardcore : {false, true})
        for (int32_t entry = 0; entry < HudMode::HUD_COUNT; ++entry) {
            const String name = HudMode::GetHudName(entry, hardcore);
            if (name.IsEmpty())
                continue;
            EXPECT_NE(Dialog(name.GetText()), nullptr) << name.GetText() << (hardcore ? " (hardcore)" : "");
        }
}

// Every input of the registration's second page stands right under its
// label, a text whose key the string table holds.
TEST_F(DemoGui, EveryInputOfTheSecondRegistrationPageHasALabel)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::vector<std::string> keys;
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    for (TiXmlElement* text : texts)
        if (text->Attribute("id") != nullptr && text->GetText() != nullptr)
            keys.push_back(text->Attribute("id"));
    TiXmlElement* page = Dialog("registration_userdata");
    ASSERT_NE(page, nullptr);
    std::vector<TiXmlElement*> inputs;
    Collect(page, "input", inputs);
    EXPECT_EQ(inputs.size(), 10u);
    for (TiXmlElement* input : inputs) {
        const std::string id = input->Attribute("id");
        TiXmlElement* label = input->PreviousSibling() != nullptr ? input->PreviousSibling()->ToElement() : nullptr;
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->ValueStr(), "p") << id;
        const std::string labelId = label->Attribute("id") != nullptr ? label->Attribute("id") : "";
        EXPECT_EQ(labelId.rfind("label_", 0), 0u) << id << ": " << labelId;
        EXPECT_NE(std::find(keys.begin(), keys.end(), "registration_userdata_" + labelId), keys.end()) << labelId;
    }
}

// The boxes drawn over other pages (messages, the server's wait and error,
// the questions, the country chooser, the credits, the race's pause
// screens, an invitation's popup over a race, the video's settings and the
// ghost lists of a video and a replay, which lie over the bright snow of the
// replayed race; the cash pages over the pale sky of the cash race's start
// view, the countdown after a pause, the results and the online race's start
// menu, its pages and boxes over the snow, the ranking over the menu's white
// mountains, a player's statistics over the ranking, the help box and the
// tooltip) and every modal box (a
// wait for an opponent lay over the tournament page's texts) lie on a backing: a
// picture of the GUI scene on a layer of its own under the box's texts.
TEST_F(DemoGui, TheBoxesOverOtherPagesLieOnABacking)
{
    std::vector<std::string> ids = {"messagebox", "networkbox", "networkbox_retry", "ad_messagebox",
                                    "registration_country", "exit", "questionoption", "credits", "credits_columns",
                                    "race_paused", "race_paused_skipback", "common_popup", "race_videomenu_options",
                                    "race_videomenu_ghosts", "race_replayghosts", "startmenu_cash_lobby",
                                    "startmenu_cash_ski", "startmenu_cash_help", "race_resume", "ranking",
                                    "race_result", "race_result_train", "race_result_friendmatch",
                                    "race_disqualified", "ad_ranking_top", "race_startmenu", "race_ski",
                                    "race_friends", "race_lobby", "race_saverace", "race_giveup", "playerstats",
                                    "helpbox", "tooltip", "friendmatch_received"};
    for (TiXmlElement* dialog = mGui.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement())
        if (dialog->Attribute("modal") != nullptr && std::string(dialog->Attribute("modal")) == "yes" &&
            dialog->Attribute("id") != nullptr)
            ids.push_back(dialog->Attribute("id"));
    for (const std::string& id : ids) {
        TiXmlElement* dialog = Dialog(id);
        ASSERT_NE(dialog, nullptr) << id;
        TiXmlElement* layers = dialog->FirstChildElement();
        // A box kept clear of what stands above it lies below a spacer.
        if (layers != nullptr && layers->Attribute("direction") == nullptr && layers->FirstChildElement() != nullptr &&
            layers->FirstChildElement()->Attribute("height") != nullptr)
            layers = layers->FirstChildElement()->NextSiblingElement();
        ASSERT_NE(layers, nullptr) << id;
        EXPECT_STREQ(layers->Attribute("direction"), "layered") << id;
        TiXmlElement* backing = layers->FirstChildElement();
        ASSERT_NE(backing, nullptr) << id;
        EXPECT_EQ(backing->ValueStr(), "img") << id;
        EXPECT_TRUE(IsPicture(backing->Attribute("src"))) << id;
        // Laid over the whole box with its frame the same few pixels on
        // every side, not kept to the picture's shape.
        EXPECT_STREQ(backing->Attribute("stretch"), "deform") << id;
        ASSERT_NE(backing->NextSiblingElement(), nullptr) << id;
    }
}

// A field draws its frame inside its box: its text keeps a border of its own
// of at least 0.005 screen heights (3 pixels at 800 x 600) from each side,
// where the ranking's search stood on the frame's left line.
TEST_F(DemoGui, EveryFieldKeepsItsTextOffItsFrame)
{
    std::vector<TiXmlElement*> fields;
    Collect(mGui.RootElement(), "input", fields);
    ASSERT_GT(fields.size(), 5u);
    for (TiXmlElement* field : fields) {
        const std::string id = field->Attribute("id") != nullptr ? field->Attribute("id") : "?";
        double width = 0.0;
        double border = 0.0;
        EXPECT_EQ(field->QueryDoubleAttribute("absWidth", &width), TIXML_SUCCESS) << id;
        field->QueryDoubleAttribute("border", &border);
        EXPECT_GE(border * width, 0.005) << id << ": border " << border << " of " << width;
    }
}

// The update question has one button, "Update", which ends the game; the box
// says that Escape keeps the player in the game, offline (it did not).
TEST_F(DemoGui, TheUpdateQuestionSaysEscapeStaysOffline)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    std::string question;
    for (TiXmlElement* text : texts)
        if (text->Attribute("id") != nullptr && std::string(text->Attribute("id")) == "message_updater" &&
            text->GetText() != nullptr)
            question = text->GetText();
    EXPECT_NE(question.find("Escape"), std::string::npos) << question;
    EXPECT_NE(question.find("offline"), std::string::npos) << question;
}

// The time HUDs name the racers on one line each, beside their times: a
// ghost of two names ("Anna Berger") broke over two lines and pushed the
// HUD's rows apart (the gallery shows that it now fits).
TEST_F(DemoGui, TheTimeHudsNameTheRacersOnOneLine)
{
    for (const char* id : {"hud_splittime", "hud_splittime_single", "hud_focus"}) {
        TiXmlElement* hud = Dialog(id);
        ASSERT_NE(hud, nullptr) << id;
        std::vector<TiXmlElement*> texts;
        Collect(hud, "p", texts);
        int names = 0;
        for (TiXmlElement* text : texts) {
            const std::string textId = text->Attribute("id") != nullptr ? text->Attribute("id") : "";
            if (textId != "playername" && textId != "ghostname")
                continue;
            ++names;
            EXPECT_STREQ(text->Attribute("lines"), "1") << id << "/" << textId;
        }
        EXPECT_GE(names, 1) << id;
    }
}

// The cash match's time limits that the help and the wait for a match name
// are the game server's own: the run's time in minutes and the time its
// transfer may take, as the server's source defines them. No token of a
// number is left in any text.
TEST_F(DemoGui, TheCashTextsNameTheServersTimeLimits)
{
    std::ifstream in(std::string(RO3_SOURCE_DIR) + "/tools/gameserver/cash.py");
    const std::string server((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto defined = [&server](const std::string& name) {
        const size_t at = server.find("\n" + name + " = ");
        return at == std::string::npos ? -1 : std::atoi(server.c_str() + at + name.size() + 4);
    };
    const int raceSeconds = defined("CASH_MAX_SECONDS");
    const int sendSeconds = defined("CASH_SEND_SECONDS");
    ASSERT_GT(raceSeconds, 0);
    ASSERT_GT(sendSeconds, 0);
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    std::map<std::string, std::string> byKey;
    for (TiXmlElement* text : texts) {
        const std::string shown = text->GetText() != nullptr ? text->GetText() : "";
        EXPECT_EQ(shown.find('{'), std::string::npos) << text->Attribute("id") << ": " << shown;
        byKey[text->Attribute("id")] = shown;
    }
    for (const char* key : {"message_cash_help", "message_cash_waiting"}) {
        EXPECT_NE(byKey[key].find(" " + std::to_string(raceSeconds / 60) + " minutes "), std::string::npos)
            << key << ": " << byKey[key];
        EXPECT_NE(byKey[key].find(" " + std::to_string(sendSeconds) + " s"), std::string::npos) << key << ": " << byKey[key];
    }
}

// The string keys the states show by name (a token aliased to the key, a
// text set from the key, a box opened with it) have a text: where the table
// lacked one, the cash lobby read "nogames", its ski page showed its labels'
// ids and the yes/no question its buttons' ids.
TEST_F(DemoGui, EveryKeyTheStatesShowByNameHasAText)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::set<std::string> keys;
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    for (TiXmlElement* text : texts)
        if (text->Attribute("id") != nullptr && text->GetText() != nullptr)
            keys.insert(text->Attribute("id"));
    ASSERT_FALSE(keys.empty());
    const char* const shown[] = {
        // The cash pages' aliases, questions, boxes and the match's ante.
        "message_cash_nogames", "startmenu_cash_lobby_help", "message_cash_help", "startmenu_cash_race",
        "startmenu_cash_challenge", "startmenu_ski_preset0", "startmenu_ski_preset1", "startmenu_ski_preset2",
        "startmenu_ski_preset3", "startmenu_ski_carve", "startmenu_ski_grip", "startmenu_ski_speed",
        "startmenu_ski_points", "message_cash_connecting", "message_cash_waiting", "message_cash_backonline", "dialog_ante", "dialog_wait",
        "startup_yes", "startup_no", "transfer_sendgame",
        // A race run past its deadline, the online time's end, the live
        // modes' waits, the replayer's game button, the trainer's ghost.
        "message_passed_timeout", "message_online_timeout", "message_pleasewait", "transfer_newgame", "dialog_game",
        "dialog_trainer",
        // Private tournaments without a profile of that name.
        "message_privatetournament_noprofile",
        // The cash race's time overlay once the time has run out (the
        // stack composes "online" and "timed_out").
        "online_timed_out"};
    for (const char* key : shown)
        EXPECT_EQ(keys.count(key), 1u) << key;
}

// The element of the document, searched at any depth, whose attribute has the value.
// With a tag, only an element of that tag.
TiXmlElement* FindById(TiXmlElement* element, const char* name, const std::string& value, const char* tag = nullptr)
{
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (element->Attribute(name) != nullptr && value == element->Attribute(name) &&
            (tag == nullptr || element->ValueStr() == tag))
            return element;
        if (TiXmlElement* inner = FindById(element->FirstChildElement(), name, value, tag))
            return inner;
    }
    return nullptr;
}

// The second registration page's two choosers each have a label before
// them that says what they choose: the country, and the ranking the player
// is listed in, whose entries ("World", "My country") read as a second
// country chooser without it.
TEST_F(DemoGui, TheChoosersOfTheSecondRegistrationPageSayWhatTheyChoose)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    const auto text = [&](const std::string& key) {
        for (TiXmlElement* entry : texts)
            if (entry->Attribute("id") != nullptr && key == entry->Attribute("id") && entry->GetText() != nullptr)
                return std::string(entry->GetText());
        return std::string();
    };
    TiXmlElement* page = Dialog("registration_userdata");
    ASSERT_NE(page, nullptr);
    const struct {
        const char* chooser;
        const char* says;
    } cases[] = {{"registration_country", "Country"}, {"registration_ranking", "Ranking"}};
    for (const auto& c : cases) {
        TiXmlElement* chooser = FindById(page->FirstChildElement(), "id", c.chooser, "p");
        ASSERT_NE(chooser, nullptr) << c.chooser;
        // The label is the row's first element, a text of the string table.
        TiXmlElement* label = chooser->Parent()->ToElement()->FirstChildElement();
        ASSERT_NE(label, nullptr) << c.chooser;
        EXPECT_EQ(label->ValueStr(), "p") << c.chooser;
        const std::string labelId = label->Attribute("id") != nullptr ? label->Attribute("id") : "";
        EXPECT_EQ(text("registration_userdata_" + labelId), c.says) << c.chooser << " labelled by " << labelId;
    }
}

// The speed HUD shows the unit beside the number the HUD writes.
TEST_F(DemoGui, TheSpeedHudShowsItsUnit)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    std::vector<TiXmlElement*> texts;
    Collect(strings.RootElement(), "string", texts);
    TiXmlElement* hud = Dialog("hud_kmh");
    ASSERT_NE(hud, nullptr);
    TiXmlElement* number = FindById(hud->FirstChildElement(), "id", "kmh", "p");
    ASSERT_NE(number, nullptr);
    std::vector<std::string> shown;
    for (TiXmlElement* sibling = number->Parent()->FirstChildElement(); sibling != nullptr;
         sibling = sibling->NextSiblingElement())
        if (sibling != number && sibling->Attribute("id") != nullptr)
            for (TiXmlElement* entry : texts)
                if (entry->Attribute("id") != nullptr && entry->GetText() != nullptr &&
                    std::string("hud_kmh_") + sibling->Attribute("id") == entry->Attribute("id"))
                    shown.push_back(entry->GetText());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "km/h"), shown.end());
}

// The race's HUD texts keep clear of the frame of the backing they lie on:
// the side borders of the layout on the backing, shares of the HUD's width,
// come to 0.01 of the screen's height or more (a border of 0.01 of the
// width put the numbers against the frame's left edge).
TEST_F(DemoGui, TheHudTextsKeepClearOfTheirBackingsFrame)
{
    for (const char* id : {"hud_splittime", "hud_splittime_single", "hud_time", "hud_focus", "hud_kmh", "hud_jump",
                           "hud_onlinetime", "hud_trackpos", "hud_starts_left", "hud_splittime_hidden",
                           "hud_splittime_single_hidden", "hud_time_hidden", "hud_focus_hidden"}) {
        TiXmlElement* hud = Dialog(id);
        ASSERT_NE(hud, nullptr) << id;
        TiXmlElement* backing = FindById(hud->FirstChildElement(), "id", "backing", "img");
        ASSERT_NE(backing, nullptr) << id;
        TiXmlElement* texts = backing->NextSiblingElement("layout");
        ASSERT_NE(texts, nullptr) << id;
        const double width = std::atof(hud->Attribute("width"));
        for (const char* side : {"borderLeft", "borderRight"}) {
            const char* share = texts->Attribute(side) != nullptr ? texts->Attribute(side) : texts->Attribute("border");
            ASSERT_NE(share, nullptr) << id << " " << side;
            EXPECT_GE(std::atof(share) * width, 0.01) << id << " " << side;
        }
    }
}

// The name of the camera the replay just chose stands on its backing, not
// beside it.
TEST_F(DemoGui, TheReplaysCameraNameStandsOnItsBacking)
{
    TiXmlElement* bar = Dialog("race_replayer");
    ASSERT_NE(bar, nullptr);
    TiXmlElement* name = FindById(bar->FirstChildElement(), "id", "cameraname", "p");
    ASSERT_NE(name, nullptr);
    TiXmlElement* layers = name->Parent()->ToElement();
    while (layers != nullptr && (layers->Attribute("direction") == nullptr ||
                                 std::string(layers->Attribute("direction")) != "layered"))
        layers = layers->Parent() != nullptr ? layers->Parent()->ToElement() : nullptr;
    ASSERT_NE(layers, nullptr);
    TiXmlElement* under = layers->FirstChildElement();
    ASSERT_NE(under, nullptr);
    EXPECT_STREQ(under->Attribute("id"), "cameraback");
    EXPECT_EQ(FindById(layers->FirstChildElement(), "id", "cameraname", "p"), name);
}

// The buttons whose captions the game clears (the profile's add, edit and
// remove, the player model's turns, the look's steps through the suits and
// skis, the friends page's paging, its ghost and remove buttons) show an icon of the GUI scene on a square button:
// without one they were empty boxes, and on a wide button the icon was
// squeezed to a sliver.
TEST_F(DemoGui, TheButtonsWhoseCaptionsTheGameClearsShowAnIcon)
{
    const std::pair<const char*, std::vector<std::string>> cleared[] = {
        {"profile", {"profile_add", "profile_edit", "profile_delete"}},
        {"playmenu_model", {"turn_left", "turn_right"}},
        {"optionsplayer", {"turn_left", "turn_right", "suit_less", "suit_more", "ski_less", "ski_more"}},
        {"race_friends", {"up", "down", "ghost0", "remove0", "ghost1", "remove1", "ghost2", "remove2", "ghost3",
                          "remove3", "ghost4", "remove4", "ghost5", "remove5"}}};
    for (const auto& [dialogId, buttons] : cleared) {
        TiXmlElement* dialog = Dialog(dialogId);
        ASSERT_NE(dialog, nullptr) << dialogId;
        for (const std::string& id : buttons) {
            TiXmlElement* button = FindById(dialog->FirstChildElement(), "id", id, "button");
            ASSERT_NE(button, nullptr) << dialogId << "/" << id;
            EXPECT_TRUE(IsPicture(button->Attribute("img"))) << dialogId << "/" << id;
            // A square icon keeps its shape only on a square button.
            EXPECT_STREQ(button->Attribute("aspect"), "1") << dialogId << "/" << id;
            EXPECT_STREQ(button->Attribute("src"), "checkBox") << dialogId << "/" << id;
        }
    }
}

// The chat's boxes each give the player a way out: a button that closes the
// box or collapses the chat (the shortcut's recording excepted, which Esc
// ends as its text says), where the not-paired explanations, the password
// questions and the wait had none. No two buttons of a box share a caption
// (the status field's "X" stood beside the box's own "X"), and the
// preferences' status field stands right under its label.
TEST_F(DemoGui, EveryChatBoxHasAWayOutAndButtonsOfTheirOwnCaptions)
{
    TiXmlDocument chat;
    ASSERT_TRUE(chat.LoadFile((sContent->Path() + "xmpp/xmppgui.xml").c_str()));
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "xmpp/xmppstrings.xml").c_str()));
    std::map<std::string, std::string> texts;
    std::vector<TiXmlElement*> entries;
    Collect(strings.RootElement(), "string", entries);
    for (TiXmlElement* entry : entries)
        if (entry->Attribute("id") != nullptr)
            texts[entry->Attribute("id")] = entry->GetText() != nullptr ? entry->GetText() : "";
    const std::set<std::string> closers = {"toggle_client", "close_pane", "okay", "xmpp_no"};
    int boxes = 0;
    for (TiXmlElement* dialog = chat.RootElement()->FirstChildElement("dialog"); dialog != nullptr;
         dialog = dialog->NextSiblingElement("dialog")) {
        const std::string id = dialog->Attribute("id");
        std::vector<TiXmlElement*> buttons;
        Collect(dialog, "button", buttons);
        std::map<std::string, std::string> captions;
        bool wayOut = false;
        for (TiXmlElement* button : buttons) {
            std::string buttonId = button->Attribute("id");
            wayOut = wayOut || closers.count(buttonId) != 0;
            // The rows' buttons ("add0", "add1") share their row's caption.
            while (!buttonId.empty() && std::isdigit(static_cast<unsigned char>(buttonId.back())))
                buttonId.pop_back();
            const auto own = texts.find(buttonId);
            const auto ofBox = texts.find(id + "_" + buttonId);
            const std::string caption = own != texts.end() ? own->second : ofBox != texts.end() ? ofBox->second : "";
            if (caption.empty())
                continue;
            const auto [at, fresh] = captions.emplace(caption, buttonId);
            EXPECT_TRUE(fresh || at->second == buttonId)
                << id << ": " << buttonId << " and " << at->second << " both read \"" << caption << "\"";
        }
        if (id == "xmpp_popup" || id == "xmpp_keypress_monolog")
            continue;
        ++boxes;
        EXPECT_TRUE(wayOut) << id;
    }
    EXPECT_GE(boxes, 20);
    TiXmlElement* preferences = nullptr;
    for (TiXmlElement* dialog = chat.RootElement()->FirstChildElement("dialog"); dialog != nullptr;
         dialog = dialog->NextSiblingElement("dialog"))
        if (std::string(dialog->Attribute("id")) == "xmpp_pref_pane")
            preferences = dialog;
    ASSERT_NE(preferences, nullptr);
    TiXmlElement* field = FindById(preferences->FirstChildElement(), "id", "status_input", "input");
    ASSERT_NE(field, nullptr);
    TiXmlNode* row = field->Parent();
    TiXmlElement* label = row != nullptr && row->PreviousSibling() != nullptr ? row->PreviousSibling()->ToElement() : nullptr;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->ValueStr(), "p");
    const std::string labelId = label->Attribute("id") != nullptr ? label->Attribute("id") : "";
    EXPECT_EQ(labelId.rfind("label_", 0), 0u) << labelId;
    EXPECT_FALSE(texts["xmpp_pref_pane_" + labelId].empty()) << labelId;
}

// A slider's handle runs along a groove: the sliders of the sound options,
// of the skier's colours, of the skis and of the chat's roster lie on a layer over a picture of the GUI scene
// as wide as they are, where alone the handle floated with nothing to show
// how far it could go.
TEST_F(DemoGui, TheSlidersLieOnAGroove)
{
    const std::pair<const char*, std::vector<std::string>> sliders[] = {
        {"optionssound", {"global", "avatar", "effects", "interface", "music"}},
        {"optionsplayer", {"suit", "detail"}},
        {"race_ski", {"carve_slide", "grip_slide", "speed_slide"}},
        {"xmpp_roster_pane", {"slider"}}};
    // The chat's roster scrolls on a slider of its own document.
    TiXmlDocument chat;
    ASSERT_TRUE(chat.LoadFile((sContent->Path() + "xmpp/xmppgui.xml").c_str()));
    auto find = [this, &chat](const std::string& id) {
        if (TiXmlElement* dialog = Dialog(id))
            return dialog;
        for (TiXmlElement* dialog = chat.RootElement()->FirstChildElement("dialog"); dialog != nullptr;
             dialog = dialog->NextSiblingElement("dialog"))
            if (dialog->Attribute("id") != nullptr && id == dialog->Attribute("id"))
                return dialog;
        return static_cast<TiXmlElement*>(nullptr);
    };
    for (const auto& [dialogId, ids] : sliders) {
        TiXmlElement* dialog = find(dialogId);
        ASSERT_NE(dialog, nullptr) << dialogId;
        for (const std::string& id : ids) {
            TiXmlElement* slider = FindById(dialog->FirstChildElement(), "id", id, "slider");
            ASSERT_NE(slider, nullptr) << dialogId << "/" << id;
            TiXmlElement* layer = slider->Parent() != nullptr ? slider->Parent()->ToElement() : nullptr;
            ASSERT_NE(layer, nullptr) << id;
            EXPECT_STREQ(layer->Attribute("direction"), "layered") << dialogId << "/" << id;
            TiXmlElement* groove = layer->FirstChildElement();
            ASSERT_NE(groove, nullptr) << id;
            EXPECT_EQ(groove->ValueStr(), "img") << dialogId << "/" << id;
            EXPECT_TRUE(IsPicture(groove->Attribute("src"))) << dialogId << "/" << id;
            EXPECT_STREQ(groove->Attribute("width"), "1") << dialogId << "/" << id;
            EXPECT_STREQ(slider->Attribute("width"), "1") << dialogId << "/" << id;
            // A handle of the slider's height: the roster's was a 6 x 12 pixel knob.
            double height = 0.0;
            slider->QueryDoubleAttribute("height", &height);
            EXPECT_GE(height, 0.03) << dialogId << "/" << id;
        }
    }
}

// The demo edition has achievements that a race earns: each triggered one has
// its name, its description and an icon the GUI scene holds, the popup has
// its text with the achievement's place and its dialog with the elements the
// popup fills, and the achievements page has a cell for each.
TEST_F(DemoContent, EveryAchievementOfTheEditionHasItsTextsIconAndCell)
{
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((sContent->Path() + "AppConfig.xml").c_str()));
    TiXmlElement* edition = FindById(config.RootElement(), "id", "demo", "edition");
    ASSERT_NE(edition, nullptr);
    TiXmlElement* achievements = edition->FirstChildElement("achievements");
    ASSERT_NE(achievements, nullptr);
    ASSERT_NE(achievements->FirstChildElement("track"), nullptr);
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    auto text = [&](const std::string& key) {
        TiXmlElement* entry = FindById(strings.RootElement(), "id", key);
        return entry != nullptr && entry->GetText() != nullptr ? std::string(entry->GetText()) : std::string();
    };
    EXPECT_NE(text("achievement_popup_text").find("[a]"), std::string::npos);
    EXPECT_NE(text("achievement_triggered_count").find("[c]"), std::string::npos);
    std::vector<Ptr<Object>> roots = Load("gui/gui");
    ASSERT_FALSE(roots.empty());
    Node* gui = As<Node>(roots[0].Get());
    ASSERT_NE(gui, nullptr);
    std::vector<int> ids;
    for (TiXmlElement* triggered = achievements->FirstChildElement("triggered"); triggered != nullptr;
         triggered = triggered->NextSiblingElement("triggered")) {
        int id = 0;
        ASSERT_EQ(triggered->QueryIntAttribute("id", &id), TIXML_SUCCESS);
        ids.push_back(id);
        EXPECT_FALSE(text("achievement_triggered_" + std::to_string(id)).empty()) << id;
        const std::string description = text("achievement_triggered_desc_" + std::to_string(id));
        EXPECT_TRUE(description.rfind("[+] ", 0) == 0 || description.rfind("[-] ", 0) == 0) << id;
        ASSERT_NE(triggered->Attribute("icon"), nullptr) << id;
        EXPECT_NE(gui->GetObjectByName(triggered->Attribute("icon")), nullptr) << triggered->Attribute("icon");
    }
    // Ten and fifty races, which the race states count, are among them.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 47), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 48), ids.end());

    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile((sContent->Path() + "gui/gui.xml").c_str()));
    TiXmlElement* popup = FindById(document.RootElement(), "id", "achievements_popup", "dialog");
    ASSERT_NE(popup, nullptr);
    for (const char* element : {"header", "line1", "line2", "img"})
        EXPECT_NE(FindById(popup->FirstChildElement(), "id", element), nullptr) << element;
    TiXmlElement* page = FindById(document.RootElement(), "id", "achievements", "dialog");
    ASSERT_NE(page, nullptr);
    for (size_t i = 0; i < ids.size(); ++i)
        for (const char* prefix : {"triggered_back", "triggered_icon", "triggered_count"})
            EXPECT_NE(FindById(page->FirstChildElement(), "id", prefix + std::to_string(i)), nullptr)
                << prefix << i;
}

} // namespace DemoContentTestLocal
