// The skier model built from the generated demo skier: styles clamped into
// the definitions, the parts where the race looks for them, the level of
// detail by distance, alpha and brightness on its materials.
#include "skier/model/SkierModel.h"

#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierFixture.h"
#include "race/resources/SkierResource.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/animation/SkinningController.h"
#include "skier/model/TerrainShadowGround.h"
#include "physics/RayQueryP2.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace SkierModelTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Runs the content generator as a child process, with the source tree's content folder as input
// and the given folder as output, and waits for it. The result is the child's exit code, or -1
// when it could not be started or was ended by a signal.
int Generate(const TempFolder& folder)
{
    std::string program = ProgramPath("content_generator");
    std::string source = std::string(SourceDir()) + "/content";
    std::string output = folder.Path();
    // posix_spawn wants mutable char pointers and a null at the end. The three strings are named
    // locals so that their buffers outlive the call.
    char* argv[] = {program.data(), source.data(), output.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output, which is dropped. Its standard error is left as
    // inherited, so error messages still reach the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // With a failed spawn waitpid is skipped and this -1 stays. WIFEXITED is false for it, so the
    // method returns -1 and cannot be mistaken for an exit code of 0.
    int status = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An endless level ground at height 0. Each ray hits straight below or above its origin, whatever
// its direction, length or last argument, so a ray from (3, 7, 5) gives the point (3, 0, 5). Of
// the hit, just the point and the normal are filled in.
class FlatTerrain : public RayQueryP2 {
public:
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// The demo skier, generated and loaded once for the suite.
class SkierModelTest : public ::testing::Test {
protected:
    // Googletest calls this once before the suite's first test. The order matters: the generator
    // fills the folder, the host is opened on that folder, and then the resource is prepared and
    // initialized. If the generator fails, the assertion returns from here with sResource still
    // null, which SetUp checks for.
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<TempFolder>();
        ASSERT_EQ(Generate(*sFolder), 0);
        sHost = std::make_unique<SkierResourceHost>(sFolder->Path());
        // These counts have to agree with Definitions(): four dresses, three pairs of skis and two
        // helmets. A style that the definitions allow but the resource was not told of would have
        // nothing loaded for it.
        SkierResource::StyleCounts counts;
        counts.dress = 4;
        counts.equipment = 3;
        counts.helmet = 2;
        sResource = new SkierResource(counts, String());
        // The capture lives to the end of the method and so spans both loading steps.
        LogCapture quiet;
        sResource->Prepare();
        sResource->Initialize();
    }
    // Lets go in the reverse order of the set-up: the resource first, then the host, and the
    // folder that both drew on last.
    static void TearDownTestSuite()
    {
        sResource = nullptr;
        sHost.reset();
        sFolder.reset();
    }

    // Four dresses, three skis and two helmets make 3, 2 and 1 the highest valid styles. The
    // clamping test's expected values follow from these sizes, so changing a list here changes
    // them too.
    static AvatarDefinitions Definitions()
    {
        AvatarDefinitions definitions;
        definitions.dressCount = 4;
        definitions.skis = {{-1, 0}, {-1, 1}, {-1, 2}};
        definitions.helmets = {{-1, 0}, {-1, 1}};
        return definitions;
    }

    // Fills in an appearance with the styles unchecked, so that a test can pass values out of
    // range. Both hues get fixed valid values; a test that is about hues overwrites them before
    // building the model.
    static Ptr<SkierAppearance> Appearance(int32_t gender, int32_t dress, int32_t ski, int32_t helmet)
    {
        Ptr<SkierAppearance> appearance(new SkierAppearance());
        appearance->SetGender(gender);
        appearance->SetDressStyle(dress);
        appearance->SetSkiStyle(ski);
        appearance->SetHelmetStyle(helmet);
        appearance->SetDressHue(1.0f);
        appearance->SetGlovesHue(3.0f);
        return appearance;
    }

    // The constructor alone builds the parts and clamps the appearance's styles. The display node,
    // level of detail and shadow come from CreateNode, so withShadow has no effect when display is
    // false. The capture covers both steps.
    Ptr<SkierModel> Model(SkierAppearance* appearance, bool display = true, bool withShadow = false)
    {
        LogCapture quiet;
        Ptr<SkierModel> model(
            new SkierModel(appearance, ColorRGBA(0.9f, 0.1f, 0.1f, 1.0f), sResource.Get(), Definitions()));
        if (display)
            model->CreateNode(light.Get(), withShadow, ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f), ground.Get());
        return model;
    }

    // Runs before each test. Light and shadow ground are made anew, while the loaded resource is
    // shared, so a test that changes the resource's scene has to put it back.
    void SetUp() override
    {
        ASSERT_TRUE(sResource);
        ASSERT_NE(sResource->GetSkierScene(), nullptr);
        light = new Light(Light::LT_DIRECTIONAL);
        light->SetDirection(Vector3f(0.0f, -1.0f, 0.0f));
        ground = new TerrainShadowGround(&terrain);
    }

    static std::unique_ptr<TempFolder> sFolder;
    static std::unique_ptr<SkierResourceHost> sHost;
    static Ptr<SkierResource> sResource;
    // Declared before ground, which is built with its address. Members are destroyed in reverse
    // order, so the fixture drops its reference to ground while the terrain still exists.
    FlatTerrain terrain;
    Ptr<Light> light;
    Ptr<TerrainShadowGround> ground;
};

// Static members need a definition outside the class. They start out empty and are filled by
// SetUpTestSuite.
std::unique_ptr<TempFolder> SkierModelTest::sFolder;
std::unique_ptr<SkierResourceHost> SkierModelTest::sHost;
Ptr<SkierResource> SkierModelTest::sResource;

// The constructor writes the clamped styles back into the appearance it was given, so the test
// reads them from there. No display node is needed for that.
TEST_F(SkierModelTest, ClampsStylesFromOtherPlayersIntoTheDefinitions)
{
    struct Case {
        int32_t dress, ski, helmet;
        int32_t clampedDress, clampedSki, clampedHelmet;
    };
    // In the first row dress 9 drops to 3, the last of four, ski 1 is kept, and helmet -2 rises to
    // 0. The second row swaps the directions, and the third is in range and must come through
    // unchanged.
    const Case cases[] = {
        {9, 1, -2, 3, 1, 0},
        {-5, 7, 1, 0, 2, 1},
        {2, 0, 1, 2, 0, 1},
    };
    for (const Case& c : cases) {
        Ptr<SkierAppearance> appearance = Appearance(0, c.dress, c.ski, c.helmet);
        Ptr<SkierModel> model = Model(appearance.Get(), false);
        EXPECT_TRUE(model->IsBuilt());
        EXPECT_EQ(appearance->GetDressStyle(), c.clampedDress) << c.dress;
        EXPECT_EQ(appearance->GetSkiStyle(), c.clampedSki) << c.ski;
        EXPECT_EQ(appearance->GetHelmetStyle(), c.clampedHelmet) << c.helmet;
    }
}

TEST_F(SkierModelTest, TakesItsPartsOutOfTheSceneCopy)
{
    // Both genders run the same checks, because the finished model has to offer the same part
    // names for either.
    for (const int32_t gender : {0, 1}) {
        Ptr<SkierModel> model = Model(Appearance(gender, 1, 1, 1).Get(), false);
        ASSERT_TRUE(model->IsBuilt()) << gender;
        EXPECT_EQ(model->GetModel()->GetName(), String("model"));
        ASSERT_NE(model->GetGhostModel(), nullptr);
        EXPECT_EQ(model->GetGhostModel()->GetName(), String("ghostmodel"));
        ASSERT_NE(model->GetShadowModel(), nullptr);
        EXPECT_EQ(model->GetShadowModel()->GetName(), String("shadowmodel"));
        EXPECT_EQ(model->GetSkinnedSkeleton()->GetName(), String("rootbone_skinned"));
        ASSERT_NE(model->GetAnimatedSkeleton(), nullptr);
        ASSERT_NE(model->GetOldSkeleton(), nullptr);
        // Gender-neutral shape names in the model.
        EXPECT_NE(model->GetModel()->GetObjectByName(String("dressShape")), nullptr) << gender;
        // The name with its gender prefix must be gone, not merely joined by the neutral one;
        // otherwise code that searches by the neutral name would depend on the gender.
        EXPECT_EQ(model->GetModel()->GetObjectByName(String(gender == 1 ? "female_dressShape" : "male_dressShape")),
                  nullptr);
        EXPECT_NE(model->GetModel()->GetObjectByName(String("shoes")), nullptr);
        // Skis and poles on their bones, the helmet on the head.
        Node* ski1 = model->GetSki(false);
        // The flag picks the side: false gives the ski on frs_r and true the one on frs_l, and the
        // poles below follow the same pattern.
        Node* ski2 = model->GetSki(true);
        ASSERT_NE(ski1, nullptr);
        ASSERT_NE(ski2, nullptr);
        EXPECT_EQ(ski1->GetParent()->GetName(), String("frs_r"));
        EXPECT_EQ(ski2->GetParent()->GetName(), String("frs_l"));
        EXPECT_NE(ski1->GetObjectByName(String("game_skiShape")), nullptr);
        EXPECT_NE(ski2->GetObjectByName(String("game_ski1Shape")), nullptr);
        ASSERT_NE(model->GetPole(false), nullptr);
        EXPECT_EQ(model->GetPole(false)->GetParent()->GetName(), String("ctrl_stk_r"));
        EXPECT_EQ(model->GetPole(true)->GetParent()->GetName(), String("ctrl_stk_l"));
        // The demo helmet is skinned to the skeleton: it stays in the model
        // rather than riding the head bone, which would move it twice.
        Object* helmet = model->GetModel()->GetObjectByName(String("helmetShape"));
        ASSERT_NE(helmet, nullptr);
        EXPECT_EQ(model->GetSkinnedSkeleton()->GetObjectByName(String("helmetShape")), nullptr);
        EXPECT_NE(model->GetOldSkeleton()->GetObjectByName(String("ski1")), nullptr);
        // As a child of the skeleton's root bone the sounds node takes on the skier's position as
        // the bone moves.
        EXPECT_EQ(model->GetSounds()->GetParent(), model->GetSkinnedSkeleton());
    }
}

TEST_F(SkierModelTest, ShowsTheModelTo15UnitsAndTheGhostTo500)
{
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get());
    DlodNode* lod = model->GetLodNode();
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(model->GetDisplayNode()->GetName(), String("SkierModel"));
    EXPECT_EQ(lod->GetName(), String("SkierLOD"));
    EXPECT_EQ(lod->GetChild(0), model->GetModel());
    EXPECT_EQ(lod->GetChild(1), model->GetGhostModel());
    struct Case {
        float distance;
        int32_t active;
    };
    // Each range includes its near end and excludes its far end: at 14.9 the model is active, at
    // exactly 15.0 the ghost, and at exactly 500.0 neither, which the node reports as -1.
    const Case cases[] = {{5.0f, 0}, {14.9f, 0}, {15.0f, 1}, {300.0f, 1}, {499.0f, 1}, {500.0f, -1}, {800.0f, -1}};
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 1.0f, 0.5f, 3000.0f);
    model->SetLodCamera(camera.Get());
    EXPECT_EQ(lod->GetLodCamera(), camera.Get());
    // The camera is placed relative to the node's world centre, which an update can move. Hence
    // each case places and updates twice: the second round measures from the centre that the first
    // one left, so that the exact limits of 15 and 500 are met.
    for (const Case& c : cases) {
        camera->SetFrame(Vector3f(0.0f, 0.0f, c.distance) + lod->GetWorldCenter(), Vector3f(1.0f, 0.0f, 0.0f),
                         Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateGS(0.0);
        model->UpdateGS(0.0);
        camera->SetFrame(Vector3f(0.0f, 0.0f, c.distance) + lod->GetWorldCenter(), Vector3f(1.0f, 0.0f, 0.0f),
                         Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateGS(0.0);
        model->UpdateGS(0.0);
        EXPECT_EQ(lod->GetActiveChild(), c.active) << c.distance;
    }
}

TEST_F(SkierModelTest, AlphaHidesTheSkierAndThinsTheGlass)
{
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get());
    ASSERT_NE(model->GetGlassMaterial(), nullptr);
    EXPECT_EQ(model->GetGlassAlphaFactor(), 0.5f);
    model->SetAlpha(0.5f);
    EXPECT_FALSE(model->GetForceCull());
    EXPECT_EQ(model->GetMainMaterial()->Diffuse.a, 0.5f);
    EXPECT_EQ(model->GetGlassMaterial()->Ambient.a, 0.25f);
    EXPECT_EQ(model->GetGlassMaterial()->Diffuse.a, 0.25f);
    EXPECT_EQ(model->GetGlassMaterial()->Specular.a, 0.25f);
    auto* alpha = dynamic_cast<AlphaState*>(model->GetDisplayNode()->GetGlobalState(GlobalState::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->BlendEnabled);
    // The limit lies at 0.01, which is itself still drawn. Going from 0.005 back up to 0.01 also
    // shows that hiding is decided afresh at each call and does not stick.
    model->SetAlpha(0.005f);
    EXPECT_TRUE(model->GetForceCull());
    model->SetAlpha(0.01f);
    EXPECT_FALSE(model->GetForceCull());
}

// Seen from its own eyes the skier's body is left out, helmet and all; its
// skis and poles stay; shown again, all of it is drawn.
TEST_F(SkierModelTest, TheBodyIsLeftOutWhileSeenFromItsOwnEyesAndTheSkisStay)
{
    // Skis and poles hang on bones outside the node returned by GetModel(), so culling that node
    // leaves them visible. Culling the whole SkierModel would take them away too, which is why its
    // own flag must stay false in both passes.
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get());
    for (const bool hidden : {true, false}) {
        model->SetBodyHidden(hidden);
        EXPECT_EQ(model->IsBodyHidden(), hidden);
        EXPECT_EQ(model->GetModel()->GetForceCull(), hidden);
        for (const bool second : {false, true}) {
            EXPECT_FALSE(model->GetSki(second)->GetForceCull()) << hidden;
            EXPECT_FALSE(model->GetPole(second)->GetForceCull()) << hidden;
        }
        EXPECT_FALSE(model->GetForceCull()) << hidden;
    }
}

