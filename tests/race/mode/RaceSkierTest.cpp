#include "race/mode/RaceSkier.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/skier/StepListenerGroupP2.h"

#include "physics/skier/GateFlagP2.h"

#include "core/scene/PolySoup.h"
#include "demos/DemoContentHost.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "net/records/PlayerInfo.h"
#include "race/records/RaceData.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "scene/BoundingVolume.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/skier/Skier.h"
#include "skier/skier/SkiRun.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"
#include "scene/generated/Decal.h"
#include "scene/generated/DecalLMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RaceSkierTestLocal {

using namespace Ro3;

// Notes every race event it is handed, in order, by kind and racer.
class EventRaceMode : public RaceMode {
public:
    struct Noted {
        char kind; // 'c' checkpoint, 'p' pre-checkpoint, 's' stopped, 'j' jump
        Avatar* racer;
        int32_t value;
    };
    // A race drawn through this camera when one is set; without one the
    // frame's work ends before the camera-dependent part.
    Camera* GetActiveCamera() override { return camera ? camera.Get() : RaceMode::GetActiveCamera(); }
    bool HandleEvent(Event* event) override
    {
        if (event->IsDerived(RaceCheckpointEvent::TYPE)) {
            auto* checkpoint = static_cast<RaceCheckpointEvent*>(event);
            noted.push_back({'c', checkpoint->GetRacer(), checkpoint->GetCheckpoint()});
        } else if (event->IsDerived(RacePreCheckpointEvent::TYPE)) {
            auto* pre = static_cast<RacePreCheckpointEvent*>(event);
            noted.push_back({'p', pre->GetRacer(), pre->GetCheckpoint()});
        } else if (event->IsDerived(RaceStoppedEvent::TYPE)) {
            auto* stopped = static_cast<RaceStoppedEvent*>(event);
            noted.push_back({'s', stopped->GetRacer(), stopped->GetRaceData()->GetFinishState()});
        } else if (event->IsDerived(RaceJumpEvent::TYPE)) {
            noted.push_back({'j', static_cast<RaceJumpEvent*>(event)->GetRacer(), 0});
        }
        return RaceMode::HandleEvent(event);
    }
    std::vector<int32_t> Checkpoints(Avatar* racer) const
    {
        std::vector<int32_t> indices;
        for (const Noted& n : noted) {
            if (n.kind == 'c' && n.racer == racer)
                indices.push_back(n.value);
        }
        return indices;
    }
    bool Stopped(Avatar* racer) const
    {
        for (const Noted& n : noted) {
            if (n.kind == 's' && n.racer == racer)
                return true;
        }
        return false;
    }
    std::vector<Noted> noted;
    Ptr<Camera> camera;
};

// The generated demo track and skier, loaded as a race loads them.
class DemoRace {
public:
    DemoRace() : content(RO3_CONTENT_DIR "/") { loaded = content.LoadTrackAndSkier(track, skier); }

    // A training race on the demo track (default weather) with the course the
    // skier's own harness uses: start 2 m, checkpoints every 150 m to the
    // finish at 600 m.
    void SetUp(RaceMode& mode)
    {
        track->GetSceneRoot()->UpdateGS(0.0, true);
        mode.SetTrackId(1);
        mode.SetWeatherId(1);
        mode.SetRaceType(0);
        mode.SetTrackResource(track.Get());
        mode.SetSkierResource(skier.Get());
        Array<float> checkpoints(0, 1);
        for (const float distance : {150.0f, 300.0f, 450.0f, 600.0f})
            checkpoints.Append(distance);
        mode.SetCourse(2.0f, checkpoints);
        mode.InitFlags();
    }

    DemoContentHost content;
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    bool loaded = false;
};

// Renders frames of 20 ms until the racer's stopped event arrived (or a
// minute and a half of race time passed), the player steered by the skier
// harness's driver.
void RunUntilStopped(EventRaceMode& mode, RaceSkier* racer, bool drive)
{
    bool held[5] = {false, false, false, false, false};
    for (int frame = 0; frame < 4500 && !mode.Stopped(racer); ++frame) {
        if (drive && racer->GetRaceData()->GetFinishState() == RaceData::RACING) {
            bool wanted[5];
            Ro3Test::SkiRun::Drive(*racer->GetSkier(), wanted);
            for (int32_t key = 0; key < 5; ++key) {
                if (wanted[key] != held[key]) {
                    racer->ApplyKeyInput(key, wanted[key]);
                    held[key] = wanted[key];
                }
            }
        }
        mode.Update(0.02);
    }
}

