// The skier's visible side on the generated demo track: its model hangs in the
// race scene while the skier is set up, follows the physics skeleton, casts a
// shadow by the shadow level, and its ski tracks grow with the run and end
// when the skier is rewound.
#include "skier/skier/Skier.h"
#include "physics/RigidBodyP2.h"
#include "scene/BoundingVolume.h"
#include "SkiRun.h"
#include "SkierTestRace.h"
#include "race/records/RaceData.h"
#include "scene/Node.h"
#include "scene/generated/Decal.h"
#include "scene/generated/DecalLMesh.h"
#include "race/resources/SkierResource.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleEmitter.h"
#include "media/input/KeyEvent.h"
#include "physics/debug/PhysicsDebugViewP2.h"
#include "effects/particles/ParticleSystem.h"
#include "skier/frame/SkierSnowSystems.h"
#include "skier/frame/SkierSounds.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OggVorbis.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/skier/BodyNodeFollowerP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/RayQueryP2.h"
#include "race/resources/TrackResource.h"
#include "scene/generated/LShadowMesh.h"
#include "skier/model/SkierModel.h"
#include "skier/model/SkierShadow.h"
#include "skier/trails/SkierTracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace SkierModelTestLocal {

using namespace Ro3;
using Ro3Test::SkierTestRace;

class SkierModelOnDemoTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sRace = new SkierTestRace(RO3_CONTENT_DIR "/"); }
    static void TearDownTestSuite()
    {
        delete sRace;
        sRace = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sRace->IsLoaded());
        sRace->raceType = 0;
        sRace->events.clear();
        sRace->clock = 0.0;
        sRace->particleLevel = 0;
        sRace->weatherId = 1;
    }
    static SkierTestRace& race() { return *sRace; }
    std::unique_ptr<Skier> MakePlayer()
    {
        std::unique_ptr<Skier> skier(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
        skier->StartPhysics();
        return skier;
    }
    // Whether the skier's model hangs in the race scene.
    static bool InScene(Skier& skier)
    {
        SkierModel* model = skier.GetSkierModel();
        if (model == nullptr)
            return false;
        for (Node* parent = model->GetParent(); parent != nullptr; parent = parent->GetParent()) {
            if (parent == race().GetRaceScene())
                return true;
        }
        return false;
    }
    static SkierTestRace* sRace;
};

SkierTestRace* SkierModelOnDemoTrack::sRace = nullptr;

TEST_F(SkierModelOnDemoTrack, TheModelHangsInTheSceneWhileTheSkierIsThere)
{
    Node* scene = race().GetRaceScene();
    ASSERT_NE(scene, nullptr);
    const int32_t childrenBefore = scene->GetQuantity();
    {
        std::unique_ptr<Skier> player = MakePlayer();
        ASSERT_NE(player->GetSkierModel(), nullptr);
        EXPECT_TRUE(InScene(*player));
        // Below the scene's "skier" node when it has one, else on the root.
        Spatial* skierNode = scene->GetChildByName(String("skier"));
        EXPECT_EQ(player->GetSkierModel()->GetParent(), skierNode != nullptr ? skierNode : scene);

        // The race's skis and poles hang on the bones; the model keeps no
        // unskinned ski or pole of its own at its origin.
        for (const char* name : {"skiShape", "poleShape"})
            EXPECT_EQ(player->GetSkierModel()->GetModel()->GetChildByName(String(name)), nullptr) << name;
        EXPECT_NE(player->GetSkierModel()->GetSki(false), nullptr);
        EXPECT_NE(player->GetSkierModel()->GetPole(true), nullptr);

        // The race mode's toggle takes it out and puts it back.
        player->AttachToScene();
        EXPECT_TRUE(player->IsModelDetached());
        EXPECT_FALSE(InScene(*player));
        player->AttachToScene();
        EXPECT_FALSE(player->IsModelDetached());
        EXPECT_TRUE(InScene(*player));

        player->ReleaseScene();
        EXPECT_FALSE(InScene(*player));
    }
    EXPECT_EQ(scene->GetQuantity(), childrenBefore);

    // A replaying skier without simulation has no model at all.
    Ptr<RaceData> record(new RaceData(0, 0, nullptr, nullptr, 1, 1, 0));
    Skier ghost(sRace, record.Get(), true);
    EXPECT_EQ(ghost.GetSkierModel(), nullptr);
    ghost.AttachToScene();
    ghost.SetShadowLevel(2);
    EXPECT_EQ(ghost.GetSkierModel(), nullptr);
    EXPECT_EQ(scene->GetQuantity(), childrenBefore);
}

TEST_F(SkierModelOnDemoTrack, TheShadowLevelMakesOrReleasesTheShadow)
{
    std::unique_ptr<Skier> player = MakePlayer();
    ASSERT_NE(player->GetSkierModel(), nullptr);
    // The test race's default level casts a shadow from the start.
    EXPECT_NE(player->GetSkierModel()->GetShadow(), nullptr);
    struct Case {
        int32_t level;
        bool shadow;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{-3, false}, Case{2, true}, Case{2, true}}) {
        player->SetShadowLevel(c.level);
        EXPECT_EQ(player->GetSkierModel()->GetShadow() != nullptr, c.shadow) << c.level;
        EXPECT_EQ(player->GetShadowLevel(), c.level);
    }
}

TEST_F(SkierModelOnDemoTrack, TheDrawnSkeletonFollowsThePhysicsSkeleton)
{
    std::unique_ptr<Skier> player = MakePlayer();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t i = 0; i < 300; ++i)
        player->DoStep();
    player->UpdateFrame(3.0);
    player->UpdateModel(3.0);
    Bone* drawn = player->GetSkierModel()->GetSkinnedSkeleton();
    Bone* driven = player->GetAnimatedNode();
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(driven, nullptr);
    // The physics drives the model's own animated skeleton, not a copy.
    EXPECT_EQ(driven, player->GetSkierModel()->GetAnimatedSkeleton());
    const Vector3f a = drawn->GetWorld().GetTranslate();
    const Vector3f b = driven->GetWorld().GetTranslate();
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
    // The skier has left the start: the drawn skier is not at the origin.
    EXPECT_GT(std::fabs(a.x) + std::fabs(a.z), 1.0f);
}

