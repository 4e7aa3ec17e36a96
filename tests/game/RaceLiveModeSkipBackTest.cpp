// Skipping back in a training race of the online race mode, with the player's
// real skier on the generated demo track: the skier is put back into the state
// it first reached at the snapshot's frame, bit for bit, whether it was racing
// or lying fallen when the player skipped back; the run then goes on to the
// finish, and its record replays as a ghost step for step to the same finish.
#include "game/RaceLiveMode.h"
#include "game/live/StateRaceLiveReplay.h"

#include "skier/skier/SkiRun.h"
#include "demos/DemoContentHost.h"
#include "app/system/SystemTestDouble.h"
#include "modestates/ModeStatesTestSupport.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/StepListenerP2.h"
#include "profile/settings/ControlSettings.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "scene/Node.h"
#include "skier/skier/Skier.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace RaceLiveModeSkipBackTestLocal {

using namespace Ro3;
using Ro3Test::SkiRun;

// Notes what the mode asks of its HUD instead of showing it.
class NotingHud : public HudMode {
public:
    void Reset(bool keepVisible) override { notes.push_back(keepVisible ? "reset 1" : "reset 0"); }
    void GoToRacing() override { notes.push_back("racing"); }
    void Update(double frameTime) override { notes.push_back("update " + std::to_string(frameTime)); }
    std::vector<std::string> notes;
};

// The states the skip back changes to, noted; the HUD is the noting one.
class SkipBackMode : public RaceLiveMode {
public:
    void ChangeToResume() override { ++resumes; }
    void ChangeToRacing() override { ++racings; }
    Mode* GetHudMode() const override { return const_cast<NotingHud*>(&hud); }
    NotingHud hud;
    int resumes = 0;
    int racings = 0;
};

// The bits of the skier's main body: its pose and momenta.
uint64_t MainBodyState(Skier& skier)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const RigidBodyP2* body = skier.GetMainBody();
    mix(&body->mPosition, sizeof(body->mPosition));
    mix(&body->mOrientation, sizeof(body->mOrientation));
    mix(&body->mLinearMomentum, sizeof(body->mLinearMomentum));
    mix(&body->mAngularMomentum, sizeof(body->mAngularMomentum));
    return hash;
}

// The state of a skier after every step it takes.
class StepStates : public StepListenerP2 {
public:
    explicit StepStates(Skier* skier) : mSkier(skier) { skier->GetWorld()->AddStepListener(this); }
    ~StepStates() override
    {
        if (mSkier->GetWorld() != nullptr)
            mSkier->GetWorld()->RemoveStepListener(this);
    }
    void PreStep(double) override {}
    void PostStep(double) override
    {
        const uint64_t state = SkiRun::StepState(*mSkier);
        first.emplace(mSkier->GetFrame(), state);
        last[mSkier->GetFrame()] = state;
        lastBody[mSkier->GetFrame()] = MainBodyState(*mSkier);
    }
    // The whole state when each frame was first and when it was last reached.
    std::map<int32_t, uint64_t> first;
    std::map<int32_t, uint64_t> last;
    // The main body's state when each frame was last reached.
    std::map<int32_t, uint64_t> lastBody;

private:
    Skier* mSkier;
};

// The generated demo track and skier and a training race on them with the
// course of the skier tests' own harness.
struct DemoRace {
    DemoRace() : content(RO3_CONTENT_DIR "/") { loaded = content.LoadTrackAndSkier(track, skier); }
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

struct Scene {
    Scene() : scope("<gui/>")
    {
        scope.system.SetKeyStateTable(&keys);
        Ptr<ControlSettings> controls(new ControlSettings());
        mode.SetControls(controls.Get());
    }
    ~Scene() { mode.RemoveAvatars(); }
    Ro3ModeStatesTest::Scope scope;
    // Owned by the system once set.
    Ro3Test::TestKeyStateTable& keys = *new Ro3Test::TestKeyStateTable();
    SkipBackMode mode;
};

// Frames of one physics step each until done says so, the player (when
// given) steered by the skier tests' driver toward the gates' first flags,
// which makes it fall soon after the first snapshot.
void RunUntil(RaceMode& mode, RaceSkier* player, const std::function<bool()>& done)
{
    bool held[5] = {false, false, false, false, false};
    for (int32_t frame = 0; frame < 30000 && !done(); ++frame) {
        if (player != nullptr && player->GetRaceData()->GetFinishState() == RaceData::RACING) {
            bool wanted[5];
            SkiRun::Drive(*player->GetSkier(), wanted, 0.1f);
            for (int32_t key = 0; key < 5; ++key)
                if (wanted[key] != held[key])
                    player->ApplyKeyInput(key, held[key] = wanted[key]);
        }
        mode.Update(0.01);
    }
}

// The racer's run has ended and it ran out a second past its end.
bool RanOut(RaceSkier* racer, int32_t& endFrame)
{
    const int32_t state = racer->GetRaceData()->GetFinishState();
    if (state == RaceData::STOPPED)
        return true;
    if (state == RaceData::RACING)
        return false;
    if (endFrame < 0)
        endFrame = racer->GetFrame();
    return racer->GetFrame() > endFrame + 100;
}

TEST(RaceLiveModeSkipBack, TheSkierGoesBackToTheStateFirstReachedAtTheSnapshotAndItsRecordReplaysTheRun)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;