TEST(RaceSkier, ARaceOfThePlayerAndItsGhostFinishAlike)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;

    EventRaceMode race;
    demo.SetUp(race);
    auto* player = static_cast<RaceSkier*>(race.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(player, nullptr);
    race.SetFocusAvatar(player);
    race.StartPhysics();
    RunUntilStopped(race, player, true);

    ASSERT_TRUE(race.Stopped(player));
    // The demo track's six gates, paired by the race mode, were all passed.
    EXPECT_EQ(race.GetGateCount(), 6);
    RaceData* run = player->GetRaceData();
    ASSERT_EQ(run->GetFinishState(), RaceData::FINISHED);
    EXPECT_EQ(race.Checkpoints(player), (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(run->GetCheckpointCount(), 4);
    EXPECT_GT(run->GetFinalTime(), 10000);
    // The steps ran at the race clock: 100 a second.
    EXPECT_NEAR(player->GetFrame() * 0.01, race.GetRaceClock(), 0.011);
    // The run stepped in interleaved passes; one timing entry per frame.
    EXPECT_GT(race.GetFrameTimes().GetQuantity(), 500);

    // The run as a ghost of the next race: the same track, the same times.
    Ptr<RaceData> ghostRecord = run->Clone();
    ASSERT_TRUE(ghostRecord);
    EventRaceMode next;
    demo.SetUp(next);
    ASSERT_TRUE(next.AddRaceData(ghostRecord.Get()));
    ASSERT_TRUE(next.CreateGhostAvatars(false));
    ASSERT_EQ(next.GetAvatarQuantity(), 1);
    auto* ghost = static_cast<RaceSkier*>(next.GetAvatar(0));
    next.SetFocusAvatar(ghost);
    next.StartPhysics();
    RunUntilStopped(next, ghost, false);
    ASSERT_TRUE(next.Stopped(ghost));
    EXPECT_EQ(next.Checkpoints(ghost), (std::vector<int32_t>{0, 1, 2, 3}));
    RaceData* replayed = ghost->GetRaceData();
    ASSERT_EQ(replayed->GetCheckpointCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(replayed->GetCheckpointTime(i), run->GetCheckpointTime(i)) << i;
    EXPECT_EQ(replayed->GetFinalTime(), run->GetFinalTime());
}

// The time the race cameras take their samples at: the end of the skier's
// last step, which is the race clock or at most one step past it.
TEST(RaceSkier, ThePhysicsTimeIsTheEndOfTheLastStep)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;
    EventRaceMode race;
    demo.SetUp(race);
    auto* player = static_cast<RaceSkier*>(race.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(player, nullptr);
    race.SetFocusAvatar(player);
    race.StartPhysics();
    for (int32_t frame = 0; frame < 10; ++frame)
        race.Update(0.035);
    const PhysicsWorldP2* world = player->GetSkier()->GetWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_GT(player->GetFrame(), 0);
    const double step = static_cast<double>(world->GetStep());
    EXPECT_DOUBLE_EQ(player->GetPhysicsTime(), world->GetStartTime() + step * player->GetFrame());
    EXPECT_GE(player->GetPhysicsTime() + 1e-9, race.GetRaceClock());
    EXPECT_LT(player->GetPhysicsTime(), race.GetRaceClock() + step);
}

// The result boxes read a racer's name and times through the racer the mode
// knows; its records live in its skier.
TEST(RaceSkier, TheRacerAnswersWithItsSkiersRecords)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;
    EventRaceMode race;
    demo.SetUp(race);
    Ptr<PlayerInfo> ann = new PlayerInfo();
    ann->SetNick(L"ann");
    Avatar* player = race.CreatePlayerSkier(ann.Get(), nullptr, 0, 0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetRaceData(), nullptr);
    player->GetRaceData()->AppendCheckpointTime(7100);
    player->GetRaceData()->AppendCheckpointTime(15200);
    player->GetRaceData()->SetFinalTime(15200);

    Ptr<PlayerInfo> bob = new PlayerInfo();
    bob->SetNick(L"bob");
    Ptr<RaceData> record(new RaceData(RaceData::CASH_RACE, 0, bob.Get(), nullptr, 1, 1, 0));
    record->AppendCheckpointTime(6900);
    record->AppendCheckpointTime(14800);
    Avatar* opponent = race.CreateReplaySkier(record.Get(), true);
    ASSERT_NE(opponent, nullptr);

    EXPECT_EQ(player->GetPlayerName(), L"ann");
    EXPECT_EQ(player->GetFinalTime(), 15200);
    EXPECT_EQ(opponent->GetPlayerName(), L"bob");
    EXPECT_EQ(opponent->GetRecordedCheckpointCount(), 2);
    const struct {
        int32_t index;
        int32_t own;
        int32_t recorded;
    } cases[] = {{0, 7100, 6900}, {1, 15200, 14800}, {2, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(player->GetCheckpointTime(c.index), c.own) << c.index;
        EXPECT_EQ(opponent->GetRecordedCheckpointTime(c.index), c.recorded) << c.index;
    }
}

TEST(RaceSkier, AHiddenGhostIsNotSimulated)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;
    EventRaceMode race;
    demo.SetUp(race);
    Ptr<RaceData> record(new RaceData());
    record->SetTrackId(1);
    record->SetWeatherId(1);
    record->SetDataType(RaceData::TRAINING);
    auto* hidden = static_cast<RaceSkier*>(race.CreateReplaySkier(record.Get(), true));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->GetSkier()->IsSimulated());
    race.StartPhysics();
    race.Update(0.05);
    EXPECT_EQ(hidden->GetFrame(), 0);
}

TEST(RaceSkier, TheHiddenWordsAnimationReachesTheSkier)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;
    EventRaceMode race;
    demo.SetUp(race);
    Avatar* player = race.CreatePlayerSkier(nullptr, nullptr, 0, 0);
    ASSERT_NE(player, nullptr);
    Skier* skier = static_cast<RaceSkier*>(player)->GetSkier();
    // Through the racer the race mode knows.
    player->SetEasterEgg(true);
    EXPECT_TRUE(skier->HasEasterEgg());
    player->SetEasterEgg(false);
    EXPECT_FALSE(skier->HasEasterEgg());
}

