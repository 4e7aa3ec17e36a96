/*
 * Tests how SkierNodes turns ski settings into a colour and an appearance into an avatar tree, and
 * how SetSkierColor then puts materials and images on that tree. The colour tests need just a
 * picture on disk and a host. The avatar tests share a fixture whose Load writes the small skier
 * content, installs a host and loads a SkierResource, and it has to run before any tree is built.
 * The trees are then searched by node name, and the log is captured where something missing should
 * be reported.
 */
#include "race/resources/SkierNodes.h"

#include "SkierFixture.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierColors.h"
#include "race/resources/SkierResource.h"
#include "render/states/MaterialState.h"
#include "scene/animation/Bone.h"
#include "scene/geometry/LockableGeometry.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace SkierNodesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

constexpr float PI = std::numbers::pi_v<float>;

// The tolerance is far below one step of a byte channel, which is 1 / 255 or about 0.004, so
// rounding passes and a wrong pixel does not.
void ExpectColor(const ColorRGBA& actual, float r, float g, float b, float a, const std::string& what)
{
    EXPECT_NEAR(actual.r, r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, a, 1e-5f) << what;
}

TEST(HueToColor, SixSectorsOfAThirdOfPi)
{
    // The rows take the borders and some middles of the sectors. Within a sector one channel moves
    // evenly: PI / 6 is half way through the first, so green is 0.5. A hue beyond the full circle
    // stays red instead of wrapping: 7.0 less 2 PI is about 0.72, which would give green near
    // 0.68. Negative hues give black.
    const struct {
        float hue;
        float r, g, b;
    } table[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},           {PI / 6.0f, 1.0f, 0.5f, 0.0f},     {PI / 3.0f, 1.0f, 1.0f, 0.0f},
        {PI / 2.0f, 0.5f, 1.0f, 0.0f},      {5.0f * PI / 6.0f, 0.0f, 1.0f, 0.5f}, {PI, 0.0f, 1.0f, 1.0f},
        {7.0f * PI / 6.0f, 0.0f, 0.5f, 1.0f}, {3.0f * PI / 2.0f, 0.5f, 0.0f, 1.0f}, {11.0f * PI / 6.0f, 1.0f, 0.0f, 0.5f},
        {2.0f * PI, 1.0f, 0.0f, 0.0f},      {7.0f, 1.0f, 0.0f, 0.0f},          {-0.1f, 0.0f, 0.0f, 0.0f},
        {-4.0f, 0.0f, 0.0f, 0.0f},
    };
    // The alpha passed in must come back unchanged for each row, the black ones included.
    for (const auto& row : table)
        ExpectColor(HueToColor(row.hue, 0.75f), row.r, row.g, row.b, 0.75f, "hue " + std::to_string(row.hue));
    EXPECT_EQ(HueToColor(1.0f, 0.3f).a, 0.3f);
}

class EquipColorTest : public ::testing::Test {
protected:
    // Five columns, three rows; each pixel's bytes say where it lies.
    void WritePicture()
    {
        // Rows go from the top down, as WriteRgbPicture expects. Pixel (2, 1) holds 100, 100, 7,
        // and the largest values, 4 * 50 and 2 * 100, still fit a byte.
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), 7});
        ASSERT_TRUE(WriteRgbPicture(folder, SkierNodes::EQUIP_COLORS_FILE, 5, 3, pixels));
    }

    ColorRGBA Color(SkierNodes& nodes, int32_t carve, int32_t grip, int32_t speed)
    {
        Ptr<SkiSettings> settings(new SkiSettings());
        settings->SetCarve(carve);
        settings->SetGrip(grip);
        settings->SetSpeed(speed);
        return nodes.ComputeEquipColor(settings.Get());
    }

    // A new fixture object is made for each test, so a picture written or removed in one is not
    // seen by another.
    TempFolder folder;
};