// Drawn as the race draws it, a frame every 1/60 s with the steps that fall
// due before it: through the push-off and into the run the drawn skier stays
// on its skis, and its bound, which the camera culls by, goes along.
TEST_F(SkierModelOnDemoTrack, TheDrawnSkierStaysWithItsBodyFromThePushOffIntoTheRun)
{
    std::unique_ptr<Skier> player = MakePlayer();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    SkierModel* model = player->GetSkierModel();
    ASSERT_NE(model, nullptr);
    float farthest = 0.0f;
    int32_t outsideBound = 0;
    int32_t steps = 0;
    for (int32_t frame = 1; frame <= 300; ++frame) {
        const double clock = frame / 60.0;
        while (steps * 0.01 < clock) {
            player->DoStep();
            ++steps;
        }
        race().clock = clock;
        player->UpdateFrame(clock);
        player->UpdateModel(clock);
        const Vector3f body = player->GetMainBody()->mPosition;
        const Vector3f drawn = model->GetSkinnedSkeleton()->GetWorld().GetTranslate();
        farthest = std::max(farthest, (drawn - body).Length());
        outsideBound += model->GetWorldBound()->Contains(body) ? 0 : 1;
    }
    // The hips stand about a metre above the skis.
    EXPECT_LT(farthest, 1.5f);
    EXPECT_EQ(outsideBound, 0);
    // The run is under way: the skier has come well away from the start house.
    EXPECT_GT((player->GetMainBody()->mPosition - Vector3f(1.0f, -0.6f, -1.6f)).Length(), 10.0f);
}

namespace {

// The shoulder's turn against the hips in the drawn skeleton.
Matrix3f DrawnShoulder(SkierModel& model)
{
    Bone* root = model.GetSkinnedSkeleton();
    Object* found = root != nullptr ? root->GetObjectByName(String("slt_2_r")) : nullptr;
    Spatial* shoulder = found != nullptr && found->IsDerived(Spatial::TYPE) ? static_cast<Spatial*>(found) : nullptr;
    if (shoulder == nullptr)
        return Matrix3f();
    return root->GetWorld().GetMatrix().Transpose() * shoulder->GetWorld().GetMatrix();
}

float Difference(const Matrix3f& a, const Matrix3f& b)
{
    float largest = 0.0f;
    for (int32_t i = 0; i < 9; ++i)
        largest = std::max(largest, std::fabs(a.m[i] - b.m[i]));
    return largest;
}

} // namespace