// A helmet that is not skinned rides the head bone, outside the model: it is
// left out with the body and shown again with it.
TEST_F(SkierModelTest, AHelmetOnTheHeadBoneIsLeftOutWithTheBody)
{
    // The demo helmet is skinned; without its skinning it takes the head bone.
    auto* source = dynamic_cast<Node*>(sResource->GetSkierScene()->GetObjectByName(String("male_helmet")));
    ASSERT_NE(source, nullptr);
    // Holds references to both the part and its controller. The controller's reference keeps it
    // alive between being detached and attached again.
    std::vector<std::pair<Ptr<Spatial>, Ptr<Controller>>> taken;
    // A depth-first walk with an explicit stack. It merely collects; detaching waits until the
    // walk is done. Child slots can be null and are skipped.
    std::vector<Spatial*> open{source};
    while (!open.empty()) {
        Spatial* part = open.back();
        open.pop_back();
        for (int32_t i = part->GetControllerQuantity() - 1; i >= 0; --i)
            if (auto* skinning = dynamic_cast<SkinningController*>(part->GetController(i)))
                taken.emplace_back(part, skinning);
        if (auto* node = dynamic_cast<Node*>(part))
            for (int32_t i = 0; i < node->GetQuantity(); ++i)
                if (node->GetChild(i) != nullptr)
                    open.push_back(node->GetChild(i));
    }
    // Without any skinning to remove, the helmet would already be unskinned or the search would
    // have missed it, and the rest would not test what it means to.
    ASSERT_FALSE(taken.empty());
    for (auto& [part, controller] : taken)
        part->DetachController(controller.Get());
    // The model must be built exactly between detaching and attaching, since it takes its copy
    // from the scene as it is now. The scene belongs to the whole suite, so no fatal assertion may
    // stand in this stretch: it would return early and leave the other tests an unskinned helmet.
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get());
    for (auto& [part, controller] : taken)
        part->AttachController(controller.Get());

    // Found as "helmet" although the source node is "male_helmet", since the prefix is taken off
    // the copy. Hanging below a bone, it is not reached by the model node's cull flag and needs
    // one of its own.
    auto* helmet = dynamic_cast<Spatial*>(model->GetSkinnedSkeleton()->GetObjectByName(String("helmet")));
    ASSERT_NE(helmet, nullptr) << "the helmet rides the head bone";
    EXPECT_EQ(helmet->GetParent()->GetName(), String("hls_1_c"));
    EXPECT_EQ(model->GetModel()->GetObjectByName(String("helmet")), nullptr);
    for (const bool hidden : {true, false}) {
        model->SetBodyHidden(hidden);
        EXPECT_EQ(helmet->GetForceCull(), hidden);
        EXPECT_EQ(model->GetModel()->GetForceCull(), hidden);
    }
}