TEST_F(EquipColorTest, SettingsPickAPixelOfThePicture)
{
    WritePicture();
    SkierResourceHost host(folder.Path());
    SkierNodes nodes(AvatarDefinitions{});
    // The rows follow x = (100 + carve - speed) * (width - 1) / 200 and y = (100 - grip) * (height
    // - 1) / 100, truncated. For 50, 50, 50 that is x = 100 * 4 / 200 = 2 and y = 50 * 2 / 100 =
    // 1. All settings at zero are the exception, since the formula alone would give x = 2. Carve 0
    // with grip and speed 100 follows the formula and gives x = 0.
    const struct {
        int32_t carve, grip, speed;
        int32_t x, y;
    } table[] = {
        {0, 0, 0, 4, 2}, // counts as carve 100: the right end of the bottom row
        {100, 0, 0, 4, 2},  {50, 50, 50, 2, 1}, {0, 100, 100, 0, 0},
        {30, 40, 30, 2, 1}, // y = 60 * 2 / 100 = 1.2, truncated
        {10, 90, 70, 0, 0}, // x = 40 * 4 / 200 = 0.8, truncated
        {80, 0, 20, 3, 2},  // x = 160 * 4 / 200 = 3.2, truncated
    };
    for (const auto& row : table) {
        const ColorRGBA color = Color(nodes, row.carve, row.grip, row.speed);
        // The expected colour is rebuilt from the pixel's bytes, so a wrong column shows up in red
        // and a wrong row in green.
        ExpectColor(color, row.x * 50 / 255.0f, row.y * 100 / 255.0f, 7 / 255.0f, 1.0f,
                    "carve " + std::to_string(row.carve) + " grip " + std::to_string(row.grip));
    }
}

TEST_F(EquipColorTest, ValuesOutOfRangeGiveBlackAndAMissingPictureWhite)
{
    WritePicture();
    SkierResourceHost host(folder.Path());
    SkierNodes nodes(AvatarDefinitions{});
    // One setting at a time leaves the range of 0 to 100. The result is black although the picture
    // exists, which keeps this case apart from the white of a missing picture.
    ExpectColor(Color(nodes, 101, 0, 0), 0, 0, 0, 1, "carve 101");
    ExpectColor(Color(nodes, 50, -1, 0), 0, 0, 0, 1, "grip -1");
    ExpectColor(Color(nodes, 50, 20, 130), 0, 0, 0, 1, "speed 130");

    // The picture is read once, at the first colour within range, and kept.
    ExpectColor(Color(nodes, 0, 100, 100), 0, 0, 7 / 255.0f, 1, "first read");
    // Takes away the file the nodes ask for, so the next colour can come just from the picture
    // already in memory: 50, 50, 50 is pixel (2, 1).
    std::filesystem::remove(folder.Path() + SkierNodes::EQUIP_COLORS_FILE);
    ExpectColor(Color(nodes, 50, 50, 50), 100 / 255.0f, 100 / 255.0f, 7 / 255.0f, 1, "kept picture");

    // A new object has no picture kept from before, so it has to look for the removed file and
    // falls back to white.
    SkierNodes without(AvatarDefinitions{});
    LogCapture log;
    ExpectColor(Color(without, 50, 50, 50), 1, 1, 1, 1, "no picture");
}

// Each ski and helmet entry pairs an additional mesh index with a design, and -1 stands for the
// skier's own mesh. The highest valid styles are therefore 2 for the dress and 1 for ski and
// helmet.
AvatarDefinitions ThreeDresses()
{
    AvatarDefinitions definitions;
    definitions.dressCount = 3;
    definitions.skis = {{-1, 0}, {0, 1}};
    definitions.helmets = {{-1, 0}, {0, 1}};
    return definitions;
}

Ptr<SkierAppearance> Appearance(int32_t gender, int32_t dress, int32_t ski, int32_t helmet)
{
    Ptr<SkierAppearance> appearance(new SkierAppearance());
    appearance->SetGender(gender);
    appearance->SetDressStyle(dress);
    appearance->SetSkiStyle(ski);
    appearance->SetHelmetStyle(helmet);
    return appearance;
}

TEST(SkierNodesStyles, StylesOutOfRangeAreSetToZeroInTheAppearance)
{
    SkierNodes nodes(ThreeDresses());
    // The flag decides whether values below zero are corrected as well; values that are too large
    // become 0 either way. In the first row dress 3 is one past the last of three dresses and
    // becomes 0, while ski 1 and helmet 1 stay.
    const struct {
        int32_t dress, ski, helmet;
        bool negatives;
        int32_t wantDress, wantSki, wantHelmet;
    } table[] = {
        {3, 1, 1, true, 0, 1, 1},   {2, 2, 1, true, 2, 0, 1},   {2, 1, 2, false, 2, 1, 0},
        {-1, -2, -3, true, 0, 0, 0}, {-1, -2, -3, false, -1, -2, -3}, {7, 9, 9, false, 0, 0, 0},
    };
    for (const auto& row : table) {
        Ptr<SkierAppearance> appearance = Appearance(0, row.dress, row.ski, row.helmet);
        // Works on the appearance in place, so the caller's object carries the corrected styles
        // afterwards.
        nodes.CorrectAppearance(*appearance, row.negatives);
        EXPECT_EQ(appearance->GetDressStyle(), row.wantDress);
        EXPECT_EQ(appearance->GetSkiStyle(), row.wantSki);
        EXPECT_EQ(appearance->GetHelmetStyle(), row.wantHelmet);
    }
    EXPECT_EQ(nodes.GetSkiDefinitionDesign(1), 1);
    // The design lookup goes to the nearest end instead of back to 0: index 9 gives the last
    // definition's design, and -4 the first one's.
    EXPECT_EQ(nodes.GetSkiDefinitionDesign(9), 1);
    EXPECT_EQ(nodes.GetSkiDefinitionDesign(-4), 0);
}