TEST_F(SkierModelOnDemoTrack, TheStartHouseAnimatesTheSkierAndTheRunAfterItIsTheSame)
{
    struct Case {
        bool easterEgg;
        // The clock from which the pose holds.
        double holdsFrom;
    };
    for (const Case c : {Case{false, Skier::kStartAnimationSeconds}, Case{true, Skier::kEasterEggSeconds}}) {
        std::unique_ptr<Skier> waiting(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
        waiting->SetEasterEgg(c.easterEgg);
        SkierModel* model = waiting->GetSkierModel();
        ASSERT_NE(model, nullptr);
        const Vector3f placed = waiting->GetMainBody()->mPosition;
        float farthest = 0.0f;
        Matrix3f atHalf;
        Matrix3f beforeHold;
        Matrix3f afterHold;
        for (int32_t frame = 0; frame <= 7 * 60; ++frame) {
            const double clock = frame / 60.0;
            race().clock = clock;
            waiting->UpdateFrame(clock);
            waiting->UpdateModel(clock);
            const Vector3f drawn = model->GetSkinnedSkeleton()->GetWorld().GetTranslate();
            farthest = std::max(farthest, (drawn - placed).Length());
            if (frame == 30)
                atHalf = DrawnShoulder(*model);
            if (frame == static_cast<int32_t>(c.holdsFrom * 60.0) - 30)
                beforeHold = DrawnShoulder(*model);
            if (frame == static_cast<int32_t>(c.holdsFrom * 60.0) + 1)
                afterHold = DrawnShoulder(*model);
        }
        EXPECT_TRUE(waiting->HasStartAnimationBegun());
        EXPECT_EQ(waiting->GetStartAnimationTime(), 0.0);
        // The skier moves in the start house, stays with its skis, and holds
        // its last pose once the sequence is over.
        EXPECT_GT(Difference(atHalf, beforeHold), 0.05f) << c.easterEgg;
        EXPECT_LT(Difference(afterHold, DrawnShoulder(*model)), 1e-6f) << c.easterEgg;
        EXPECT_LT(farthest, 1.5f) << c.easterEgg;
        EXPECT_EQ(waiting->GetMainBody()->mPosition, placed) << c.easterEgg;

        // The run from the start is the one of a skier that was never drawn
        // in the start house.
        std::unique_ptr<Skier> fresh(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
        for (Skier* skier : {waiting.get(), fresh.get()}) {
            race().clock = 7.0;
            skier->StartPhysics();
            skier->ApplyKeyInput(Skier::KEY_ACCEL, true);
            for (int32_t step = 0; step < 400; ++step)
                skier->DoStep();
        }
        EXPECT_EQ(waiting->GetMainBody()->mPosition, fresh->GetMainBody()->mPosition) << c.easterEgg;
        EXPECT_EQ(waiting->GetMainBody()->mLinearMomentum, fresh->GetMainBody()->mLinearMomentum) << c.easterEgg;
        EXPECT_EQ(waiting->GetRaceData()->GetDistance(), fresh->GetRaceData()->GetDistance()) << c.easterEgg;
    }
}

TEST_F(SkierModelOnDemoTrack, TheRaceEndsTheHiddenAnimationAndTheStartAnimationTakesOverAgain)
{
    // The race sets the flag when the word is typed and, at its next change
    // of state, clears it and gives the start animation all the weight again.
    std::unique_ptr<Skier> hidden(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
    std::unique_ptr<Skier> plain(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
    Avatar* racer = hidden.get();
    racer->SetEasterEgg(true);
    EXPECT_TRUE(hidden->HasEasterEgg());
    float whileHidden = 0.0f;
    float afterEnd = 0.0f;
    for (int32_t frame = 0; frame <= 4 * 60; ++frame) {
        const double clock = frame / 60.0;
        race().clock = clock;
        if (frame == 90) {
            racer->SetEasterEgg(false);
            racer->SetSkeletonBlendWeight(0.0f);
        }
        for (Skier* skier : {hidden.get(), plain.get()}) {
            skier->UpdateFrame(clock);
            skier->UpdateModel(clock);
        }
        const float apart = Difference(DrawnShoulder(*hidden->GetSkierModel()), DrawnShoulder(*plain->GetSkierModel()));
        if (frame >= 60 && frame < 90)
            whileHidden = std::max(whileHidden, apart);
        if (frame > 90)
            afterEnd = std::max(afterEnd, apart);
    }
    EXPECT_FALSE(hidden->HasEasterEgg());
    EXPECT_GT(whileHidden, 0.01f);
    EXPECT_LT(afterEnd, 1e-4f);
}

TEST_F(SkierModelOnDemoTrack, SkiTracksGrowWithTheRunAndEndOnRewind)
{
    std::unique_ptr<Skier> player = MakePlayer();
    ASSERT_NE(player->GetSkierTracks(), nullptr);
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    std::vector<int32_t> vertices;
    for (int32_t step = 1; step <= 600; ++step) {
        player->DoStep();
        if (step % 100 == 0) {
            const Decal* fragment = player->GetSkierTracks()->GetStrip(0).GetFragment();
            vertices.push_back(fragment != nullptr ? fragment->GetVertexQuantity() : 0);
        }
    }
    // The left track is laid once the skier is fast enough and keeps growing.
    ASSERT_FALSE(vertices.empty());
    EXPECT_GT(vertices.back(), 4) << ::testing::PrintToString(vertices);
    int32_t grew = 0;
    for (size_t i = 1; i < vertices.size(); ++i)
        grew += vertices[i] > vertices[i - 1] ? 1 : 0;
    EXPECT_GE(grew, 3) << ::testing::PrintToString(vertices);
    EXPECT_TRUE(player->GetSkierTracks()->GetStrip(0).IsOpen());
    EXPECT_TRUE(player->GetSkierTracks()->GetStrip(1).IsOpen());

    // Back to the entry of frame 500: the open tracks end there.
    ASSERT_GE(player->GetHistoryCount(), 1);
    player->RestoreHistoryEntry(0);
    EXPECT_EQ(player->GetFrame(), 500);
    EXPECT_FALSE(player->GetSkierTracks()->GetStrip(0).IsOpen());
    EXPECT_FALSE(player->GetSkierTracks()->GetStrip(1).IsOpen());
}

// The drawn frame's numbers as the skier sets them: the spray by the
// particle level, the model's place and the speed; the wind by speed and
// volume; the brightness by weather; the landing sound only on touching down.
TEST_F(SkierModelOnDemoTrack, TheFrameSetsSprayWindAndBrightnessFromTheSkiersState)
{
    std::unique_ptr<Skier> player = MakePlayer();
    // At rest in the start: no spray, the wind at its lowest pitch and silent.
    race().particleLevel = 2;
    player->UpdateFrame(0.0);
    const Skier::FrameState& frame = player->GetFrameState();
    EXPECT_EQ(frame.spray.snowRate[0], 0.0f);
    EXPECT_EQ(frame.spray.solidRate, 0.0f);
    EXPECT_EQ(frame.windFrequency, 25500);
    EXPECT_EQ(frame.windVolume, 0.0f);
    EXPECT_EQ(frame.landings, 0);

    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t i = 0; i < 400; ++i)
        player->DoStep();
    struct Case {
        int32_t particles;
        bool detached;
        float fade;
        bool spray;
    };
    // Without particles (0) the spray is left as the frame before made it.
    for (const Case c : {Case{2, false, 1.0f, true}, Case{1, false, 0.5f, true}, Case{0, false, 1.0f, true},
                         Case{2, true, 1.0f, false}}) {
        race().particleLevel = c.particles;
        if (c.detached)
            player->AttachToScene();
        player->SetFadeFactor(c.fade);
        const float rateBefore = frame.spray.snowRate[0];
        player->UpdateFrame(4.0);
        ASSERT_TRUE(frame.onGround);
        ASSERT_GT(frame.speed, 6.0f);
        EXPECT_EQ(frame.spray.snowRate[0] > 0.0f, c.spray) << c.particles << c.detached;
        EXPECT_EQ(frame.spray.snowRate[1] > 0.0f, c.spray) << c.particles << c.detached;
        if (c.particles == 0) {
            EXPECT_EQ(frame.spray.snowRate[0], rateBefore);
        }
        // Above 6 m/s the wind is at a fifth of the skier's volume, which
        // follows its fade.
        EXPECT_FLOAT_EQ(player->GetCurrentVolume(), c.fade);
        EXPECT_FLOAT_EQ(frame.windVolume, 0.2f * c.fade);
        EXPECT_EQ(frame.windFrequency, static_cast<int32_t>(static_cast<double>(frame.speed) * 300.0 + 25500.0));
        // Still on the ground: the ground noises follow, nothing lands.
        EXPECT_TRUE(frame.ground.follow);
        EXPECT_FALSE(frame.ground.landingSound);
        if (c.detached)
            player->AttachToScene();
    }
    EXPECT_EQ(frame.landings, 0);

    // In snowfall the skier is lit evenly; otherwise by the shadow map, from 0.3 up.
    race().weatherId = 4;
    player->UpdateFrame(4.1);
    EXPECT_FLOAT_EQ(frame.brightness, 0.6f);
    EXPECT_FLOAT_EQ(player->GetSkierModel()->GetBrightness(), 0.6f);
    race().weatherId = 1;
    player->UpdateFrame(4.2);
    EXPECT_GE(frame.brightness, 0.3f);
    EXPECT_LE(frame.brightness, 1.0f);
}

// The developer key 'p' shows the physics debug view below the race scene,
// drawn around the skier each frame; pressed again it goes.
TEST_F(SkierModelOnDemoTrack, TheDebugKeyShowsAndHidesThePhysicsView)
{
    std::unique_ptr<Skier> player = MakePlayer();
    for (int32_t i = 0; i < 20; ++i)
        player->DoStep();
    KeyEvent key;
    key.Set(0, 0, L'p', true, nullptr);
    player->HandleDebugKey(&key);
    PhysicsDebugViewP2* view = player->GetDebugView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRoot()->GetParent(), race().GetRaceScene());
    player->UpdateFrame(0.2);
    EXPECT_GT(view->GetGeometry().GetQuantity(), 0);
    player->HandleDebugKey(&key);
    EXPECT_EQ(player->GetDebugView(), nullptr);
    // Released keys change nothing.
    key.Set(0, 0, L'p', false, nullptr);
    player->HandleDebugKey(&key);
    EXPECT_EQ(player->GetDebugView(), nullptr);
}

// Two snow systems standing in for the race's weather particles.
class TestSnowSystems : public SkierSnowSystems {
public:
    TestSnowSystems() { Install(this); }
    ~TestSnowSystems() override { Install(nullptr); }
    ParticleSystem* GetSnowSystem(int32_t kind) override { return systems[kind].Get(); }
    // Whether the system holds the emitter.
    bool Holds(int32_t kind, ParticleEmitter* emitter) const
    {
        for (int32_t i = 0; i < systems[kind]->GetEmitterSlotCount(); ++i)
            if (emitter != nullptr && systems[kind]->GetEmitter(i) == emitter)
                return true;
        return false;
    }
    Ptr<DynamicParticleSystem> systems[2] = {Ptr<DynamicParticleSystem>(new DynamicParticleSystem()),
                                             Ptr<DynamicParticleSystem>(new DynamicParticleSystem())};
};

// The skis throw their snow into the installed systems at the frame's rates,
// and take their emitters out when the skier goes. Without particles the race
// makes no snow systems, so nothing the emitters would throw is moved or
// drawn: the frame leaves them as they were last placed.
TEST_F(SkierModelOnDemoTrack, TheSprayEmittersFeedTheSnowSystemsAtTheFramesRatesAndRestWithoutParticles)
{
    TestSnowSystems snow;
    Ptr<ParticleEmitter> kept[4];
    {
        std::unique_ptr<Skier> player = MakePlayer();
        for (int32_t i = 0; i < 4; ++i) {
            kept[i] = player->GetSprayEmitter(i);
            ASSERT_NE(kept[i], nullptr) << i;
            EXPECT_TRUE(snow.Holds(i < 2 ? 0 : 1, kept[i].Get())) << i;
        }
        player->ApplyKeyInput(Skier::KEY_ACCEL, true);
        for (int32_t i = 0; i < 400; ++i)
            player->DoStep();
        race().particleLevel = 2;
        player->UpdateFrame(4.0);
        const Skier::FrameState& frame = player->GetFrameState();
        ASSERT_GT(frame.spray.snowRate[0], 0.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(kept[0]->GetRate()), frame.spray.snowRate[0]);
        EXPECT_FLOAT_EQ(static_cast<float>(kept[1]->GetRate()), frame.spray.snowRate[1]);
        EXPECT_FLOAT_EQ(static_cast<float>(kept[2]->GetRate()), frame.spray.solidRate);
        EXPECT_FLOAT_EQ(static_cast<float>(kept[0]->GetAlphaFactor()), frame.spray.alphaFactor);
        // No particles in the settings: the emitters keep their last rates
        // and line, though the skier runs on.
        double rates[4];
        Vector3d places[4];
        for (int32_t i = 0; i < 4; ++i) {
            rates[i] = kept[i]->GetRate();
            places[i] = kept[i]->GetPosition();
        }
        race().particleLevel = 0;
        for (int32_t i = 0; i < 20; ++i)
            player->DoStep();
        player->UpdateFrame(4.2);
        ASSERT_GT(frame.speed, 5.0f);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(kept[i]->GetRate(), rates[i]) << i;
            EXPECT_EQ(kept[i]->GetPosition(), places[i]) << i;
        }
        // With particles again they follow the skis.
        race().particleLevel = 2;
        player->UpdateFrame(4.21);
        EXPECT_NE(kept[0]->GetPosition(), places[0]);
    }
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(snow.Holds(i < 2 ? 0 : 1, kept[i].Get())) << i;
}

// The four emitters are made with the skier, each with its fixed ranges and
// curves (ski 2's copies of ski 1's), so every particle they throw ages and
// dies; each frame lays them along the skis' lines: from 1 ahead of to 0.7
// behind the ski node, 0.1 below it, along the foot body, raised by the lift.
TEST_F(SkierModelOnDemoTrack, TheSprayEmittersAreMadeWithTheirRangesAndLaidAlongEachSkisLine)
{
    TestSnowSystems snow;
    std::unique_ptr<Skier> player = MakePlayer();
    struct Range {
        double low, high;
    };
    struct Case {
        int32_t index;
        Range mass, resistance, lifetime, bounce;
        float sizeStart, sizeEnd, alphaStart, alphaEnd;
        double cone;
    };
    const Case cases[] = {
        {0, {1.0, 1.2}, {0.15, 0.2}, {0.5, 0.7}, {0.0, 0.0}, 1.0f, 5.0f, 0.8f, 0.0f, 0.1},
        {1, {1.0, 1.2}, {0.15, 0.2}, {0.5, 0.7}, {0.0, 0.0}, 1.0f, 5.0f, 0.8f, 0.0f, 0.1},
        {2, {1.0, 1.5}, {0.01, 0.1}, {0.8, 1.8}, {0.5, 0.8}, 0.02f, 0.02f, 1.0f, 1.0f, 0.05},
        {3, {1.0, 1.5}, {0.01, 0.1}, {0.8, 1.8}, {0.5, 0.8}, 0.02f, 0.02f, 1.0f, 1.0f, 0.05},
    };
    auto within = [](double value, const Range& range) {
        return value >= range.low - 1e-9 && value <= range.high + 1e-9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LineEmitter* emitter = player->GetSprayEmitter(c.index);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->GetDirection(), Vector3d(-1.0, 0.0, 0.0));
        EXPECT_DOUBLE_EQ(emitter->GetConeAngle(), c.cone);
        EXPECT_FLOAT_EQ(emitter->GetSizeCurve().Evaluate(0.0f), c.sizeStart);
        EXPECT_FLOAT_EQ(emitter->GetSizeCurve().Evaluate(1.0f), c.sizeEnd);
        EXPECT_FLOAT_EQ(emitter->GetAlphaCurve().Evaluate(0.0f), c.alphaStart);
        EXPECT_FLOAT_EQ(emitter->GetAlphaCurve().Evaluate(1.0f), c.alphaEnd);
        for (int32_t draw = 0; draw < 40; ++draw) {
            Particle particle;
            emitter->InitParticle(particle);
            EXPECT_TRUE(within(particle.mass, c.mass)) << particle.mass;
            EXPECT_TRUE(within(particle.resistance, c.resistance)) << particle.resistance;
            EXPECT_TRUE(within(particle.lifetime, c.lifetime)) << particle.lifetime;
            EXPECT_TRUE(within(particle.bounce, c.bounce)) << particle.bounce;
        }
    }
    EXPECT_NE(player->GetSprayEmitter(0), player->GetSprayEmitter(1));
    EXPECT_NE(player->GetSprayEmitter(2), player->GetSprayEmitter(3));

    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t i = 0; i < 400; ++i)
        player->DoStep();
    race().particleLevel = 2;
    const double clock = player->GetWorld()->GetStartTime() + player->GetRaceTime();
    player->UpdateModel(clock);
    player->UpdateFrame(clock);
    const Skier::SkiLines lines = player->GetSkiLines();
    const float lateral = player->GetController()->mLateral;
    EXPECT_FLOAT_EQ(lines.a, lateral / 2.0f);
    EXPECT_FLOAT_EQ(lines.b, lateral / 2.0f);
    EXPECT_EQ(lines.onGround, player->GetController()->mGroundContact);
    const float lift = 0.01f + 0.1f * player->GetFrameState().spray.strength;
    SkierModel* model = player->GetSkierModel();
    for (int32_t ski = 0; ski < 2; ++ski) {
        SCOPED_TRACE(ski);
        // Ski 1 under the right foot (bone 14), ski 2 under the left.
        const RigidBodyP2* foot = player->GetSkeletonBone(14 + ski)->mBody;
        const Vector3f axis = foot->mOrientation.GetColumn(2);
        const Vector3f base = model->GetSki(ski == 1)->GetWorld().GetTranslate() - Vector3f(0.0f, 0.1f, 0.0f);
        EXPECT_LT((lines.front[ski] - (base + axis)).Length(), 1e-5f);
        EXPECT_LT((lines.rear[ski] - (base - axis * 0.7f)).Length(), 1e-5f);
        for (LineEmitter* emitter : {player->GetSprayEmitter(ski), player->GetSprayEmitter(2 + ski)}) {
            const Vector3d at = emitter->GetPosition();
            const Vector3f expected = lines.front[ski] + Vector3f(0.0f, lift, 0.0f);
            EXPECT_NEAR(at.x, expected.x, 1e-4);
            EXPECT_NEAR(at.y, expected.y, 1e-4);
            EXPECT_NEAR(at.z, expected.z, 1e-4);
        }
    }
    // The skis stand apart: two lines, not one.
    EXPECT_GT((lines.front[1] - lines.front[0]).Length(), 0.1f);
}

