/*
 * Tests how a skier resource gets its style counts, makes and shares its images, loads its streams
 * and assembles the skier scene. The fixture tests run in the order the resource needs: content is
 * written to a temporary folder, a host is set up on that folder, Prepare makes the images and
 * runs the loaders, and Initialize builds skeletons, mixer and decal meshes from what was loaded.
 * Image definitions are shared between resources by name through static state, so the fixture
 * clears them around its tests. The edition tests instead install a global settings environment
 * and read back the counts a default-constructed resource takes from it.
 */
#include "race/resources/SkierResource.h"

#include "SkierFixture.h"
#include "app/console/PropertyContainer.h"
#include "app/resources/StreamLoader.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/SettingsEnvironment.h"
#include "render/images/FileImageDefinition.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/states/AlphaState.h"
#include "render/states/CullState.h"
#include "render/states/ZBufferState.h"
#include "scene/animation/CopyController.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "render/RecordingRenderer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace SkierResourceTestLocal {

using namespace Ro3;
using namespace Ro3Test;

std::string FileOf(ImageDefinition* image)
{
    auto* file = dynamic_cast<FileImageDefinition*>(image);
    return file != nullptr ? file->GetImageFileName().GetText() : std::string("<none>");
}

std::string AlphaOf(ImageDefinition* image)
{
    auto* file = dynamic_cast<FileImageDefinition*>(image);
    return file != nullptr ? file->GetAlphaFileName().GetText() : std::string("<none>");
}

class SkierResourceTest : public ::testing::Test {
protected:
    // Images are kept by name beyond the resource that made them. Without clearing, a test could
    // be handed definitions made by an earlier one, and its results would depend on the order of
    // the tests.
    void SetUp() override { SkierResource::ClearImages(); }
    void TearDown() override { SkierResource::ClearImages(); }

    // Passing the counts directly spares these tests an installed edition. An empty additional
    // name stands for a skier without additional meshes.
    Ptr<SkierResource> Make(int32_t dress, int32_t equipment, int32_t helmet, const std::string& additional = "")
    {
        SkierResource::StyleCounts counts;
        counts.dress = dress;
        counts.equipment = equipment;
        counts.helmet = helmet;
        return Ptr<SkierResource>(new SkierResource(counts, String(additional.c_str())));
    }

    // googletest builds a new fixture object for each test, so files written by one test do not
    // turn up in another that expects them to be missing.
    TempFolder folder;
};

// The game's configuration of one edition "gold" with the avatar element given.
class EditionEnvironment : public SettingsEnvironment {
public:
    // The avatar text is pasted unescaped between the edition tags, so it must be well-formed XML.
    // The context names "gold", the same id as the edition element, and is handed to the
    // configuration before Install makes this environment visible to the code under test.
    explicit EditionEnvironment(const std::string& avatar)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(("<config><editions><edition id='gold'>" + avatar + "</edition></editions></config>").c_str());
        config = std::make_unique<GameAppConfig>(document);
        context.SetString("edition", "gold");
        config->SetAppContext(&context);
        Install(this);
    }
    // The installed pointer refers to this object, so it is taken back before the members go.
    // Otherwise the next reader of the settings would follow a dangling pointer.
    ~EditionEnvironment() override { Install(nullptr); }
    GameAppConfig* GetConfig() override { return config.get(); }
    // A fixed time keeps the results independent of the day the tests run.
    int64_t GetCalendarSeconds() override { return 0; }

    // Declared before the configuration, which is given its address. Members are destroyed in
    // reverse order, so the context outlives the configuration.
    PropertyContainer context;
    std::unique_ptr<GameAppConfig> config;
};