TEST(RaceSkier, ThePlayersGateFlagsStandOnTheRaceModesFlagNodes)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture log;
    EventRaceMode race;
    demo.SetUp(race);
    ASSERT_GT(race.GetGateCount(), 0);
    auto* player = static_cast<RaceSkier*>(race.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(player, nullptr);
    StepListenerGroupP2* group = player->GetSkier()->GetFlagGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetMembers().GetQuantity(), 2 * race.GetGateCount());
    for (GroupedStepListenerP2* member : group->GetMembers())
        EXPECT_TRUE(static_cast<GateFlagP2*>(member)->IsLive());
    EXPECT_EQ(log.Count("the flag stays inert"), 0);
    // Side 0 is the race mode's first flag.
    EXPECT_EQ(player->GetFlagNode(0, 0), race.GetFlagPair(0)->flagA.Get());
    EXPECT_EQ(player->GetFlagNode(0, 1), race.GetFlagPair(0)->flagB.Get());
    EXPECT_EQ(player->GetFlagNode(race.GetGateCount(), 0), nullptr);
    Ptr<Node> moving(new Node());
    player->UseDynamicNode(0, 1, moving.Get());
    EXPECT_EQ(race.GetFlagPair(0)->useCountB, 1);
    EXPECT_TRUE(race.GetFlagPair(0)->flagB->GetForceCull());
    player->UseDynamicNode(race.GetGateCount(), 1, moving.Get());
    EXPECT_EQ(race.GetFlagPair(race.GetGateCount() - 1)->useCountB, 0);
    player->ReleaseDynamicNode(0, 1);
    EXPECT_FALSE(race.GetFlagPair(0)->flagB->GetForceCull());
}