// Between two physics steps the drawn skier stands where the render clock
// has come: half a step before the last step's end, half way between the
// poses before and after it. Drawing leaves the physics' own pose alone.
TEST_F(SkierModelOnDemoTrack, TheDrawnPoseIsBlendedByTheRenderClock)
{
    std::unique_ptr<Skier> player = MakePlayer();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t i = 0; i < 300; ++i)
        player->DoStep();
    SkierModel* model = player->GetSkierModel();
    ASSERT_NE(model, nullptr);
    const Vector3f before = model->GetOldSkeleton()->GetWorld().GetTranslate();
    const Vector3f after = player->GetAnimatedNode()->GetWorld().GetTranslate();
    // The old skeleton holds the pose before the last step: one step of movement behind.
    const Vector3f moved = after - before;
    ASSERT_GT(moved.Length(), 0.01f);
    ASSERT_LT(moved.Length(), 1.0f);

    const double end = player->GetWorld()->GetStartTime() + player->GetRaceTime();
    struct Case {
        double clock;
        float weight;
    } cases[] = {{end, 1.0f}, {end - 0.005, 0.5f}, {end - 0.0075, 0.25f}, {end + 0.5, 1.0f}};
    for (const Case& c : cases) {
        player->UpdateFrame(c.clock);
        player->UpdateModel(c.clock);
        EXPECT_NEAR(player->GetFrameState().blendWeight, c.weight, 1e-3f) << c.clock;
        const Vector3f drawn = model->GetSkinnedSkeleton()->GetWorld().GetTranslate();
        const Vector3f expected = before + moved * c.weight;
        EXPECT_NEAR(drawn.x, expected.x, 2e-3f) << c.clock;
        EXPECT_NEAR(drawn.y, expected.y, 2e-3f) << c.clock;
        EXPECT_NEAR(drawn.z, expected.z, 2e-3f) << c.clock;
        const Vector3f simulated = player->GetAnimatedNode()->GetWorld().GetTranslate();
        EXPECT_EQ(simulated, after) << c.clock;
    }
}