// The first environment sits in its own block so that its destructor has cleared the installed
// pointer before the second one installs itself. If the two overlapped, the end of the first would
// remove the second.
TEST(SkierResourceEdition, CountsAndAdditionalMeshesComeFromTheEditionsAvatar)
{
    {
        EditionEnvironment edition("<avatar dressCount='3' skiDesignCount='2' helmetDesignCount='4' "
                                   "additionalMeshes='scene/skier/extras'/>");
        Ptr<SkierResource> resource(new SkierResource());
        EXPECT_EQ(resource->GetStyleCounts().dress, 3);
        EXPECT_EQ(resource->GetStyleCounts().equipment, 2);
        EXPECT_EQ(resource->GetStyleCounts().helmet, 4);
        EXPECT_EQ(std::string(resource->GetAdditionalMeshesFile().GetText()), "scene/skier/extras");
    }
    // Both ways to end up without a usable count are covered: a dressCount of 0 is raised to 1,
    // and the absent helmetDesignCount also becomes 1. A skier therefore has at least one style to
    // show.
    EditionEnvironment edition("<avatar dressCount='0' skiDesignCount='2'/>");
    Ptr<SkierResource> resource(new SkierResource());
    EXPECT_EQ(resource->GetStyleCounts().dress, 1);
    EXPECT_EQ(resource->GetStyleCounts().helmet, 1);
    EXPECT_EQ(resource->GetAdditionalMeshesFile().GetLength(), 0);
}

// The values are far above the cap but still fit a signed 32-bit integer (2000000000 is below
// 2147483647), so it is the cap that is tested and not a failed number conversion. The log must
// name the attribute and the value that was refused.
TEST(SkierResourceEdition, AvatarCountsFromTheEditionAreCapped)
{
    EditionEnvironment edition("<avatar dressCount='1000000' skiDesignCount='1000000' "
                               "helmetDesignCount='2000000000'/>");
    LogCapture log;
    Ptr<SkierResource> resource(new SkierResource());
    EXPECT_EQ(resource->GetStyleCounts().dress, kMaxAvatarDesigns);
    EXPECT_EQ(resource->GetStyleCounts().equipment, kMaxAvatarDesigns);
    EXPECT_EQ(resource->GetStyleCounts().helmet, kMaxAvatarDesigns);
    EXPECT_TRUE(log.Contains("avatar: attribute \"helmetDesignCount\" = 2000000000 held to"));
}

TEST(SkierResourceFiles, AnimationFilesComeInTheirOrderAndGroups)
{
    const std::vector<String> files = SkierResource::GetAnimationFiles();
    // The total is 36 turns + 9 jumps + 6 "ziel" + 3 "start" + 3 single files. In the turns k
    // changes fastest, then s, h and l: h3l3s2k2 is 2*12 + 2*4 + 1*2 + 1 = 35. In the jumps l
    // changes fastest: j3l3 is 36 + 2*3 + 2 = 44.
    ASSERT_EQ(files.size(), 57u);
    const struct {
        size_t index;
        const char* name;
    } expected[] = {
        {0, "h1l1s1k1"},  {1, "h1l1s1k2"},  {2, "h1l1s2k1"}, {4, "h2l1s1k1"},  {8, "h3l1s1k1"},
        {12, "h1l2s1k1"}, {35, "h3l3s2k2"}, {36, "j1l1"},    {37, "j1l2"},     {39, "j2l1"},
        {44, "j3l3"},     {45, "ziel_c_01"}, {50, "ziel_c_06"}, {51, "start_c_01"}, {53, "start_c_03"},
        {54, "menu"},     {55, "SkierMissFlagAnimSource"}, {56, "SkierLookBackAnimSource"},
    };
    for (const auto& entry : expected)
        EXPECT_EQ(std::string(files[entry.index].GetText()), std::string("scene/skier/ani/") + entry.name)
            << "file " << entry.index;
    // The loop includes GROUP_COUNT itself, whose first file is the total of 57. That end mark
    // lets the size of a group be taken as the difference to the next one, as in 45 - 36 = 9
    // jumps.
    const int32_t firsts[] = {0, 36, 45, 51, 54, 55, 56, 57};
    for (int32_t group = 0; group <= SkierResource::GROUP_COUNT; ++group)
        EXPECT_EQ(SkierResource::GetAnimationGroupFirstFile(group), firsts[group]) << "group " << group;
}