// A restart or rewind of the race: every racer's open ski tracks end and a
// replayed racer's racing line starts afresh, then both are laid anew.
TEST(RaceSkier, ResettingTheTrailsEndsEveryRacersTracksAndStartsItsLineAgain)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;

    // A few seconds of a run, recorded.
    EventRaceMode first;
    demo.SetUp(first);
    auto* runner = static_cast<RaceSkier*>(first.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(runner, nullptr);
    first.SetFocusAvatar(runner);
    first.StartPhysics();
    runner->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t frame = 0; frame < 300; ++frame)
        first.Update(0.02);
    Ptr<RaceData> record = runner->GetRaceData()->Clone();
    ASSERT_TRUE(record);

    // Its replay, with racing lines, beside a new player.
    EventRaceMode race;
    demo.SetUp(race);
    race.SetReplay(true);
    auto* ghost = static_cast<RaceSkier*>(race.CreateReplaySkier(record.Get(), false));
    auto* player = static_cast<RaceSkier*>(race.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(player, nullptr);
    // Nobody followed: both skiers, running the same keys side by side, are
    // drawn whole (a followed racer would fade the other out).
    race.SetFocusAvatar(nullptr);
    race.StartPhysics();
    player->ApplyKeyInput(Skier::KEY_ACCEL, true);
    for (int32_t frame = 0; frame < 200; ++frame)
        race.Update(0.02);
    RacingLines* lines = ghost->GetSkier()->GetRacingLines();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(player->GetSkier()->GetRacingLines(), nullptr);
    ASSERT_TRUE(lines->GetStrip().IsOpen());
    const Ptr<Decal> line = lines->GetStrip().GetFragment();
    for (RaceSkier* racer : {ghost, player})
        for (int32_t ski = 0; ski < 2; ++ski)
            ASSERT_TRUE(racer->GetSkier()->GetSkierTracks()->GetStrip(ski).IsOpen()) << ski;

    race.ResetAvatarTrails();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    EXPECT_FALSE(line->Open);
    EXPECT_EQ(lines->GetStepCounter(), 0);
    for (RaceSkier* racer : {ghost, player})
        for (int32_t ski = 0; ski < 2; ++ski)
            EXPECT_FALSE(racer->GetSkier()->GetSkierTracks()->GetStrip(ski).IsOpen()) << ski;

    // The race goes on: a new line and new tracks.
    for (int32_t frame = 0; frame < 10; ++frame)
        race.Update(0.02);
    EXPECT_TRUE(lines->GetStrip().IsOpen());
    EXPECT_NE(lines->GetStrip().GetFragment(), line.Get());
    EXPECT_TRUE(player->GetSkier()->GetSkierTracks()->GetStrip(0).IsOpen());
}

// The trails the racers lay go into the skier resource's two shared meshes;
// those are drawn only as part of the race scene, after the snow.
TEST(RaceSkier, TheTrailMeshesAreDrawnWithTheRaceSceneWhileItsRaceLasts)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;
    Node* root = demo.track->GetSceneRoot();
    DecalLMesh* lines = demo.skier->GetRacingLinesMesh();
    DecalLMesh* tracks = demo.skier->GetSkiTracksMesh();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(tracks, nullptr);
    // A root with an empty slot near its front still draws the trails last.
    Ptr<Spatial> first = root->DetachChildAt(0);
    ASSERT_TRUE(first);
    {
        EventRaceMode race;
        demo.SetUp(race);
        race.SetupScene();
        ASSERT_EQ(lines->GetParent(), root);
        ASSERT_EQ(tracks->GetParent(), root);
        const int32_t last = root->GetQuantity() - 1;
        EXPECT_EQ(root->GetChild(last - 1), lines);
        EXPECT_EQ(root->GetChild(last), tracks);

        auto* player = static_cast<RaceSkier*>(race.CreatePlayerSkier(nullptr, nullptr, 0, 0));
        ASSERT_NE(player, nullptr);
        race.SetFocusAvatar(player);
        race.camera = new PerspectiveCamera();
        race.StartPhysics();
        for (int32_t frame = 0; frame < 200; ++frame)
            race.Update(0.02);
        EXPECT_GT(tracks->GetDecalQuantity(), 0);
        // Each drawn frame fits the open tracks' bounds around them, or the
        // mesh would leave them out of the picture.
        const SkierTracks* own = player->GetSkier()->GetSkierTracks();
        ASSERT_NE(own, nullptr);
        for (int32_t ski = 0; ski < 2; ++ski) {
            const Decal* open = own->GetStrip(ski).GetFragment();
            ASSERT_NE(open, nullptr) << ski;
            const Vector3f* positions = open->GetVertices()->GetData();
            for (int32_t v = 0; v < open->GetVertexQuantity(); ++v)
                EXPECT_LE((positions[v] - open->GetModelBound()->GetCenter()).Length(),
                          open->GetModelBound()->GetRadius() + 1e-3f)
                    << ski << " " << v;
        }
        // A second set-up of the same scene adds them once.
        const int32_t children = root->GetQuantity();
        race.AttachTrailMeshes();
        EXPECT_EQ(root->GetQuantity(), children);
    }
    EXPECT_EQ(lines->GetParent(), nullptr);
    EXPECT_EQ(tracks->GetParent(), nullptr);
    root->SetChild(0, first.Get());
}

} // namespace RaceSkierTestLocal