// The skier's sounds are the channels of its model's sound nodes: they play
// by the skier's frames, at the fade factor times the player's volume, go
// quiet with the model out of the scene and pause with the race.
TEST_F(SkierModelOnDemoTrack, TheDemoSkierHearsWindSnowLandingAndCollisionsFromItsOwnSamples)
{
    std::unique_ptr<Skier> player = MakePlayer();
    ASSERT_NE(player->GetSkierModel(), nullptr);
    Sound::Group* group = player->GetSounds().GetGroup();
    ASSERT_NE(group, nullptr);
    for (int32_t i = 0; i < SkierSounds::CHANNEL_COUNT; ++i) {
        const auto which = static_cast<SkierSounds::Which>(i);
        Sound::Channel* channel = player->GetSounds().GetChannel(which);
        ASSERT_NE(channel, nullptr) << i;
        EXPECT_EQ(channel->group.Get(), group) << i;
        // Wind and the snow under the skis go on as long as they are heard;
        // the landing and the knocks play once.
        const bool lasting = which == SkierSounds::WIND || which == SkierSounds::GROUND_0 ||
                             which == SkierSounds::GROUND_1 || which == SkierSounds::GROUND_2;
        EXPECT_EQ(channel->loop, lasting) << i;
        ASSERT_TRUE(channel->source && channel->source->IsDerived(Sound::Sample::TYPE)) << i;
        const auto* sample = static_cast<const Sound::Sample*>(channel->source.Get());
        std::ifstream file(std::string(RO3_CONTENT_DIR "/") + sample->fileName.GetText(), std::ios::binary);
        ASSERT_TRUE(file.good()) << sample->fileName.GetText();
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        PcmSound sound;
        ASSERT_TRUE(DecodeOggVorbis(bytes.data(), bytes.size(), sound)) << sample->fileName.GetText();
        EXPECT_GT(sound.Seconds(), 0.2) << sample->fileName.GetText();
        // Not silence.
        int32_t loudest = 0;
        for (int16_t value : sound.samples)
            loudest = std::max(loudest, std::abs(static_cast<int32_t>(value)));
        EXPECT_GT(loudest, 3000) << sample->fileName.GetText();
    }
}

TEST_F(SkierModelOnDemoTrack, TheSkiersSoundsPlayByItsFramesAndPauseWithTheRace)
{
    std::unique_ptr<Skier> player = MakePlayer();
    SkierModel* model = player->GetSkierModel();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetSounds(), nullptr);
    // The demo skier's own sound nodes, one 3D channel each.
    player->SetupSounds();
    Ptr<Sound::Channel3d> channels[SkierSounds::CHANNEL_COUNT];
    for (int32_t i = 0; i < SkierSounds::CHANNEL_COUNT; ++i) {
        Sound::Channel* channel = player->GetSounds().GetChannel(static_cast<SkierSounds::Which>(i));
        ASSERT_NE(channel, nullptr) << i;
        ASSERT_TRUE(channel->IsDerived(Sound::Channel3d::TYPE)) << i;
        channels[i] = static_cast<Sound::Channel3d*>(channel);
    }
    Sound::Channel3d* wind = channels[SkierSounds::WIND].Get();
    Sound::Channel3d* ground = channels[SkierSounds::GROUND_0].Get();
    Sound::Channel3d* jump = channels[SkierSounds::JUMP].Get();
    Sound::Group* group = player->GetSounds().GetGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(wind->group.Get(), group);

    // Standing in the start: the wind plays silent, the ground layers start
    // at volume 0 and nothing lands (the landing channel is not told anything).
    const int32_t jumpCommand = jump->command;
    ASSERT_NE(jumpCommand, Sound::Channel::CMD_PLAY);
    player->UpdateFrame(0.0);
    EXPECT_EQ(wind->command, Sound::Channel::CMD_PLAY);
    EXPECT_EQ(wind->targetVolume, 0.0);
    EXPECT_EQ(ground->command, Sound::Channel::CMD_PLAY_RANDOM);
    EXPECT_EQ(ground->targetVolume, 0.0);
    EXPECT_EQ(jump->command, jumpCommand);

    for (int32_t i = 0; i < 400; ++i)
        player->DoStep();
    wind->state = Sound::Channel::STATE_PLAYING;
    wind->command = Sound::Channel::CMD_NONE;
    ground->state = Sound::Channel::STATE_PLAYING;
    // Half faded: half the volume, the wind at a fifth of it above 6 m/s.
    player->SetFadeFactor(0.5f);
    player->UpdateFrame(4.0);
    ASSERT_GT(player->GetFrameState().speed, 6.0f);
    ASSERT_TRUE(player->GetFrameState().onGround);
    EXPECT_FLOAT_EQ(player->GetCurrentVolume(), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(wind->targetVolume), 0.1f);
    EXPECT_EQ(wind->command, Sound::Channel::CMD_NONE) << "a playing wind is not started again";
    EXPECT_EQ(wind->frequencyTarget, player->GetFrameState().windFrequency);
    const Skier::FrameState& frame = player->GetFrameState();
    EXPECT_FLOAT_EQ(static_cast<float>(ground->targetVolume), 0.5f * frame.shares.rest * frame.shares.q);

    // Out of the scene the group is silent; back in, it is heard again.
    player->AttachToScene();
    EXPECT_EQ(group->GetFactor(), 0.0f);
    player->AttachToScene();
    EXPECT_EQ(group->GetFactor(), 1.0f);

    // The race pauses: every playing channel pauses; it resumes with the race.
    player->PauseSounds(true);
    EXPECT_TRUE(group->paused);
    EXPECT_EQ(wind->command, Sound::Channel::CMD_PAUSE);
    wind->state = Sound::Channel::STATE_PAUSED;
    player->PauseSounds(false);
    EXPECT_FALSE(group->paused);
    EXPECT_EQ(wind->command, Sound::Channel::CMD_PLAY);

    // The skier leaves the scene: its channels stop and leave the group.
    player->ReleaseScene();
    EXPECT_EQ(wind->group.Get(), nullptr);
    EXPECT_EQ(wind->command, Sound::Channel::CMD_STOP);
}