// The folder is empty, so no picture can load. The definitions must still exist with the right
// names, because they are made independently of whether their files are found.
TEST_F(SkierResourceTest, PrepareMakesTheStyleImagesWithTheirFileNames)
{
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(3, 2, 2);
    LogCapture log;
    resource->Prepare();

    // The counts are asserted before images are fetched. The getters clamp their index, so a list
    // that is too short would hand out a wrong image instead of none.
    ASSERT_EQ(resource->GetDressImageCount(), 3);
    ASSERT_EQ(resource->GetEquipmentImageCount(), 2);
    ASSERT_EQ(resource->GetHelmetImageCount(), 2);
    const struct {
        ImageDefinition* image;
        const char* color;
        const char* alpha;
    } images[] = {
        {resource->GetDressColorBlendImage(0), "textures/skier/dress_colorblend0.jpg", ""},
        {resource->GetDressColorBlendImage(2), "textures/skier/dress_colorblend2.jpg", ""},
        {resource->GetDressDetailImage(1), "textures/skier/dress_detail1_color.jpg",
         "textures/skier/dress_detail1_alpha.png"},
        {resource->GetShirtImage(), "textures/skier/shirt_color.jpg", "textures/skier/shirt_alpha.png"},
        {resource->GetEquipmentImage(1), "textures/skier/equip1_color.jpg", "textures/skier/equip1_alpha.png"},
        {resource->GetHelmetImage(1), "textures/skier/helmet1.dds", ""},
        {resource->GetShoesImage(), "textures/skier/shoes_color.jpg", "textures/skier/shoes_alpha.png"},
        {resource->GetGlovesImage(), "textures/skier/shoes_color.jpg", "textures/skier/shoes_alpha.png"},
    };
    for (const auto& entry : images) {
        EXPECT_EQ(FileOf(entry.image), entry.color);
        EXPECT_EQ(AlphaOf(entry.image), entry.alpha);
    }
    // Shoes and gloves name the same two files but must stay separate definitions, so sharing goes
    // by image name and not by file.
    EXPECT_NE(resource->GetShoesImage(), resource->GetGlovesImage());
    // The name carries neither folder, "_color" suffix nor extension. It is the key that FindImage
    // searches for.
    EXPECT_EQ(std::string(resource->GetShirtImage()->GetName().GetText()), "shirt");
    EXPECT_EQ(std::string(resource->GetDressDetailImage(1)->GetName().GetText()), "dress_detail1");
    // One loader per image, each failing here with its file's line.
    EXPECT_EQ(resource->GetImageLoaders().GetQuantity(), 3 + 3 + 1 + 2 + 1 + 1 + 2);
    EXPECT_TRUE(log.Contains("dress_colorblend0.jpg"));
}

// The picture has 4 * 2 pixels of 3 bytes, hence the 24 values. Only its size is compared
// afterwards, since JPEG compression need not return the exact bytes.
TEST_F(SkierResourceTest, LoadedImagesAreFoundByTheirDefinition)
{
    // A 4 x 2 colour-blend mask for style 1; style 0 has no file.
    ASSERT_TRUE(WriteRgbPicture(folder, "textures/skier/dress_colorblend1.jpg", 4, 2, std::vector<uint8_t>(24, 90)));
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(2, 1, 1);
    LogCapture log;
    resource->Prepare();
    Ptr<Image> mask = resource->GetLoadedImage(resource->GetDressColorBlendImage(1));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetWidth(), 4);
    EXPECT_EQ(mask->GetHeight(), 2);
    // A definition whose file was missing gives an empty pointer, and so does a null definition.
    // Callers have to test the result before using it.
    EXPECT_FALSE(resource->GetLoadedImage(resource->GetDressColorBlendImage(0)));
    EXPECT_FALSE(resource->GetLoadedImage(nullptr));
    // The stranger names the very file that was loaded, yet finds nothing: the lookup goes by the
    // definition object and not by its file name.
    Ptr<FileImageDefinition> stranger(new FileImageDefinition("textures/skier/dress_colorblend1.jpg", ""));
    EXPECT_FALSE(resource->GetLoadedImage(stranger.Get()));
}