// An eye inside the body (its chest, its head) is enclosed by it; one in
// front of it, above it or beside it is not, and the body is looked for
// where the skier stands now.
TEST_F(SkierModelTest, AnEyeInsideTheBodyIsEnclosedAndOneOutsideIsNot)
{
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get());
    // Far from the origin on every axis, so that a check made in the skeleton's own coordinates,
    // or against the unmoved body, would give wrong answers.
    const Vector3f place(40.0f, -12.0f, 300.0f);
    model->GetSkinnedSkeleton()->GetLocal().SetTranslate(place);
    // Setting the local translation does not by itself move the world transforms; this update
    // carries it down before the body is asked about.
    model->UpdateGS(0.0, true);
    struct Case {
        Vector3f offset;
        bool enclosed;
    };
    // The demo skier stands upright facing -z, the skeleton's place at its
    // hips, its feet 0.89 m below, its head 0.72 m above.
    const Case cases[] = {
        {Vector3f(0.0f, 0.35f, 0.0f), true},   // chest
        {Vector3f(0.0f, 0.75f, 0.0f), true},   // head
        {Vector3f(0.0f, 0.9f, 0.1f), true},    // in the helmet, behind the eyes
        {Vector3f(0.0f, -0.6f, 0.0f), true},   // between the knees
        {Vector3f(0.0f, 0.0f, -3.0f), false},  // in front
        {Vector3f(0.0f, 0.5f, 4.0f), false},   // behind, where the following camera stands
        {Vector3f(0.0f, 1.6f, 0.0f), false},   // above the head
        {Vector3f(1.5f, 0.0f, 0.0f), false},   // beside
    };
    for (const Case& c : cases)
        EXPECT_EQ(model->EnclosesEye(place + c.offset), c.enclosed) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    // Moved on down the course, the body is no longer where it stood.
    model->GetSkinnedSkeleton()->GetLocal().SetTranslate(place + Vector3f(0.0f, 0.0f, -10.0f));
    // The body has gone 10 units along -z. The old chest point now lies 10 units behind it and is
    // outside, while the same offset from the new place is inside.
    model->UpdateGS(0.0, true);
    EXPECT_FALSE(model->EnclosesEye(place + Vector3f(0.0f, 0.35f, 0.0f)));
    EXPECT_TRUE(model->EnclosesEye(place + Vector3f(0.0f, 0.35f, -10.0f)));
}