// The finished fragments of the tracks stay in the skier resource's shared
// decal mesh while the racer runs; when the racer goes they go with it.
TEST_F(SkierModelOnDemoTrack, TheTracksLeaveTheDecalMeshWithTheSkier)
{
    DecalLMesh* mesh = race().GetSkierResource()->GetSkiTracksMesh();
    ASSERT_NE(mesh, nullptr);
    std::unique_ptr<Skier> player = MakePlayer();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t step = 0; step < 600; ++step)
        player->DoStep();
    EXPECT_GT(mesh->GetDecalQuantity(), 0);
    player.reset();
    EXPECT_EQ(mesh->GetDecalQuantity(), 0);
}


namespace {

// The skeleton bone whose own node is that node.
SkeletonBoneP2* BoneOfNode(Skier& skier, const Spatial* node)
{
    for (int32_t i = 0; i < Skier::kSkeletonBodyCount; ++i) {
        SkeletonBoneP2* bone = skier.GetSkeletonBone(i);
        if (bone != nullptr && node != nullptr && bone->mOwnNode.Get() == node)
            return bone;
    }
    return nullptr;
}

// A node's pose in its parent's frame, from the two world poses.
Vector3f OffsetFromParent(const Spatial& node, const Spatial& parent)
{
    return parent.GetWorld().GetMatrix().Transpose() *
           (node.GetWorld().GetTranslate() - parent.GetWorld().GetTranslate());
}

} // namespace

// A ski or pole the skier loses is a body of its own: the drawn piece leaves
// the foot or hand, hangs below the model's display node and is carried on
// its loose body. A rewind to before the loss hangs it on its bone again,
// drawn where the foot or hand holds it, and the piece can be lost once more.
TEST_F(SkierModelOnDemoTrack, ALostPieceIsDrawnOnItsLooseBodyUntilARewindGivesItBack)
{
    for (const bool pole : {true, false}) {
        SCOPED_TRACE(pole ? "pole" : "ski");
        std::unique_ptr<Skier> player = MakePlayer();
        player->ApplyKeyInput(Skier::KEY_ACCEL, true);
        SkierModel* model = player->GetSkierModel();
        SkierControllerP2* controller = player->GetController();
        ASSERT_NE(model, nullptr);
        ASSERT_NE(controller, nullptr);
        Node* drawn = pole ? model->GetPole(false) : model->GetSki(false);
        ASSERT_NE(drawn, nullptr);
        // The drawn piece is the bone's own node, hanging below the drawn
        // bone the physics bone is built on.
        SkeletonBoneP2* bone = BoneOfNode(*player, drawn);
        ASSERT_NE(bone, nullptr);
        ASSERT_EQ(drawn->GetParent(), bone->mOwnParent.Get());
        EXPECT_EQ(bone->mOwnParent->GetName(), bone->mSourceBone->GetName());
        Node* holder = bone->mOwnParent.Get();
        BodyNodeFollowerP2* follower = nullptr;
        for (int32_t i = 0; i < 4; ++i)
            if (controller->GetFollower(i) != nullptr && controller->GetFollower(i)->GetNode() == drawn)
                follower = controller->GetFollower(i);
        ASSERT_NE(follower, nullptr);
        ASSERT_EQ(follower->GetBody(), bone->mBody);
        auto drawFrame = [&player]() {
            const double clock = player->GetWorld()->GetStartTime() + player->GetRaceTime();
            player->UpdateFrame(clock);
            player->UpdateModel(clock);
        };
        auto lose = [&]() {
            if (pole)
                player->Crash();
            else
                controller->SetFirstSkiLost(true);
        };
        auto isLost = [&]() { return pole ? controller->mPolesLost : controller->mFirstSkiLost; };

        for (int32_t i = 0; i < 600; ++i)
            player->DoStep();
        drawFrame();
        ASSERT_GE(player->GetHistoryCount(), 1);
        const Vector3f held = OffsetFromParent(*drawn, *holder);
        const Vector3f drawnBefore = drawn->GetWorld().GetTranslate();

        lose();
        ASSERT_TRUE(isLost());
        EXPECT_EQ(drawn->GetParent(), model->GetDisplayNode());
        EXPECT_TRUE(player->GetWorld()->HasStepListener(follower));
        float farthest = 0.0f;
        float bodyMoved = 0.0f;
        Vector3f inBody(0.0f, 0.0f, 0.0f);
        Matrix3f turnInBody;
        const Vector3f bodyAtLoss = bone->mBody->mPosition;
        for (int32_t step = 1; step <= 150; ++step) {
            player->DoStep();
            if (step != 1 && step % 50 != 0)
                continue;
            drawFrame();
            // The drawn piece rides on its body: fixed in the body's frame.
            const RigidBodyP2& body = *bone->mBody;
            const Vector3f at = drawn->GetWorld().GetTranslate();
            const Matrix3f toBody = body.mOrientation.Transpose();
            if (step == 1) {
                // It leaves the foot or hand where it was drawn a step ago.
                EXPECT_LT((at - drawnBefore).Length(), 0.3f);
                inBody = toBody * (at - body.mPosition);
                turnInBody = toBody * drawn->GetWorld().GetMatrix();
            }
            EXPECT_LT((toBody * (at - body.mPosition) - inBody).Length(), 1e-3f) << step;
            EXPECT_LT(Difference(toBody * drawn->GetWorld().GetMatrix(), turnInBody), 1e-3f) << step;
            bodyMoved = std::max(bodyMoved, (body.mPosition - bodyAtLoss).Length());
            farthest = std::max(farthest, (OffsetFromParent(*drawn, *holder) - held).Length());
            if (!pole) {
                // The lost ski still throws its snow where it flies.
                const Skier::SkiLines lines = player->GetSkiLines();
                const Vector3f base = at - Vector3f(0.0f, 0.1f, 0.0f);
                EXPECT_LT((lines.front[0] - (base + body.mOrientation.GetColumn(2))).Length(), 1e-4f) << step;
            }
        }
        // The loose body moves on, and the drawn piece with it.
        EXPECT_GT(bodyMoved, 0.5f);
        if (pole) {
            // A pole flung from the hand of a falling skier leaves it.
            EXPECT_GT(farthest, 0.2f);
        }

        player->RestoreHistoryEntry(0);
        EXPECT_EQ(player->GetFrame(), 500);
        EXPECT_FALSE(isLost());
        EXPECT_EQ(drawn->GetParent(), holder);
        EXPECT_FALSE(player->GetWorld()->HasStepListener(follower));
        for (int32_t i = 0; i < 100; ++i)
            player->DoStep();
        drawFrame();
        // Back in the hand or under the foot, as it was held before the loss.
        EXPECT_LT((OffsetFromParent(*drawn, *holder) - held).Length(), 1e-3f);

        // And it can be lost again.
        lose();
        EXPECT_TRUE(isLost());
        EXPECT_EQ(drawn->GetParent(), model->GetDisplayNode());
        EXPECT_TRUE(player->GetWorld()->HasStepListener(follower));
    }
}