class AvatarNodeTest : public ::testing::Test {
protected:
    // Has to come first in a test. The files are written before the host is installed and the
    // resource prepared, because loading reads them through the host. The counts match
    // ThreeDresses: three dresses, two skis and two helmets.
    void Load(const std::string& additional)
    {
        // No clip indices are given, so the scene, the menu clip and perhaps the additional meshes
        // are all there is on disk. These tests look at the tree and not at movement.
        WriteSkierContent(folder, {}, additional);
        host = std::make_unique<SkierResourceHost>(folder.Path());
        SkierResource::StyleCounts counts;
        counts.dress = 3;
        counts.equipment = 2;
        counts.helmet = 2;
        resource = new SkierResource(counts, String(additional.c_str()));
        resource->Prepare();
        resource->Initialize();
        ASSERT_NE(resource->GetSkierScene(), nullptr);
    }
    // Runs before the members are destroyed, so the images are cleared while the resource and its
    // host still exist.
    void TearDown() override { SkierResource::ClearImages(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // resource is released before the host, and the host before the folder it reads from.
    TempFolder folder;
    std::unique_ptr<SkierResourceHost> host;
    Ptr<SkierResource> resource;
};

// Null both when nothing has the name and when the object found is no Spatial. The tree itself
// must not be null.
Spatial* Find(Spatial* tree, const char* name) { return dynamic_cast<Spatial*>(tree->GetObjectByName(String(name))); }

TEST_F(AvatarNodeTest, TheAvatarTreeTakesItsSkeletonsBodyAndEquipment)
{
    Load("");
    SkierNodes nodes(ThreeDresses());
    // Dress style 3 is one past the last, so building the avatar must set it to 0. The image
    // checks further down rely on that.
    Ptr<SkierAppearance> appearance = Appearance(0, 3, 0, 0);
    LogCapture log;
    Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), true);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(appearance->GetDressStyle(), 0);
    EXPECT_TRUE(log.Contains("copying skier node"));
    EXPECT_TRUE(log.Contains("...copied"));
    EXPECT_EQ(std::string(avatar->GetName().GetText()), "male");
    ASSERT_GE(avatar->GetQuantity(), 2);
    // The order of these two children is part of what is tested, because other tests take the
    // skinned skeleton as child 1 without checking its name.
    EXPECT_EQ(std::string(avatar->GetChild(0)->GetName().GetText()), "rootbone_animated");
    EXPECT_EQ(std::string(avatar->GetChild(1)->GetName().GetText()), "rootbone_skinned");
    // The body takes the root's name and holds skier_both.
    Node* body = dynamic_cast<Node*>(avatar->GetChildByName(String("male")));
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetChildByName(String("skier_both")), nullptr);
    EXPECT_EQ(Find(avatar.Get(), "skier_female"), nullptr);
    EXPECT_NE(avatar->GetChildByName(String("skier_menu")), nullptr);
    EXPECT_NE(avatar->GetChildByName(String("cameras")), nullptr);
    // The default helmet is gone; skis and poles hang on their bones.
    EXPECT_EQ(Find(avatar.Get(), "male_helmetShape"), nullptr);
    // The searches below start at this skeleton and not at the avatar, so a bone of the same name
    // elsewhere in the tree cannot be taken for the carrier.
    Node* skinned = dynamic_cast<Node*>(avatar->GetChild(1));
    for (const char* bone : {"frs_r", "frs_l"}) {
        Node* carrier = dynamic_cast<Node*>(Find(skinned, bone));
        ASSERT_NE(carrier, nullptr);
        EXPECT_NE(carrier->GetChildByName(String("male_skiShape")), nullptr) << bone;
    }
    for (const char* bone : {"ctrl_stk_r", "ctrl_stk_l"}) {
        Node* carrier = dynamic_cast<Node*>(Find(skinned, bone));
        ASSERT_NE(carrier, nullptr);
        EXPECT_NE(carrier->GetChildByName(String("male_poleShape")), nullptr) << bone;
    }
    // The dress holds the colour-blend, detail and shirt textures of its style.
    auto* dress = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), "male_dressShape"));
    ASSERT_NE(dress, nullptr);
    LockableEffect* effect = FirstSupportedEffect(dress);
    ASSERT_NE(effect, nullptr);
    // Its plain first effect is switched off; the textured one holds the
    // colour-blend mask, the detail and the shirt of the corrected style 0.
    EXPECT_FALSE(dress->GetEffect(0)->IsEnabled());
    // With effect 0 off, the first supported effect is the second one, to which the fixture
    // attached the textures.
    EXPECT_EQ(effect, dress->GetEffect(1));
    ASSERT_EQ(effect->GetTextureQuantity(), 3);
    // Listed in the order in which the fixture gave the dress its texture names, so each image is
    // checked together with its slot. The first two images depend on the dress style; the shirt
    // image takes none.
    const struct {
        ImageDefinition* image;
        int32_t applyMode;
        const char* name;
    } layers[] = {{resource->GetDressColorBlendImage(0), 3, "skierTmpColorTex"},
                  {resource->GetDressDetailImage(0), 1, "detailTex"},
                  {resource->GetShirtImage(), 1, "shirtTex"}};
    for (int32_t i = 0; i < 3; ++i) {
        LTexture* texture = effect->GetTexture(i);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetImageDefinition(), layers[i].image) << i;
        EXPECT_EQ(texture->GetBlendParams().ApplyMode, layers[i].applyMode) << i;
        EXPECT_EQ(std::string(texture->GetName().GetText()), layers[i].name) << i;
    }
    // Gloves and shoes have their first effect switched off too.
    for (const char* name : {"male_glovesShape", "shoesShape"}) {
        auto* part = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), name));
        ASSERT_NE(part, nullptr);
        EXPECT_FALSE(part->GetEffect(0)->IsEnabled()) << name;
    }
}