// A brightness of -1 means that none has been set yet. The main material gets absolute values, for
// 0.64 an ambient of about 0.427, a diffuse of 0.64 and a specular of 0.512, whereas the glass has
// its own colour scaled.
TEST_F(SkierModelTest, BrightnessSetsAmbientDiffuseAndSpecular)
{
    Ptr<SkierModel> model = Model(Appearance(1, 0, 0, 0).Get());
    EXPECT_EQ(model->GetBrightness(), -1.0f);
    ASSERT_NE(model->GetGlassMaterial(), nullptr);
    // Taken as a copy, because SetBrightness writes to this same material; a reference would
    // follow the change and the comparison would be of no use.
    const ColorRGBA glassDiffuse = model->GetGlassMaterial()->Diffuse;
    model->SetBrightness(0.64f);
    const MaterialState& main = *model->GetMainMaterial();
    EXPECT_FLOAT_EQ(main.Ambient.r, 0.64f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(main.Diffuse.g, 0.64f);
    EXPECT_FLOAT_EQ(main.Specular.b, 0.512f);
    EXPECT_FLOAT_EQ(model->GetGlassMaterial()->Diffuse.r, glassDiffuse.r * 0.64f);
    EXPECT_FLOAT_EQ(model->GetGlassMaterial()->Diffuse.g, glassDiffuse.g * 0.64f);
    EXPECT_EQ(model->GetBrightness(), 0.64f);
    // Twice in a row scales from the base colours, not from the last result.
    model->SetBrightness(0.64f);
    // Scaling the previous result would give a factor of 0.64 * 0.64 = 0.4096 here.
    EXPECT_FLOAT_EQ(model->GetGlassMaterial()->Diffuse.g, glassDiffuse.g * 0.64f);
}

TEST_F(SkierModelTest, ShadowIsMadeOnlyWhenAsked)
{
    Ptr<SkierModel> plain = Model(Appearance(0, 0, 0, 0).Get(), true, false);
    EXPECT_EQ(plain->GetShadow(), nullptr);
    // The second model is built by hand and not through Model(), which has a capture of its own.
    // This one is in place before the constructor runs, so it can be asked about messages from the
    // building and from the shadow.
    LogCapture log;
    Ptr<SkierAppearance> appearance = Appearance(0, 0, 0, 0);
    Ptr<SkierModel> shadowed(
        new SkierModel(appearance.Get(), ColorRGBA(0.9f, 0.1f, 0.1f, 1.0f), sResource.Get(), Definitions()));
    shadowed->CreateNode(light.Get(), true, ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f), ground.Get());
    ASSERT_NE(shadowed->GetShadow(), nullptr);
    ASSERT_NE(shadowed->GetShadow()->GetShadowMeshes(), nullptr);
    // Body, both skis and both poles: the skeleton's equipment casts too.
    EXPECT_EQ(shadowed->GetShadow()->GetShadowMeshes()->GetQuantity(), 5);
    EXPECT_EQ(log.Count("not found"), 0);
    EXPECT_EQ(shadowed->GetShadow()->GetColor(), ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f));
    // The skeleton only visits the shadow model while the shadow is made.
    EXPECT_EQ(shadowed->GetSkinnedSkeleton()->GetParent(), nullptr);
    // The shadow colour's own alpha of 0.5 is multiplied by the skier's: 0.5 * 0.5 = 0.25, so the
    // shadow fades along with the skier.
    shadowed->SetAlpha(0.5f);
    EXPECT_EQ(shadowed->GetShadow()->GetMaterial()->Diffuse.a, 0.25f);
}