    struct Case {
        const char* name;
        bool fallen; // the skier lies fallen when the player skips back
    };
    for (const Case& c : {Case{"racing", false}, Case{"fallen", true}}) {
        SCOPED_TRACE(c.name);
        Scene scene;
        SkipBackMode& mode = scene.mode;
        demo.SetUp(mode);
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerAvatar(nullptr, nullptr, 0));
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(mode.GetPlayerAvatar(), player);
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        Skier* skier = player->GetSkier();
        StepStates states(skier);

        // Racing: well past the first snapshot, before the fall. Fallen: a
        // second after the fall, the snapshot taken before it.
        int32_t fellAt = -1;
        RunUntil(mode, player, [&] {
            if (fellAt < 0 && skier->IsFallen())
                fellAt = skier->GetFrame();
            if (skier->GetHistoryCount() < 1)
                return false;
            if (!c.fallen)
                return !skier->IsFallen() && skier->GetFrame() >= static_cast<int32_t>(skier->GetHistoryEntry(0).frame) + 60;
            return fellAt >= 0 && skier->GetFrame() >= fellAt + 100;
        });
        ASSERT_EQ(skier->IsFallen(), c.fallen);
        ASSERT_GE(skier->GetHistoryCount(), 1);
        const int32_t count = skier->GetHistoryCount();
        const int32_t index = RaceLiveMode::ChooseSkipBackSnapshot(
            count, static_cast<int32_t>(skier->GetHistoryEntry(count - 1).frame), skier->GetFrame());
        ASSERT_GE(index, 0);
        const int32_t target = static_cast<int32_t>(skier->GetHistoryEntry(index).frame);
        const int32_t before = skier->GetFrame();
        ASSERT_GT(before, target + 10);
        RaceData* ownBefore = player->GetRaceData();
        ASSERT_NE(ownBefore, nullptr);

        mode.SkipBack();

        // Back at the snapshot's frame in the very state first reached there.
        ASSERT_EQ(skier->GetFrame(), target);
        EXPECT_FALSE(skier->IsFallen());
        ASSERT_EQ(states.first.count(target), 1u);
        EXPECT_EQ(SkiRun::StepState(*skier), states.first[target]);
        // The player writes its run again, not a recorded one, and the keys
        // pressed after the snapshot are gone, a rewind marker in their place.
        RaceData* own = player->GetRaceData();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(player->GetRecordedRaceData(), nullptr);
        EXPECT_EQ(own->GetFinishState(), RaceData::RACING);
        KeyEventStream* keys = own->GetKeyEvents();
        ASSERT_GT(keys->GetEventCount(), 0);
        EXPECT_LE(keys->GetLastFrame(), target);
        EXPECT_TRUE(mode.IsPaused());
        // A skier restored upright counts down before it races again.
        EXPECT_EQ(mode.resumes, 1);
        EXPECT_EQ(mode.racings, 0);
        // The HUD starts over on its racing display.
        EXPECT_EQ(mode.hud.notes, (std::vector<std::string>{"reset 1", "racing", "update 0.000000"}));

        // The countdown's end: the race goes on to the finish.
        mode.Resume();
        int32_t endFrame = -1;
        RunUntil(mode, player, [&] { return RanOut(player, endFrame); });
        ASSERT_EQ(player->GetRaceData()->GetFinishState(), RaceData::FINISHED);
        Ptr<RaceData> run = player->GetRaceData()->Clone();
        ASSERT_TRUE(run);
        const int32_t finishFrame = endFrame;