// With 3 dresses, 2 pieces of equipment and 4 helmets, an index that is too high gives the last
// entry (dress 5 becomes 2, equipment 7 becomes 1, helmet 99 becomes 3) and a negative one gives
// entry 0.
TEST_F(SkierResourceTest, StyleIndicesAreClampedIntoTheirLists)
{
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(3, 2, 4);
    resource->Prepare();
    EXPECT_EQ(resource->GetDressColorBlendImage(5), resource->GetDressColorBlendImage(2));
    EXPECT_EQ(resource->GetDressDetailImage(5), resource->GetDressDetailImage(2));
    EXPECT_EQ(resource->GetDressColorBlendImage(-3), resource->GetDressColorBlendImage(0));
    EXPECT_EQ(resource->GetEquipmentImage(7), resource->GetEquipmentImage(1));
    EXPECT_EQ(resource->GetHelmetImage(-1), resource->GetHelmetImage(0));
    EXPECT_EQ(FileOf(resource->GetHelmetImage(99)), "textures/skier/helmet3.dds");
    // Guards the comparisons above, which would also hold if the list had the same image in each
    // place.
    EXPECT_NE(resource->GetDressColorBlendImage(1), resource->GetDressColorBlendImage(2));

    // Before Prepare the lists are empty: no image at all.
    Ptr<SkierResource> fresh = Make(3, 2, 4);
    EXPECT_EQ(fresh->GetDressColorBlendImage(0), nullptr);
    EXPECT_EQ(fresh->GetHelmetImage(2), nullptr);
}

// The second resource has one dress more than the first. It must take over "shirt" and
// "dress_detail1" as the same objects and add only what is new, such as "dress_detail2".
TEST_F(SkierResourceTest, ImagesOfTheSameNameAreReused)
{
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> first = Make(2, 1, 1);
    first->Prepare();
    Ptr<SkierResource> second = Make(3, 1, 1);
    second->Prepare();
    EXPECT_EQ(second->GetShirtImage(), first->GetShirtImage());
    EXPECT_EQ(second->GetDressDetailImage(1), first->GetDressDetailImage(1));
    EXPECT_EQ(SkierResource::FindImage(String("dress_detail2")), second->GetDressDetailImage(2));
    // Asked a second time on purpose: a lookup must not change the stored images or the answer.
    EXPECT_EQ(SkierResource::FindImage(String("dress_detail2")), second->GetDressDetailImage(2));
    EXPECT_EQ(SkierResource::FindImage(String("nothing")), nullptr);
}

// The menu pose is loaded twice, once on its own at place 1 and again as number 54 of the
// animation files. That is why the total is scene, menu and extras plus the full 57.
TEST_F(SkierResourceTest, PrepareLoadsTheSceneMenuAnimationsAndAdditionalMeshesInOrder)
{
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1, "scene/skier/extras");
    resource->Prepare();
    const Array<Ptr<StreamLoader>>& loaders = resource->GetStreamLoaders();
    ASSERT_EQ(loaders.GetQuantity(), 3 + 57);
    EXPECT_EQ(std::string(loaders[0]->GetFilePath().GetText()), "scene/skier/skier");
    EXPECT_EQ(std::string(loaders[1]->GetFilePath().GetText()), "scene/skier/ani/menu");
    EXPECT_EQ(std::string(loaders[2]->GetFilePath().GetText()), "scene/skier/extras");
    const std::vector<String> files = SkierResource::GetAnimationFiles();
    ASSERT_EQ(resource->GetAnimationLoaders().GetQuantity(), 57);
    for (int32_t i = 0; i < 57; ++i)
        EXPECT_EQ(std::string(resource->GetAnimationLoaders()[i]->GetFilePath().GetText()),
                  files[static_cast<size_t>(i)].GetText());

    // Without additional meshes there is no loader for them.
    Ptr<SkierResource> plain = Make(1, 1, 1);
    plain->Prepare();
    // Without a name there is no loader at all, rather than one that fails, so the total drops
    // from 60 to 59.
    EXPECT_EQ(plain->GetAdditionalMeshesLoader(), nullptr);
    EXPECT_EQ(plain->GetStreamLoaders().GetQuantity(), 2 + 57);
}