TEST_F(SkierModelTest, HuesThatAreNoNumberGiveTheFirstColour)
{
    Ptr<SkierAppearance> appearance = Appearance(0, 0, 0, 0);
    // Both hues are replaced before the model is built. The dress hue shows up in the material of
    // dressShape and the gloves hue in the glass material. NaN compares false with everything, so
    // a plain range check could let it slip through.
    appearance->SetDressHue(std::nanf(""));
    appearance->SetGlovesHue(-1.0f);
    Ptr<SkierModel> model = Model(appearance.Get());
    auto* dress = dynamic_cast<Spatial*>(model->GetModel()->GetObjectByName(String("dressShape")));
    ASSERT_NE(dress, nullptr);
    auto* suit = dynamic_cast<MaterialState*>(dress->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(suit, nullptr);
    EXPECT_EQ(suit->Diffuse, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    // A negative hue is black.
    ASSERT_NE(model->GetGlassMaterial(), nullptr);
    // The alpha is still 1 because the glass factor of 0.5 comes in with SetAlpha, which has not
    // been called.
    EXPECT_EQ(model->GetGlassMaterial()->Diffuse, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
}

// The weight counts towards the old skeleton. With 0.25, x is 0.75 * 2 + 0.25 * 0 = 1.5 and z is
// 0.75 * 0 + 0.25 * 4 = 1. The result goes into the skinned skeleton; the other two are the
// inputs.
TEST_F(SkierModelTest, BonesCopyAndBlendTreeByTree)
{
    Ptr<SkierModel> model = Model(Appearance(0, 0, 0, 0).Get(), false);
    Bone* animated = model->GetAnimatedSkeleton();
    Bone* old = model->GetOldSkeleton();
    Bone* skinned = model->GetSkinnedSkeleton();
    ASSERT_TRUE(animated != nullptr && old != nullptr && skinned != nullptr);
    animated->GetLocal().SetTranslate(Vector3f(2.0f, 1.0f, 0.0f));
    old->GetLocal().SetTranslate(Vector3f(0.0f, 1.0f, 4.0f));
    // A turn of 90 degrees about y, with the cosine at (0, 0) and the sine at (0, 2), the two
    // entries checked after the blend.
    Matrix3f quarter(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    Matrix3f identity;
    identity.MakeIdentity();
    animated->GetLocal().SetRotate(identity);
    old->GetLocal().SetRotate(quarter);
    model->BlendBoneTransforms(0.25f);
    const Vector3f blended = skinned->GetLocal().GetTranslate();
    EXPECT_FLOAT_EQ(blended.x, 1.5f);
    EXPECT_FLOAT_EQ(blended.z, 1.0f);
    // A quarter of the way from no turn to a quarter turn about y: 22.5 degrees.
    const Matrix3f& rotation = skinned->GetLocal().GetMatrix();
    // The angle itself is blended: 0.3926991 is 22.5 degrees in radians, giving about 0.924 and
    // 0.383. Mixing the matrices entry by entry would give 0.75 and 0.25 and would no longer be a
    // pure rotation.
    EXPECT_NEAR(rotation(0, 0), std::cos(0.3926991f), 1e-5f);
    EXPECT_NEAR(rotation(0, 2), std::sin(0.3926991f), 1e-5f);

    // The source comes first and the target second. The copy replaces the blended pose completely,
    // so exact equality can be expected.
    SkierModel::CopyBoneTransforms(old, skinned);
    EXPECT_EQ(skinned->GetLocal().GetTranslate(), Vector3f(0.0f, 1.0f, 4.0f));
    EXPECT_EQ(skinned->GetLocal().GetMatrix(), quarter);
    // Children follow bone by bone.
    Node* oldNode = old;
    Node* skinnedNode = skinned;
    ASSERT_GT(oldNode->GetQuantity(), 0);
    Spatial* oldChild = oldNode->GetChild(0);
    Spatial* skinnedChild = skinnedNode->GetChild(0);
    ASSERT_TRUE(oldChild != nullptr && skinnedChild != nullptr);
    // The transforms are compared when both first children are bones; a child of another kind is
    // not held to this.
    if (oldChild->IsDerived(Bone::TYPE) && skinnedChild->IsDerived(Bone::TYPE)) {
        EXPECT_EQ(skinnedChild->GetLocal().GetTranslate(), oldChild->GetLocal().GetTranslate());
    }
}

// The count is of nodes, not of replacements: "male_arm_male_" loses the text twice but counts
// once. With the root, which is included, that makes 2, and "ski" stays as it is and uncounted.
TEST_F(SkierModelTest, RenameNodesCountsEveryChangedName)
{
    Ptr<Node> root(new Node());
    root->SetName(String("male_root"));
    Ptr<Node> child(new Node());
    child->SetName(String("male_arm_male_"));
    root->AttachChild(child.Get());
    Ptr<Node> other(new Node());
    other->SetName(String("ski"));
    root->AttachChild(other.Get());
    EXPECT_EQ(SkierModel::RenameNodes(root.Get(), String("male_"), String("")), 2);
    EXPECT_EQ(root->GetName(), String("root"));
    EXPECT_EQ(child->GetName(), String("arm_"));
    EXPECT_EQ(other->GetName(), String("ski"));
}

} // namespace SkierModelTestLocal
