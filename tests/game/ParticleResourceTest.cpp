// The weather particles: counts by the particle setting, the falling snow and
// fog only in snow, the thrown-up snow's colour from the track's shadow
// colour, and the textures and settings the meshes get.
#include "game/ParticleResource.h"

#include "app/resources/ResourceTestSupport.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/StaticParticleSystem.h"
#include "game/ParticleDecalMesh.h"
#include "race/resources/TrackResource.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "core/scene/PolySoup.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"

#include <gtest/gtest.h>

namespace ParticleResourceTestLocal {

using namespace Ro3;

// Of the weathers tried below (2, 3 and 4), only 4 is expected to bring the falling snow and the
// fog.
constexpr int32_t kSun = 3;
constexpr int32_t kSnow = 4;

// A particle resource with the setting the test gives in place of the game's option.
class Particles : public ParticleResource {
public:
    // ReadParticleSetting cannot serve the base constructor: while that runs, a virtual call does
    // not reach this override and mSetting is not set yet. The setting counts only from Prepare
    // and Initialize on.
    Particles(int32_t weather, int32_t setting) : ParticleResource(weather), mSetting(setting) {}

protected:
    int32_t ReadParticleSetting() override { return mSetting; }

private:
    int32_t mSetting;
};

// The order of the members matters: host is built before the track, and at the end the made
// resources go first, then the track, then the host, so the host outlives what was made under it.
struct Fixture {
    // The track is built with kSnow even when Make asks for another weather, so the cases in sun
    // also show that the particles go by their own weather argument.
    explicit Fixture(const ColorRGBA& shadow = ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f))
        : track(new TrackResource(1, "scene/demo/", "demo", "scene/sbox", "featuremap.png", shadow, kSnow))
    {
    }
    // This body runs before the members are destroyed, so the track is unregistered while the host
    // and the made resources still exist.
    ~Fixture()
    {
        track->Unregister();
    }
    // Prepare comes before Initialize, and a test gets its resource only after both. The extra
    // reference in made keeps the resource alive until the fixture ends, even if the test drops
    // its own.
    Ptr<ParticleResource> Make(int32_t weather, int32_t setting)
    {
        Ptr<ParticleResource> particles(new Particles(weather, setting));
        particles->Prepare();
        particles->Initialize();
        made.push_back(particles);
        return particles;
    }
    Ro3Test::TestResourceHost host;
    Ptr<TrackResource> track;
    std::vector<Ptr<ParticleResource>> made;
};

// A missing mesh reads as -1, which no expected count equals, so it shows up as a failed
// comparison and not as a null dereference.
int32_t Capacity(ParticleDecalMesh* mesh) { return mesh != nullptr ? mesh->GetInstanceCapacity() : -1; }

TEST(ParticleResource, TheSettingGivesTheCountAndSnowAddsFallingSnowAndFog)
{
    struct Case {
        int32_t weather;
        int32_t setting;
        int32_t count;
        bool snow;
    };
    // The count does not grow evenly with the setting: 1, 2 and 3 give 400, 800 and 1000. Setting
    // 2 gives 800 in sun as in snow, so the weather leaves the count alone.
    const Case cases[] = {
        {kSnow, 1, 400, true}, {kSnow, 2, 800, true}, {kSnow, 3, 1000, true},
        {kSun, 2, 800, false}, {2, 3, 1000, false},
    };
    for (const Case& c : cases) {
        // A fixture of its own for the case, so that no track or mesh of the case before is left
        // over.
        Fixture fixture;
        Ptr<ParticleResource> particles = fixture.Make(c.weather, c.setting);
        EXPECT_EQ(particles->GetParticleSetting(), c.setting);
        EXPECT_EQ(Capacity(particles->GetSnowMesh()), c.count) << c.setting;
        EXPECT_EQ(Capacity(particles->GetSolidSnowMesh()), c.count) << c.setting;
        // Two children are the thrown-up and the solid snow; snow weather adds the falling snow
        // and the fog, which makes four.
        EXPECT_EQ(particles->GetParticleNode()->GetQuantity(), c.snow ? 4 : 2) << c.weather;
        if (c.snow) {
            EXPECT_EQ(Capacity(particles->GetFallingSnowMesh()), c.count);
            // The fog has a fixed number of particles, whichever setting is chosen.
            EXPECT_EQ(Capacity(particles->GetFogMesh()), ParticleResource::FOG_PARTICLES);
            // The box fills with as many flakes a second as the setting allows.
            EXPECT_DOUBLE_EQ(particles->GetBoxEmitter()->GetRate(), c.count);
            // Without this check the comparison below would also pass with no controller and no
            // system, null against null.
            ASSERT_NE(particles->GetFallingSnowSystem(), nullptr);
            EXPECT_EQ(particles->GetFallingSnowMesh()->GetController(0), particles->GetFallingSnowSystem());
            EXPECT_EQ(particles->GetFogMesh()->GetController(0), particles->GetFogSystem());
        } else {
            EXPECT_EQ(particles->GetFallingSnowMesh(), nullptr);
            EXPECT_EQ(particles->GetFogMesh(), nullptr);
            // The box emitter exists without snow too, but gives out nothing.
            EXPECT_DOUBLE_EQ(particles->GetBoxEmitter()->GetRate(), 0.0);
        }
        // The skier feeds these two systems, whatever the weather.
        EXPECT_EQ(particles->GetSnowMesh()->GetController(0), particles->GetSnowSystem(0));
        EXPECT_EQ(particles->GetSolidSnowMesh()->GetController(0), particles->GetSnowSystem(1));
        EXPECT_NE(particles->GetSnowSystem(0), particles->GetSnowSystem(1));
        // Only 0 and 1 name a system; the index just past them gives null.
        EXPECT_EQ(particles->GetSnowSystem(2), nullptr);
        Node* node = particles->GetParticleNode();
        EXPECT_EQ(node->GetObjectByName("ParticleSnow"), particles->GetSnowMesh());
        EXPECT_EQ(node->GetObjectByName("ParticleSolidSnow"), particles->GetSolidSnowMesh());
        EXPECT_EQ(node->GetObjectByName("ParticleFog") != nullptr, c.snow);
        EXPECT_EQ(node->GetObjectByName("ParticleFallingSnow") != nullptr, c.snow);
    }
}