namespace {

// Where the shadow's group nodes stand.
std::vector<Vector3f> GroupPlaces(const SkierShadow& shadow)
{
    std::vector<Vector3f> places;
    for (int32_t i = 0; i < shadow.GetMeshGroups().GetQuantity(); ++i)
        places.push_back(shadow.GetMeshGroups()[i]->GetWorld().GetTranslate());
    return places;
}

} // namespace

// Each frame puts every shadow group's node where its shadow is to be laid:
// on its skis, just below the main body; fallen, at the body that carries the
// group's shapes (root, right foot, left foot, right pole, left pole), since
// the main body stays where the fall began; fallen with fewer than five groups
// the groups are not known by their index and stay put. Without a shadow the
// frame goes on to the spray and the sounds.
TEST_F(SkierModelOnDemoTrack, EachFramePutsTheShadowGroupsWhereTheirShapesAre)
{
    enum Expect { BELOW_MAIN_BODY, AT_CARRIERS, UNMOVED, NO_SHADOW };
    struct Case {
        const char* name;
        bool fallen;
        bool withoutLeftPole;
        bool withShadow;
        Expect expect;
    };
    const Case cases[] = {
        {"on its skis", false, false, true, BELOW_MAIN_BODY},
        {"fallen", true, false, true, AT_CARRIERS},
        {"fallen with four groups", true, true, true, UNMOVED},
        {"without a shadow", true, false, false, NO_SHADOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Skier> player = MakePlayer();
        SkierModel* model = player->GetSkierModel();
        ASSERT_NE(model, nullptr);
        if (c.withoutLeftPole) {
            // The left pole's shape goes by another name: its group is not made.
            Object* pole = model->GetSkinnedSkeleton()->GetObjectByName(String("game_pole1Shape"));
            ASSERT_NE(pole, nullptr);
            pole->SetName(String("unshadowedPole"));
            player->SetShadowLevel(0);
            player->SetShadowLevel(1);
        }
        if (!c.withShadow)
            player->SetShadowLevel(0);
        SkierShadow* shadow = model->GetShadow();
        ASSERT_EQ(shadow != nullptr, c.withShadow);
        if (shadow != nullptr) {
            ASSERT_EQ(shadow->GetMeshGroups().GetQuantity(), c.withoutLeftPole ? 4 : 5);
        }
        player->ApplyKeyInput(Skier::KEY_ACCEL, true);
        auto drawFrame = [&player]() {
            const double clock = player->GetWorld()->GetStartTime() + player->GetRaceTime();
            player->UpdateFrame(clock);
            player->UpdateModel(clock);
        };
        for (int32_t i = 0; i < 300; ++i)
            player->DoStep();
        drawFrame();
        const std::vector<Vector3f> standing = shadow != nullptr ? GroupPlaces(*shadow) : std::vector<Vector3f>();
        if (c.fallen) {
            player->Crash();
            for (int32_t i = 0; i < 150; ++i)
                player->DoStep();
            drawFrame();
            ASSERT_TRUE(player->IsFallen());
        }
        const RigidBodyP2* main = player->GetMainBody();
        const Skier::FrameState& frame = player->GetFrameState();
        switch (c.expect) {
        case BELOW_MAIN_BODY: {
            const Vector3f below = main->mPosition - main->mOrientation.GetColumn(1) * 0.1f;
            for (const Vector3f& place : GroupPlaces(*shadow))
                EXPECT_EQ(place, below);
            // Not the main body itself: 0.1 down its own up axis.
            EXPECT_NEAR((below - main->mPosition).Length(), 0.1f, 1e-5f);
            break;
        }
        case AT_CARRIERS: {
            const RigidBodyP2* carriers[] = {player->GetRootBody(), player->GetSkeletonBone(14)->mBody,
                                             player->GetSkeletonBone(15)->mBody, player->GetSkeletonBone(12)->mBody,
                                             player->GetSkeletonBone(13)->mBody};
            const std::vector<Vector3f> places = GroupPlaces(*shadow);
            for (int32_t group = 0; group < 5; ++group)
                EXPECT_EQ(places[static_cast<size_t>(group)], carriers[group]->mPosition) << group;
            // The skeleton has tumbled on from where the main body stopped.
            EXPECT_GT((carriers[0]->mPosition - main->mPosition).Length(), 1.0f);
            break;
        }
        case UNMOVED:
            EXPECT_EQ(GroupPlaces(*shadow), standing);
            break;
        case NO_SHADOW:
            EXPECT_EQ(model->GetShadow(), nullptr);
            break;
        }
        // The frame goes on past the shadow: the sounds hear the skier's speed.
        const Vector3f velocity = player->GetVelocity();
        EXPECT_FLOAT_EQ(frame.speed, velocity.Length());
    }
}

// In the race the skier's shadow is cast along the sun onto the track: a
// fallen skier's shadows lie on the snow under each of its pieces, the lost
// ski's under that ski, metres away from where the fall began.
TEST_F(SkierModelOnDemoTrack, AFallenSkiersShadowsLieOnTheSnowUnderItsPieces)
{
    std::unique_ptr<Skier> player = MakePlayer();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t i = 0; i < 600; ++i)
        player->DoStep();
    player->GetController()->SetFirstSkiLost(true);
    player->Crash();
    for (int32_t i = 0; i < 200; ++i)
        player->DoStep();
    const double clock = player->GetWorld()->GetStartTime() + player->GetRaceTime();
    player->UpdateFrame(clock);
    player->UpdateModel(clock);
    ASSERT_TRUE(player->IsFallen());
    SkierShadow* shadow = player->GetSkierModel()->GetShadow();
    ASSERT_NE(shadow, nullptr);
    Node* meshes = shadow->GetShadowMeshes();
    ASSERT_EQ(meshes->GetQuantity(), 5);
    const RayQueryP2* terrain = race().GetTrackResource()->GetTrackAndOffroadTerrain();
    ASSERT_NE(terrain, nullptr);
    const RigidBodyP2* carriers[] = {player->GetRootBody(), player->GetSkeletonBone(14)->mBody,
                                     player->GetSkeletonBone(15)->mBody, player->GetSkeletonBone(12)->mBody,
                                     player->GetSkeletonBone(13)->mBody};
    const Vector3f fallStart = player->GetMainBody()->mPosition;
    EXPECT_GT((carriers[1]->mPosition - fallStart).Length(), 3.0f);
    for (int32_t group = 0; group < 5; ++group) {
        SCOPED_TRACE(group);
        auto* mesh = dynamic_cast<LShadowMesh*>(meshes->GetChild(group));
        ASSERT_NE(mesh, nullptr);
        auto* controller = dynamic_cast<LShadowMeshController*>(mesh->GetController(0));
        ASSERT_NE(controller, nullptr);
        const std::vector<Vector3f>& points = controller->GetProjectedPoints();
        ASSERT_FALSE(points.empty());
        Vector3f centre(0.0f, 0.0f, 0.0f);
        float offSnow = 0.0f;
        for (const Vector3f& point : points) {
            centre = centre + point;
            RayHitP2 hit{};
            ASSERT_TRUE(terrain->CastRay(hit, point, Vector3f(0.0f, -1.0f, 0.0f), 100.0f, -1));
            offSnow = std::max(offSnow, std::fabs(point.y - (hit.point.y + 0.05f)));
        }
        centre = centre * (1.0f / static_cast<float>(points.size()));
        // Laid on the snow, a little above it...
        EXPECT_LT(offSnow, 0.1f);
        // ...under the piece that casts it.
        const Vector3f piece = carriers[group]->mPosition;
        EXPECT_LT(std::hypot(centre.x - piece.x, centre.z - piece.z), 1.5f);
        // The mesh's bound, which the camera culls by, is where it is drawn.
        ASSERT_NE(mesh->GetWorldBound(), nullptr);
        EXPECT_TRUE(mesh->GetWorldBound()->Contains(centre));
    }
}