TEST_F(SkierResourceTest, AMissingSceneIsLoggedAndLeavesEverythingUnmade)
{
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1);
    LogCapture log;
    resource->Prepare();
    // Loaded means that loading has come to its end, not that it succeeded. Both flags are
    // therefore set here, and a caller has to ask HasFailed as well.
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_TRUE(resource->HasFailed());
    EXPECT_TRUE(log.Contains("Streamloader scene/skier/skier failed"));
    // Initialize may be called after a failed load. It logs its own message and leaves the getters
    // at null, so users of the scene must allow for that.
    resource->Initialize();
    EXPECT_TRUE(log.Contains("SkierResource: unable to load skier scene"));
    EXPECT_EQ(resource->GetSkierScene(), nullptr);
    EXPECT_EQ(resource->GetAnimatedSkeleton(), nullptr);
    EXPECT_EQ(resource->GetSkiTracksMesh(), nullptr);
}

TEST_F(SkierResourceTest, InitializePreparesTheThreeSkeletonsAndCleansTheScene)
{
    // Files present: the first turn, the second jump, the menu pose and the look back.
    WriteSkierContent(folder, {0, 37, 54, 56}, "");
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1);
    LogCapture log;
    resource->Prepare();
    resource->Initialize();

    Node* scene = resource->GetSkierScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(std::string(scene->GetName().GetText()), "SceneRoot");
    Bone* skinned = resource->GetSkinnedSkeleton();
    Bone* animated = resource->GetAnimatedSkeleton();
    Bone* old = resource->GetOldSkeleton();
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(animated, nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(skinned->GetName().GetText()), "rootbone_skinned");
    EXPECT_EQ(std::string(animated->GetName().GetText()), "rootbone_animated");
    EXPECT_EQ(std::string(old->GetName().GetText()), "rootbone_old");
    // The old skeleton comes before the animated one among the children of the scene, and code
    // that reaches them by index relies on these places.
    EXPECT_EQ(scene->GetChild(0), old);
    EXPECT_EQ(scene->GetChild(1), animated);
    EXPECT_NE(animated, skinned);
    EXPECT_NE(old, animated);
    // The animated copy needs a mixer of its own. If it shared that of the skinned skeleton,
    // animations added to one would act on the other.
    EXPECT_NE(animated->GetMixer(), nullptr);
    EXPECT_NE(animated->GetMixer(), skinned->GetMixer());
    // The copies keep the bones below the root.
    EXPECT_NE(animated->GetChildByName(String("kfr_c")), nullptr);
    EXPECT_NE(old->GetChildByPath(String("kfr_c"), String("hls_1_c")), nullptr);

    // Modelling cameras gone, collision box culled, sounds copied to kfr_c.
    for (const char* camera : {"persp", "top", "front", "side"})
        EXPECT_EQ(scene->GetObjectByName(String(camera)), nullptr) << camera;
    // The cast gives null both for a missing object and for one of the wrong class, so the
    // assertion below covers the two cases. The box stays in the scene and is only kept from being
    // drawn.
    auto* box = dynamic_cast<Spatial*>(scene->GetObjectByName(String("skier_collisionbox_mesh")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetForceCull());
    Node* carrier = dynamic_cast<Node*>(skinned->GetChildByName(String("kfr_c")));
    ASSERT_NE(carrier, nullptr);
    EXPECT_NE(carrier->GetChildByName(String("sounds")), nullptr);
    EXPECT_NE(carrier->GetChildByName(String("sounds_ski")), nullptr);
    // The sounds must still be found under skier_both as well, which shows that they were copied
    // and not moved.
    Node* both = dynamic_cast<Node*>(scene->GetObjectByName(String("skier_both")));
    ASSERT_NE(both, nullptr);
    EXPECT_NE(both->GetChildByName(String("sounds")), nullptr);

    // Only the four animations present reach the mixer, in file order; each
    // group's range counts what came before it.
    Mixer* mixer = animated->GetMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetAnimationCount(), 4);
    // Present are one turn, one jump, the menu pose and the look back. The two groups after the
    // jumps have no files, so they start at 2 like the menu pose after them. The absent miss flag
    // likewise shares 3 with the look back. A group's start alone thus does not tell whether it
    // has an animation.
    const int32_t ranges[] = {0, 1, 2, 2, 2, 3, 3};
    for (int32_t group = 0; group < SkierResource::GROUP_COUNT; ++group)
        EXPECT_EQ(resource->GetAnimationRange(group), ranges[group]) << "group " << group;
    // File 1 was not written, so its failure has to be logged by name while the remaining
    // animations are still taken.
    EXPECT_TRUE(log.Contains("scene/skier/ani/h1l1s1k2"));

    // The mixer controllers of the animated copy start from the file's pose.
    Bone* head = dynamic_cast<Bone*>(animated->GetObjectByName(String("hls_1_c")));
    ASSERT_NE(head, nullptr);
    // A bone can carry controllers of several kinds, so the list is searched by class instead of
    // relying on a fixed place.
    MixerController* headMixer = nullptr;
    for (int32_t i = 0; i < head->GetControllerQuantity(); ++i)
        if (auto* controller = dynamic_cast<MixerController*>(head->GetController(i)))
            headMixer = controller;
    ASSERT_NE(headMixer, nullptr);
    EXPECT_FLOAT_EQ(headMixer->GetTranslation().y, 0.2f);

    // The decal meshes with their names and states.
    ASSERT_NE(resource->GetRacingLinesMesh(), nullptr);
    ASSERT_NE(resource->GetSkiTracksMesh(), nullptr);
    EXPECT_EQ(std::string(resource->GetRacingLinesMesh()->GetName().GetText()), "racingLines");
    EXPECT_EQ(std::string(resource->GetSkiTracksMesh()->GetName().GetText()), "SkierTracks");
    // The racing lines have no picture, while the ski tracks need one. The states checked next are
    // the same for both.
    EXPECT_FALSE(resource->GetRacingLinesMesh()->HasTexture());
    EXPECT_TRUE(resource->GetSkiTracksMesh()->HasTexture());
    for (DecalLMesh* mesh : {resource->GetRacingLinesMesh(), resource->GetSkiTracksMesh()}) {
        EXPECT_EQ(mesh->GetMaxDecalQuantity(), 1000);
        auto* alpha = dynamic_cast<AlphaState*>(mesh->GetGlobalState(GlobalState::ALPHA));
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->BlendEnabled);
        EXPECT_EQ(alpha->SrcBlend, 4);
        EXPECT_EQ(alpha->DstBlend, 5);
        EXPECT_FALSE(alpha->TestEnabled);
        EXPECT_EQ(alpha->Test, 7);
        auto* depth = dynamic_cast<ZBufferState*>(mesh->GetGlobalState(GlobalState::ZBUFFER));
        ASSERT_NE(depth, nullptr);
        EXPECT_TRUE(depth->Enabled);
        // Depth is tested but not written: scenery in front still hides a decal, while the decal
        // leaves the depth buffer unchanged for whatever is drawn later.
        EXPECT_FALSE(depth->Writable);
        EXPECT_EQ(depth->Compare, 3);
        auto* cull = dynamic_cast<CullState*>(mesh->GetGlobalState(GlobalState::CULL));
        ASSERT_NE(cull, nullptr);
        // With culling off, the decals can be seen whichever way their triangles are wound.
        EXPECT_FALSE(cull->Enabled);
    }
    // The ski tracks are shaded by their own effect file, its sampler on texture 0.
    LockableEffect* tracks = resource->GetSkiTracksMesh()->GetEffect(0);
    ASSERT_NE(tracks, nullptr);
    auto* shader = dynamic_cast<ShaderEffectDef*>(tracks->GetShaderDef());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(std::string(shader->GetEffectFileName().GetText()), "shaders/qv_skiertracks.cgfx");
    EXPECT_EQ(std::string(shader->GetTextureName(0).GetText()), "qvt_gColorSampler");
}