TEST_F(AvatarNodeTest, AFemaleAppearanceBuildsTheFemaleBody)
{
    Load("");
    SkierNodes nodes(ThreeDresses());
    // The dress style lies below the range and the ski style above it. Both come back as 0, which
    // shows that building an avatar corrects negative styles too.
    Ptr<SkierAppearance> appearance = Appearance(1, -2, 5, 0);
    Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), false);
    ASSERT_TRUE(avatar);
    // Without textures the parts keep their effects as they are.
    auto* dress = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), "female_dressShape"));
    ASSERT_NE(dress, nullptr);
    EXPECT_TRUE(dress->GetEffect(0)->IsEnabled());
    EXPECT_EQ(appearance->GetDressStyle(), 0);
    EXPECT_EQ(appearance->GetSkiStyle(), 0);
    EXPECT_EQ(std::string(avatar->GetName().GetText()), "female");
    EXPECT_NE(Find(avatar.Get(), "female_dressShape"), nullptr);
    EXPECT_EQ(Find(avatar.Get(), "male_dressShape"), nullptr);
}

TEST_F(AvatarNodeTest, AdditionalMeshesReplaceTheHelmetSkiAndPole)
{
    Load("scene/skier/extras");
    SkierNodes nodes(ThreeDresses());
    // Ski and helmet style 1 stand for additional mesh 0 with design 1. The pieces therefore come
    // from "menu_pole_0" and "male_helmet_0", while their images are those of index 1.
    Ptr<SkierAppearance> appearance = Appearance(0, 1, 1, 1);
    Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), true);
    ASSERT_TRUE(avatar);
    // The skinned skeleton (behind the animated one) carries the equipment.
    Spatial* skinned = avatar->GetChild(1);
    ASSERT_NE(skinned, nullptr);
    Node* head = dynamic_cast<Node*>(Find(skinned, "hls_1_c"));
    ASSERT_NE(head, nullptr);
    // The fixture wrote this shape as "extra"; on the avatar it goes by a name of its own, which
    // also differs from the body's "male_helmetShape".
    auto* helmet = dynamic_cast<LockableGeometry*>(head->GetChildByName(String("helmetShape")));
    ASSERT_NE(helmet, nullptr);
    // The helmet's texture is that of the helmet style.
    LockableEffect* effect = FirstSupportedEffect(helmet);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetTextureQuantity(), 1);
    EXPECT_EQ(effect->GetTexture(0)->GetImageDefinition(), resource->GetHelmetImage(1));
    EXPECT_EQ(std::string(effect->GetTexture(0)->GetName().GetText()), "helmetTex");
    // The pole is the additional one, with the equipment texture of the ski design.
    Node* hand = dynamic_cast<Node*>(Find(skinned, "ctrl_stk_r"));
    ASSERT_NE(hand, nullptr);
    // The name tells the additional pole from the body's own "male_poleShape", which hangs here
    // when no additional mesh is used.
    auto* pole = dynamic_cast<LockableGeometry*>(hand->GetChildByName(String("menu_poleShape")));
    ASSERT_NE(pole, nullptr);
    LockableEffect* poleEffect = FirstSupportedEffect(pole);
    ASSERT_NE(poleEffect, nullptr);
    EXPECT_EQ(poleEffect->GetTexture(0)->GetImageDefinition(), resource->GetEquipmentImage(1));
    // The menu ski shape is the additional ski.
    EXPECT_NE(Find(avatar.Get(), "menu_skiShape"), nullptr);
}