// Past the finish the run-out carries the body on at the course's height
// where the course's own terrain ends and the snow of the run-out falls away
// below it. The skier is still drawn standing on that snow, its skis on it
// and each ski's shadow under the ski, not in the air above a shadow metres
// away; the run itself stays as it was.
TEST_F(SkierModelOnDemoTrack, PastTheFinishTheDrawnSkierStandsOnTheSnowOverItsShadow)
{
    std::unique_ptr<Skier> player = MakePlayer();
    bool held[5] = {false, false, false, false, false};
    while (player->GetFrame() < static_cast<int32_t>(Ro3Test::SkiRun::kMostSteps) &&
           player->GetRaceData()->GetFinishState() == RaceData::RACING) {
        bool wanted[5];
        Ro3Test::SkiRun::Drive(*player, wanted);
        for (int32_t key = 0; key < 5; ++key) {
            if (wanted[key] != held[key]) {
                player->ApplyKeyInput(key, wanted[key]);
                held[key] = wanted[key];
            }
        }
        player->DoStep();
    }
    ASSERT_EQ(player->GetRaceData()->GetFinishState(), RaceData::FINISHED);
    // Well past the end of the run-out.
    for (int32_t i = 0; i < 800; ++i)
        player->DoStep();
    const double clock = player->GetWorld()->GetStartTime() + player->GetRaceTime();
    player->UpdateFrame(clock);
    player->UpdateModel(clock);
    ASSERT_FALSE(player->IsFallen());

    const RayQueryP2* terrain = race().GetTrackResource()->GetTrackAndOffroadTerrain();
    ASSERT_NE(terrain, nullptr);
    auto snowUnder = [terrain](const Vector3f& point) {
        RayHitP2 hit{};
        EXPECT_TRUE(terrain->CastRay(hit, point + Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 100.0f, -1));
        return hit.point.y;
    };
    // The body itself hangs well above the snow here: the case this is about.
    const Vector3f body = player->GetMainBody()->mPosition;
    ASSERT_GT(body.y - snowUnder(body), 0.5f);
    // The frame lowered the drawn skier until its lower foot rides as high
    // above the snow as on its skis.
    float lowestFoot = 1e9f;
    for (int32_t bone : {14, 15}) {
        const Vector3f foot = player->GetSkeletonBone(bone)->mBody->mPosition;
        lowestFoot = std::min(lowestFoot, foot.y - snowUnder(foot));
    }
    EXPECT_NEAR(player->GetFrameState().groundDrop, lowestFoot - Skier::kFootBodyHeight, 1e-3f);

    SkierModel* model = player->GetSkierModel();
    SkierShadow* shadow = model->GetShadow();
    ASSERT_NE(shadow, nullptr);
    Node* meshes = shadow->GetShadowMeshes();
    ASSERT_EQ(meshes->GetQuantity(), 5);
    for (int32_t ski = 0; ski < 2; ++ski) {
        SCOPED_TRACE(ski);
        Node* piece = model->GetSki(ski == 1);
        ASSERT_NE(piece, nullptr);
        const Vector3f at = piece->GetWorld().GetTranslate();
        // On the snow, not in the air.
        EXPECT_LT(std::fabs(at.y - snowUnder(at)), 0.3f);
        // The ski's shadow (group 1 the first ski, 2 the second) under it.
        auto* mesh = dynamic_cast<LShadowMesh*>(meshes->GetChild(1 + ski));
        ASSERT_NE(mesh, nullptr);
        auto* controller = dynamic_cast<LShadowMeshController*>(mesh->GetController(0));
        ASSERT_NE(controller, nullptr);
        const std::vector<Vector3f>& points = controller->GetProjectedPoints();
        ASSERT_FALSE(points.empty());
        Vector3f centre(0.0f, 0.0f, 0.0f);
        for (const Vector3f& point : points)
            centre = centre + point;
        centre = centre * (1.0f / static_cast<float>(points.size()));
        EXPECT_LT(std::hypot(centre.x - at.x, centre.z - at.z), 0.5f);
    }
}

} // namespace SkierModelTestLocal