// Answers for shader effects as a renderer with shaders off, or one that
// cannot load the effect file, does.
class ShaderlessRenderer : public RecordingRenderer {
public:
    explicit ShaderlessRenderer(bool shaders) : mShaders(shaders) {}
    // Null is refused first because the shader definition is read from the effect. An effect
    // without a shader definition is accepted even with shaders off, which is what lets a plain
    // fallback be chosen.
    bool CheckEffectSupport(LockableEffect* effect) override
    {
        return effect != nullptr && (mShaders || effect->GetShaderDef() == nullptr);
    }

private:
    bool mShaders;
};

TEST_F(SkierResourceTest, SkiTracksDrawTheirPictureWhetherOrNotTheShaderEffectIsSupported)
{
    WriteSkierContent(folder, {0, 37, 54, 56}, "");
    SkierResourceHost host(folder.Path());
    // The first flag is what the renderer can do, the second whether effect 0 should then be the
    // one drawn.
    struct Case {
        bool shaders;
        bool shaded;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.shaders ? "shaders on" : "shaders off");
        // The loop runs inside a single test, so the clearing in SetUp does not come between the
        // cases. Each case has to start without the images of the one before.
        SkierResource::ClearImages();
        Ptr<SkierResource> resource = Make(1, 1, 1);
        resource->Prepare();
        resource->Initialize();
        DecalLMesh* tracks = resource->GetSkiTracksMesh();
        ASSERT_NE(tracks, nullptr);
        LockableEffect* shadedEffect = tracks->GetEffect(0);
        ASSERT_NE(shadedEffect, nullptr);
        ASSERT_NE(shadedEffect->GetTexture(0), nullptr);
        ShaderlessRenderer renderer(c.shaders);
        // Bind asks the renderer which effects it supports and settles the active one, so
        // GetActiveEffect is read only afterwards.
        tracks->Bind(&renderer, nullptr);
        LockableEffect* active = tracks->GetActiveEffect();
        // Without an effect the tracks would be drawn untextured and flat.
        ASSERT_NE(active, nullptr);
        // With shaders on, the active effect is effect 0 itself. With shaders off it must be
        // another one, without a shader definition but with the same texture, so the tracks keep
        // their picture.
        EXPECT_EQ(active == shadedEffect, c.shaded);
        EXPECT_EQ(active->GetShaderDef() != nullptr, c.shaded);
        ASSERT_EQ(active->GetTextureQuantity(), 1);
        EXPECT_EQ(active->GetTexture(0), shadedEffect->GetTexture(0));
        // The mesh writes the tracks' coordinates where the drawn effect reads them.
        EXPECT_EQ(active->GetVertexData(), shadedEffect->GetVertexData());
        EXPECT_EQ(tracks->GetTextureEffect(), active);
        // Ends the binding while the renderer, a local of this loop pass, still exists. The mesh
        // belongs to the resource, which is destroyed after it.
        tracks->Unbind();
    }
}