TEST_F(AvatarNodeTest, TheMenuSkiCarriesTheCameras)
{
    Load("scene/skier/extras");
    SkierNodes nodes(ThreeDresses());
    Ptr<Node> own = nodes.CreateSki(0);
    ASSERT_TRUE(own);
    EXPECT_NE(own->GetChildByName(String("menu_ski")), nullptr);
    EXPECT_NE(own->GetChildByName(String("cameras")), nullptr);
    // Definition 1 takes additional mesh 0 with equipment design 1.
    Ptr<Node> extra = nodes.CreateSki(7);
    // Index 7 lies past the last definition and is taken as that one, so a ski still comes back
    // instead of null.
    ASSERT_TRUE(extra);
    Node* ski = dynamic_cast<Node*>(extra->GetChildByName(String("menu_ski")));
    ASSERT_NE(ski, nullptr);
    auto* shape = dynamic_cast<LockableGeometry*>(ski->GetChild(0));
    ASSERT_NE(shape, nullptr);
    // The shape was written as "extra" and must have taken the name that the skier's own menu ski
    // shape bears.
    EXPECT_EQ(std::string(shape->GetName().GetText()), "menu_skiShape");
}

TEST_F(AvatarNodeTest, MissingContentIsLoggedWithItsLine)
{
    Load("");
    LogCapture log;
    // No additional-mesh file was written for this test, so the lookup ends before any mesh name
    // matters.
    EXPECT_FALSE(GetAdditionalMesh(0, String("menu_ski")));
    EXPECT_TRUE(log.Contains("GetAdditionalMesh: no additional resources found!"));

    SkierNodes nodes(ThreeDresses());
    // The nodes were built before this call, and the test still holds the resource. The failures
    // below show that the resource is looked up when a tree is asked for and not kept from
    // construction.
    resource->Unregister();
    EXPECT_FALSE(nodes.CreateSki(0));
    EXPECT_TRUE(log.Contains("Game::CreateSki: no skier node"));
    Ptr<SkierAppearance> appearance = Appearance(0, 0, 0, 0);
    EXPECT_FALSE(nodes.CreateAvatarNode(appearance.Get(), true));
    EXPECT_TRUE(log.Contains("Game::CreateAvatarNode() no avatar node present"));
}

TEST_F(AvatarNodeTest, AnUnknownAdditionalMeshIsLogged)
{
    Load("scene/skier/extras");
    LogCapture log;
    // The index is added to the base name, giving "menu_ski_4", and the fixture's file holds index
    // 0 alone.
    EXPECT_FALSE(GetAdditionalMesh(4, String("menu_ski")));
    EXPECT_TRUE(log.Contains("GetAdditionalMesh: menu_ski_4 mesh not found"));
    Ptr<Node> found = GetAdditionalMesh(0, String("menu_pole"));
    ASSERT_TRUE(found);
    // The child comes back named after the base name plus "Shape", without the index.
    EXPECT_EQ(std::string(found->GetChild(0)->GetName().GetText()), "menu_poleShape");
}

// Accepts a null part, so a failed Find ends in the caller's null check and not in a crash. A part
// without a material gives null as well.
const MaterialState* MaterialOf(Spatial* part)
{
    return part != nullptr ? dynamic_cast<const MaterialState*>(part->GetGlobalState(GlobalState::MATERIAL)) : nullptr;
}