TEST(ParticleResource, ASettingOutsideOneToThreeMakesNoParticles)
{
    // Both sides of the range are tried, in snow, where a valid setting would fill the node with
    // four meshes.
    for (int32_t setting : {-1, 0, 4, 100}) {
        Fixture fixture;
        Ptr<ParticleResource> particles = fixture.Make(kSnow, setting);
        EXPECT_EQ(ParticleResource::ParticleCountFor(setting), 0) << setting;
        // The node itself is still made and can be asked for its children; it is just empty.
        EXPECT_EQ(particles->GetParticleNode()->GetQuantity(), 0) << setting;
        EXPECT_EQ(particles->GetSnowMesh(), nullptr) << setting;
        EXPECT_EQ(particles->GetSnowSystem(0), nullptr) << setting;
    }
}

TEST(ParticleResource, TheThrownUpSnowIsTheShadowColourALittleLighterAndHeldToOne)
{
    // Green and blue go from 0.5 to 0.6. Red starts at 0.95, so lightening it in the same way
    // would pass one, and it has to stop at 1.0.
    Fixture fixture(ColorRGBA(0.95f, 0.5f, 0.5f, 1.0f));
    Ptr<ParticleResource> particles = fixture.Make(kSun, 1);
    const ParticleResource::MeshSettings* snow = particles->GetMeshSettings(particles->GetSnowMesh());
    ASSERT_NE(snow, nullptr);
    EXPECT_FLOAT_EQ(snow->secondColor.x, 1.0f);
    EXPECT_FLOAT_EQ(snow->secondColor.y, 0.6f);
    EXPECT_FLOAT_EQ(snow->secondColor.z, 0.6f);
    EXPECT_EQ(snow->firstColor, Vector3f(1.0f, 1.0f, 1.0f));
    const ParticleResource::MeshSettings* solid = particles->GetMeshSettings(particles->GetSolidSnowMesh());
    ASSERT_NE(solid, nullptr);
    // The solid snow keeps its grey of 0.8 whatever the shadow colour, here 0.95, 0.5, 0.5.
    EXPECT_EQ(solid->secondColor, Vector3f(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(particles->GetMeshSettings(nullptr), nullptr);
}

TEST(ParticleResource, TheMeshesTakeTheirTexturesAndSettings)
{
    Fixture fixture;
    Ptr<ParticleResource> particles = fixture.Make(kSnow, 2);
    // Joins the picture's name and its alpha picture's name with a bar, so one comparison checks
    // both; a name ending in the bar has no alpha picture. A missing texture, or one whose image
    // is not from a file, gives "none".
    auto imageOf = [](LTexture* texture) {
        auto* file = texture != nullptr ? dynamic_cast<FileImageDefinition*>(texture->GetImageDefinition()) : nullptr;
        return file != nullptr ? std::string(file->GetImageFileName().GetText()) + "|" +
                                     file->GetAlphaFileName().GetText()
                               : std::string("none");
    };
    // The image definition turns the backslashes of the names into slashes.
    EXPECT_EQ(imageOf(particles->GetFallingSnowTexture()), "textures/snowflake.dds|textures/alphaspot.png");
    EXPECT_EQ(imageOf(particles->GetFogTexture()), "textures/particle_fog.dds|");
    EXPECT_EQ(imageOf(particles->GetSnowTexture()), "textures/particle_snow.dds|");
    EXPECT_EQ(particles->GetFogTexture()->GetBlendParams().ApplyMode, 2);
    EXPECT_EQ(particles->GetFogTexture()->GetBlendParams().BlendColor, ColorRGBA(0.8f, 0.8f, 0.8f, 0.8f));
    EXPECT_EQ(particles->GetSnowTexture()->GetBlendParams().ApplyMode, 2);

    const ParticleResource::MeshSettings* falling = particles->GetMeshSettings(particles->GetFallingSnowMesh());
    ASSERT_NE(falling, nullptr);
    EXPECT_TRUE(falling->flag);
    EXPECT_EQ(falling->mode, 2);
    // The mode in the settings must also have reached the mesh itself.
    EXPECT_EQ(particles->GetFallingSnowMesh()->GetBillboardMode(), 2);
    EXPECT_EQ(falling->firstColor, Vector3f(0.9f, 0.9f, 0.9f));
    const ParticleResource::MeshSettings* fog = particles->GetMeshSettings(particles->GetFogMesh());
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->lastFlag);
    EXPECT_EQ(particles->GetFogMesh()->GetSortMode(), 1);
    EXPECT_FLOAT_EQ(fog->secondRange[1], 5.0f);
    ASSERT_NE(particles->GetFogEmitter(), nullptr);
    EXPECT_GT(particles->GetFogEmitter()->GetNearDimension(), 0);
}

TEST(ParticleResource, ASecondInitializeReplacesTheMeshesOfTheFirst)
{
    Fixture fixture;
    Ptr<ParticleResource> particles = fixture.Make(kSnow, 1);
    // Held here, so that the new mesh cannot take the old one's address.
    Ptr<ParticleDecalMesh> first(particles->GetSnowMesh());
    particles->Initialize();
    Node* node = particles->GetParticleNode();
    // Four and not eight: the second round takes the place of the first and does not add to it.
    EXPECT_EQ(node->GetQuantity(), 4);
    EXPECT_NE(particles->GetSnowMesh(), first.Get());
    // The first mesh still lives through the reference held here, so only the node's list can tell
    // that it was taken out.
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        EXPECT_NE(node->GetChild(i), static_cast<Spatial*>(first.Get())) << i;
}

// What the particle system writes into its records reaches the mesh's arrays.
TEST(ParticleDecalMesh, RecordsAreCopiedIntoTheMeshArraysUpToTheActiveCount)
{
    Ptr<ParticleDecalMesh> mesh(new ParticleDecalMesh(3, nullptr));
    ASSERT_EQ(mesh->GetInstanceCapacity(), 3);
    ParticleInstance* records = mesh->GetInstanceData();
    for (int32_t i = 0; i < 3; ++i) {
        // Position and size differ from record to record, so a copy from the wrong index would
        // show.
        records[i].position = Vector3f(1.0f * i, 2.0f, 3.0f);
        records[i].size = 0.5f + i;
        records[i].alpha = 0.25f;
        records[i].brightness = 0.75f;
        records[i].frame = i;
    }
    // Seven is more than the three records there are, so the count is held to 3.
    mesh->SetActiveInstanceCount(7);
    EXPECT_EQ(mesh->GetActiveInstanceCount(), 3);
    mesh->SetActiveInstanceCount(2);
    // The arrays are read only after this call, which copies the records as far as the count set
    // just before.
    mesh->UpdateInstances();
    EXPECT_EQ(mesh->GetActiveQuantity(), 2);
    // Record 1 was given x = 1.0 * 1 and, for the next check, size 0.5 + 1 = 1.5.
    EXPECT_EQ(mesh->GetPositions()->GetData()[1], Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(mesh->GetSizes()->GetData()[1], 1.5f);
    EXPECT_FLOAT_EQ(mesh->GetAlphas()->GetData()[0], 0.25f);
    // A record's brightness arrives in the colour parameters, apart from its alpha.
    EXPECT_FLOAT_EQ(mesh->GetColorParameters()->GetData()[0], 0.75f);
    // The third record is not active and stays out of the arrays.
    EXPECT_EQ(mesh->GetPositions()->GetData()[2], Vector3f(0.0f, 0.0f, 0.0f));
}

} // namespace ParticleResourceTestLocal