// With no file missing, the ranges in the mixer equal the first file numbers of the groups, so
// place i in the mixer holds file i. Compare the test with four files, where gaps move the later
// groups forward.
TEST_F(SkierResourceTest, EveryAnimationTakesItsPlaceInTheMixer)
{
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 57; ++i)
        all.push_back(i);
    WriteSkierContent(folder, all, "");
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1);
    resource->Prepare();
    resource->Initialize();
    ASSERT_NE(resource->GetAnimatedSkeleton(), nullptr);
    Mixer* mixer = resource->GetAnimatedSkeleton()->GetMixer();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetAnimationCount(), 57);
    // The 36 turns first, the menu pose fifth.
    const int32_t ranges[] = {0, 36, 45, 51, 54, 55, 56};
    for (int32_t group = 0; group < SkierResource::GROUP_COUNT; ++group)
        EXPECT_EQ(resource->GetAnimationRange(group), ranges[group]) << "group " << group;
    const std::vector<String> files = SkierResource::GetAnimationFiles();
    for (int32_t i = 0; i < 57; ++i)
        EXPECT_EQ(mixer->GetAnimation(i)->GetName(), files[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(mixer->GetAnimation(resource->GetAnimationRange(SkierResource::MENU))->GetName(),
              String("scene/skier/ani/menu"));
}

// No animation files are written: the scene alone is enough to make the skeletons. Children are
// compared by index because a copy with the right bones in another order would break code that
// walks both skeletons side by side.
TEST_F(SkierResourceTest, SkeletonChildrenFollowTheSkinnedOrder)
{
    WriteSkierContent(folder, {}, "");
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1);
    resource->Prepare();
    resource->Initialize();
    Bone* skinned = resource->GetSkinnedSkeleton();
    ASSERT_NE(skinned, nullptr);
    for (Bone* copy : {resource->GetAnimatedSkeleton(), resource->GetOldSkeleton()}) {
        ASSERT_NE(copy, nullptr);
        // Equal counts are asserted first, since the loop uses the skinned skeleton's count to
        // index the copy.
        ASSERT_EQ(copy->GetQuantity(), skinned->GetQuantity());
        for (int32_t i = 0; i < skinned->GetQuantity(); ++i)
            EXPECT_EQ(std::string(copy->GetChild(i)->GetName().GetText()),
                      skinned->GetChild(i)->GetName().GetText());
    }
}