TEST_F(AvatarNodeTest, SkierColorsGiveEachPartItsMaterialAndTexture)
{
    Load("scene/skier/extras");
    SkierNodes nodes(ThreeDresses());
    Ptr<SkierAppearance> appearance = Appearance(0, 1, 1, 1);
    // By the hue table a third of pi is yellow (1, 1, 0) and pi is cyan (0, 1, 1), the colours
    // expected below for dress and gloves.
    appearance->SetDressHue(PI / 3.0f);
    appearance->SetGlovesHue(PI);
    Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), true);
    ASSERT_TRUE(avatar);
    // Set after the avatar is built and one past the last helmet, so the 0 checked below can come
    // from SetSkierColor alone.
    appearance->SetHelmetStyle(2);
    LogCapture log;
    SetSkierColor(nodes, avatar.Get(), appearance.Get(), nullptr, false, false);
    EXPECT_EQ(appearance->GetHelmetStyle(), 0);

    const MaterialState* glass = MaterialOf(Find(avatar.Get(), "male_glassShape"));
    ASSERT_NE(glass, nullptr);
    // The glass is the one part checked here that is not opaque.
    ExpectColor(glass->Diffuse, 0, 1, 1, 0.3f, "glass");
    const MaterialState* dress = MaterialOf(Find(avatar.Get(), "male_dressShape"));
    ASSERT_NE(dress, nullptr);
    ExpectColor(dress->Ambient, 1, 1, 0, 1, "dress");
    const MaterialState* gloves = MaterialOf(Find(avatar.Get(), "male_glovesShape"));
    ASSERT_NE(gloves, nullptr);
    ExpectColor(gloves->Diffuse, 0, 1, 1, 1, "gloves");
    ExpectColor(gloves->Specular, 0.4f, 0.4f, 0.4f, 1, "gloves specular");
    const MaterialState* face = MaterialOf(Find(avatar.Get(), "male_faceShape"));
    ASSERT_NE(face, nullptr);
    // The face has a fixed grey that follows neither of the hues set above.
    ExpectColor(face->Diffuse, 0.8f, 0.8f, 0.8f, 1, "face");

    // The gloves' "glovesTex" became the gloves image.
    auto* glovesMesh = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), "male_glovesShape"));
    LockableEffect* effect = FirstSupportedEffect(glovesMesh);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetTextureQuantity(), 1);
    EXPECT_EQ(effect->GetTexture(0)->GetImageDefinition(), resource->GetGlovesImage());
    // The face's texture modulates.
    auto* faceMesh = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), "male_faceShape"));
    LockableEffect* faceEffect = FirstSupportedEffect(faceMesh);
    ASSERT_NE(faceEffect, nullptr);
    ASSERT_NE(faceEffect->GetTexture(0), nullptr);
    EXPECT_EQ(faceEffect->GetTexture(0)->GetBlendParams().ApplyMode, 2);
}

TEST_F(AvatarNodeTest, ATextureNameMissingInTheEffectIsLogged)
{
    Load("");
    SkierNodes nodes(ThreeDresses());
    Ptr<SkierAppearance> appearance = Appearance(0, 0, 0, 0);
    Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), true);
    ASSERT_TRUE(avatar);
    // The shoes' texture is renamed: the shoes image finds no "shoesTex".
    auto* shoes = dynamic_cast<LockableGeometry*>(Find(avatar.Get(), "shoesShape"));
    ASSERT_NE(shoes, nullptr);
    LockableEffect* shoesEffect = FirstSupportedEffect(shoes);
    ASSERT_NE(shoesEffect, nullptr);
    ASSERT_NE(shoesEffect->GetTexture(0), nullptr);
    // The new name is set after the avatar is built, so the tree is complete and just the later
    // replacement, which goes by name, has nothing to find.
    shoesEffect->GetTexture(0)->SetName("boots");
    LogCapture log;
    SetSkierColor(nodes, avatar.Get(), appearance.Get(), nullptr, true, false);
    EXPECT_TRUE(log.Contains("SetSkierColor: Could not replace texture. Texture: shoesTex not found in Effect"));
    // A name that is not found leaves the effect as it was: the old texture is still in its slot
    // under its own name.
    EXPECT_EQ(FirstSupportedEffect(shoes)->GetTexture(0)->GetName(), String("boots"));
}

} // namespace SkierNodesTestLocal