        // The run as the ghost of the next race: every step from the start to
        // the finish as the player's skier last took it, the same times.
        Scene next;
        demo.SetUp(next.mode);
        ASSERT_TRUE(next.mode.AddRaceData(run.Get()));
        ASSERT_TRUE(next.mode.CreateGhostAvatars(false));
        ASSERT_EQ(next.mode.GetAvatarQuantity(), 1);
        auto* ghost = static_cast<RaceSkier*>(next.mode.GetAvatar(0));
        next.mode.SetFocusAvatar(ghost);
        next.mode.StartPhysics();
        StepStates replayed(ghost->GetSkier());
        int32_t ghostEnd = -1;
        RunUntil(next.mode, nullptr, [&] { return RanOut(ghost, ghostEnd); });
        RaceData* ghostRun = ghost->GetRaceData();
        EXPECT_EQ(ghostRun->GetFinishState(), RaceData::FINISHED);
        EXPECT_EQ(ghostRun->GetFinalTime(), run->GetFinalTime());
        ASSERT_EQ(ghostRun->GetCheckpointCount(), run->GetCheckpointCount());
        for (int32_t i = 0; i < run->GetCheckpointCount(); ++i)
            EXPECT_EQ(ghostRun->GetCheckpointTime(i), run->GetCheckpointTime(i)) << i;
        // The main body carries the run; the skeleton's bones of a ghost and
        // of the player's skier are not compared (they differ even between a
        // run that never skipped back and its ghost).
        int32_t differing = 0;
        int32_t firstDiffering = -1;
        for (int32_t frame = 1; frame <= finishFrame; ++frame) {
            const auto live = states.lastBody.find(frame);
            const auto ghostState = replayed.lastBody.find(frame);
            ASSERT_TRUE(live != states.lastBody.end() && ghostState != replayed.lastBody.end()) << frame;
            if (live->second != ghostState->second && differing++ == 0)
                firstDiffering = frame;
        }
        EXPECT_EQ(differing, 0) << "first at frame " << firstDiffering;
    }
}

// The replay's rewind (the racer key while watching a training run) takes
// every racer back to the second newest snapshot, here a ghost lying after
// its fall: it is back in the state it first reached there, its HUD starts
// over, and it skis on step for step as it first did, to the same finish.
TEST(RaceLiveModeSkipBack, TheReplaysRewindTakesALyingGhostBackToItsSnapshotAndOnToTheSameFinish)
{
    DemoRace demo;
    ASSERT_TRUE(demo.loaded);
    LogCapture quiet;

    // The player's run, steered so that it falls after the first snapshot.
    Ptr<RaceData> run;
    {
        Scene scene;
        demo.SetUp(scene.mode);
        auto* player = static_cast<RaceSkier*>(scene.mode.CreatePlayerAvatar(nullptr, nullptr, 0));
        ASSERT_NE(player, nullptr);
        scene.mode.SetFocusAvatar(player);
        scene.mode.StartPhysics();
        int32_t endFrame = -1;
        RunUntil(scene.mode, player, [&] { return RanOut(player, endFrame); });
        ASSERT_EQ(player->GetRaceData()->GetFinishState(), RaceData::FINISHED);
        run = player->GetRaceData()->Clone();
        ASSERT_TRUE(run);
    }

    Scene scene;
    SkipBackMode& mode = scene.mode;
    mode.Initialize();
    auto* replay = dynamic_cast<StateRaceLiveReplay*>(mode.GetStateReplay());
    ASSERT_NE(replay, nullptr);
    demo.SetUp(mode);
    ASSERT_TRUE(mode.AddRaceData(run.Get()));
    ASSERT_TRUE(mode.CreateGhostAvatars(false));
    ASSERT_EQ(mode.GetAvatarQuantity(), 1);
    auto* ghost = static_cast<RaceSkier*>(mode.GetAvatar(0));
    mode.SetFocusAvatar(ghost);
    mode.StartPhysics();
    Skier* skier = ghost->GetSkier();
    StepStates states(skier);
    RunUntil(mode, nullptr, [&] {
        const int32_t count = skier->GetHistoryCount();
        return count >= 2 && skier->IsFallen() &&
               skier->GetFrame() >= static_cast<int32_t>(skier->GetHistoryEntry(count - 1).frame) + 20;
    });
    ASSERT_TRUE(skier->IsFallen());
    const int32_t count = skier->GetHistoryCount();
    ASSERT_GE(count, 2);
    const int32_t target = static_cast<int32_t>(skier->GetHistoryEntry(count - 2).frame);

    replay->Rewind();

    ASSERT_EQ(skier->GetFrame(), target);
    ASSERT_EQ(states.first.count(target), 1u);
    EXPECT_EQ(SkiRun::StepState(*skier), states.first[target]);
    EXPECT_EQ(mode.hud.notes, (std::vector<std::string>{"reset 1", "racing", "update 0.000000"}));

    int32_t endFrame = -1;
    RunUntil(mode, nullptr, [&] { return RanOut(ghost, endFrame); });
    RaceData* replayed = ghost->GetRaceData();
    EXPECT_EQ(replayed->GetFinishState(), RaceData::FINISHED);
    EXPECT_EQ(replayed->GetFinalTime(), run->GetFinalTime());
    int32_t differing = 0;
    int32_t firstDiffering = -1;
    for (int32_t frame = 1; frame <= endFrame; ++frame) {
        ASSERT_EQ(states.first.count(frame), 1u) << frame;
        if (states.first[frame] != states.last[frame] && differing++ == 0)
            firstDiffering = frame;
    }
    EXPECT_EQ(differing, 0) << "first at frame " << firstDiffering;
}

} // namespace RaceLiveModeSkipBackTestLocal