TEST_F(SkierResourceTest, CopyControllersFollowBonesOfTheSameName)
{
    WriteSkierContent(folder, {}, "");
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1);
    resource->Prepare();
    resource->Initialize();
    Bone* skinned = resource->GetSkinnedSkeleton();
    Bone* animated = resource->GetAnimatedSkeleton();
    ASSERT_NE(animated, nullptr);
    // The first argument is the skeleton to read from, the second the one that receives the
    // controllers. Swapped, the animated bones would follow the skinned ones.
    SkierResource::AttachCopyControllers(animated, skinned);
    for (const char* name : {"kfr_c", "hls_1_c", "frs_l"}) {
        auto* target = dynamic_cast<Bone*>(skinned->GetObjectByName(String(name)));
        auto* source = dynamic_cast<Bone*>(animated->GetObjectByName(String(name)));
        ASSERT_NE(target, nullptr);
        CopyController* copy = nullptr;
        // The controller is searched for on the target bone and must point back to the bone of the
        // same name in the other skeleton. The three names lie at different places in the
        // hierarchy, so the pairing has to reach below the root.
        for (int32_t i = 0; i < target->GetControllerQuantity(); ++i)
            if (auto* controller = dynamic_cast<CopyController*>(target->GetController(i)))
                copy = controller;
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_EQ(copy->GetSource(), source) << name;
    }
}

// The file is written under the same name that the resource is given. Both must agree for the
// meshes to be found.
TEST_F(SkierResourceTest, AdditionalMeshesAreTakenWhenNamed)
{
    WriteSkierContent(folder, {}, "scene/skier/extras");
    SkierResourceHost host(folder.Path());
    Ptr<SkierResource> resource = Make(1, 1, 1, "scene/skier/extras");
    resource->Prepare();
    resource->Initialize();
    ASSERT_NE(resource->GetAdditionalMeshes(), nullptr);
    EXPECT_NE(resource->GetAdditionalMeshes()->GetChildByName(String("menu_pole_0")), nullptr);

    // The extras file is still in the folder here, so it is the missing name and not a missing
    // file that leaves the meshes at null.
    Ptr<SkierResource> plain = Make(1, 1, 1);
    plain->Prepare();
    plain->Initialize();
    EXPECT_EQ(plain->GetAdditionalMeshes(), nullptr);
}

} // namespace SkierResourceTestLocal
