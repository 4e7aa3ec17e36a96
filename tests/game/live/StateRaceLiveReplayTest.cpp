// The online race's replay without a track: the result rows as the racers
// stop, a jump to a frame, and the live view's polls and leave batch of a
// broadcast client that follows other players' broadcasts.
#include "game/live/StateRaceLiveReplay.h"

#include "demos/DemoContentHost.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveReplayTestSupport.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundNode.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "scene/generated/Decal.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/Node.h"
#include "core/math/SplineCurve.h"
#include "scene/cameras/FreeCamera.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace StateRaceLiveReplayTestLocal {

using namespace Ro3;
using namespace LiveReplayTestSupport;

// Turns one command's request bytes into text, so a test can look for a single "key=value" part
// without pinning the order or the rest of the request. The index has to be below the batch's
// count, which is why the callers assert GetCount first.
std::string RequestOf(const CommandBatch& batch, int32_t index)
{
    std::vector<uint8_t> bytes;
    batch.GetCommand(index)->GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Plays the server's part for a batch the replay kept. The text has one line per command, in batch
// order, with fields split by semicolons. It is parsed into the batch before the event goes out,
// because the event carries only a pointer to that batch. A nonzero errorCode marks the event as
// failed, and the callers pass an empty text with it.
void Answer(StateRaceLiveReplay& replay, CommandBatch& batch, const std::string& text, int32_t errorCode = 0)
{
    batch.ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    SessionEvent answer(&batch, nullptr, &replay);
    if (errorCode != 0)
        answer.SetError(errorCode, L"down");
    replay.HandleEvent(&answer);
}

// Stops come in the order anna, ben, cleo, but the rows come out as anna, cleo, ben: finishers
// keep their stop order and a disqualified racer goes behind them, even one who stopped earlier.
TEST(StateRaceLiveReplay, TheResultRowsAreTheFinishersInStopOrderThenTheOthersWithoutTime)
{
    ReplayWorld world;
    ASSERT_NE(world.replay, nullptr);
    ReplayedRacer* anna = world.Add(L"anna", RaceData::FINISHED, 83456);
    ReplayedRacer* ben = world.Add(L"ben", RaceData::DISQUALIFIED, 40000);
    ReplayedRacer* cleo = world.Add(L"cleo", RaceData::FINISHED, 90001);
    EXPECT_TRUE(world.replay->CanRewind());
    world.Stop(anna);
    // Once a racer has stopped there is no way back to an earlier snapshot.
    EXPECT_FALSE(world.replay->CanRewind());
    world.Stop(ben);
    EXPECT_EQ(world.mode.GetRankingRows().GetQuantity(), 0) << "the rows wait for the last racer";
    // The third stop of three racers is the one that fills the rows; after two stops the mode
    // still had none.
    world.Stop(cleo);
    const Array<Ptr<GhostRankInfo>>& rows = world.mode.GetRankingRows();
    ASSERT_EQ(rows.GetQuantity(), 3);
    EXPECT_EQ(rows[0]->GetPlayerName(), L"anna");
    EXPECT_EQ(rows[0]->GetTime(), 83456);
    EXPECT_EQ(rows[0]->GetExtra(), RaceData::QUALIFYING);
    EXPECT_EQ(rows[1]->GetPlayerName(), L"cleo");
    EXPECT_EQ(rows[1]->GetTime(), 90001);
    EXPECT_EQ(rows[2]->GetPlayerName(), L"ben");
    // The 40000 given to ben is not shown. A row without a finish carries time 0, so a reader of
    // the rows must not take 0 for the best time.
    EXPECT_EQ(rows[2]->GetTime(), 0);

    // A restart begins the list anew.
    world.replay->ResetResultLists();
    // ResetResultLists has to clear the stopped racers too: CanRewind turned false at the first
    // stop and comes back only with the list empty.
    EXPECT_EQ(world.replay->GetStoppedCount(), 0);
    EXPECT_TRUE(world.replay->CanRewind());
}

// A restart of the replay sounds the scene's start beep, as the race's start did.
TEST(StateRaceLiveReplay, ARestartSoundsTheStartBeep)
{
    ReplayWorld world;
    ASSERT_NE(world.replay, nullptr);
    Ptr<Node> root(new Node());
    // The beep is placed by hand in a small scene: the root holds a node "sounds", and that holds
    // "startbeep_SNode". The scene is given to the mode before SetupSounds, which takes no
    // argument and so has to work from what the mode already holds.
    Ptr<Node> sounds(new Node());
    sounds->SetName("sounds");
    root->AttachChild(sounds.Get());
    Ptr<Sound::SoundNode> beep(new Sound::SoundNode());
    beep->SetName("startbeep_SNode");
    beep->channel = new Sound::Channel();
    sounds->AttachChild(beep.Get());
    world.mode.SetScene(root.Get(), nullptr, nullptr);
    world.mode.SetupSounds();
    world.Add(L"anna", RaceData::FINISHED, 83456);
    // The channel must still be idle here; otherwise the play command seen below could have come
    // from SetupSounds and not from the restart.
    ASSERT_EQ(beep->channel->command, Sound::Channel::CMD_NONE);
    world.replay->Restart();
    EXPECT_EQ(beep->channel->command, Sound::Channel::CMD_PLAY);
    // The restart showed the race's HUD, a mode of the application's own.
    world.mode.ReleaseHud();
}

TEST(StateRaceLiveReplay, TheLiveViewPollsEveryTwoSecondsAndFeedsTheFollowedPlayersRacer)
{
    ReplayWorld world;
    world.replay->liveView = true;
    world.mode.SetBroadcastId(5000);
    ReplayedRacer* rival = world.Add(L"rival", RaceData::RACING, 0);
    world.Add(L"ghost", RaceData::FINISHED, 70000);
    // The nick links the broadcast to the racer named "rival". The server's answer names no nick,
    // only user id and time stamp, so both of these must match before a block reaches that racer's
    // record.
    LiveBroadcastPoll::Followed followed;
    followed.userId = 7;
    followed.userTimestamp = 4000;
    followed.nick = L"rival";
    world.mode.GetFollowedBroadcasts().push_back(followed);

    // The poll falls due on summed time: 1.9 s is short of the 2 s interval, and 0.2 s more makes
    // 2.1 s and sends exactly one poll.
    world.replay->Update(1.9);
    EXPECT_TRUE(world.replay->sent.empty());
    world.replay->Update(0.2);
    ASSERT_EQ(world.replay->sent.size(), 1u);
    CommandBatch& poll = *world.replay->sent[0];
    ASSERT_EQ(poll.GetCount(), 1);
    EXPECT_NE(RequestOf(poll, 0).find("command=tvgetnewdata"), std::string::npos);
    // The time stamp sent is the mode's own broadcast id, 5000, and not the followed player's
    // 4000.
    EXPECT_NE(RequestOf(poll, 0).find("timestamp=5000"), std::string::npos);
    // Never a second poll before the first one's answer.
    world.replay->Update(5.0);
    EXPECT_EQ(world.replay->sent.size(), 1u);

    // Capturing starts before the answer is handled, so the complaints about its blocks are
    // caught.
    LogCapture log;
    // The player's earlier broadcast (time stamp 3000) is none of this racer's.
    Answer(*world.replay, poll, "tvgetnewdata;0;(7,3000,0,300,x);(7,4000,0,120,x);(8,4000,0,50,x);(7,3000,0,0,1)\n");
    // Of the four blocks only (7,4000,0,120,x) fits the followed pair 7 and 4000, so the record
    // ends at 120 frames. The 300 of the first block is dropped for its stamp 3000, user 8 is not
    // followed, and the last block, again stamped 3000, must not change the finish state. That
    // makes two complaints for user 7 and one for user 8.
    EXPECT_EQ(rival->GetRecordedRaceData()->GetAvailableFrames(), 120);
    EXPECT_EQ(rival->GetRecordedRaceData()->GetFinishState(), RaceData::RACING);
    EXPECT_TRUE(log.Contains("bad racedata for userid 8"));
    EXPECT_EQ(log.Count("bad racedata for userid 7"), 2);
    // A failed answer changes no record; the next poll still follows 2 s later.
    world.replay->Update(2.0);
    ASSERT_EQ(world.replay->sent.size(), 2u);
    Answer(*world.replay, *world.replay->sent[1], "", 5);
    EXPECT_EQ(rival->GetRecordedRaceData()->GetAvailableFrames(), 120);
    // A third poll shows that the failed answer also ended the waiting. If only a good answer did,
    // one lost connection would stop the live view from polling for good.
    world.replay->Update(2.0);
    EXPECT_EQ(world.replay->sent.size(), 3u);
}

// The leave batch holds one release for each followed broadcast and the editor's stop behind them,
// so two followed users make three commands. The way to the start menu is taken in the answer's
// handler, not in LeaveReplay.
TEST(StateRaceLiveReplay, AnEditorLeavesOnceTheServerAnsweredTheReleaseOfEveryFollowedBroadcast)
{
    ReplayWorld world;
    world.replay->liveView = true;
    world.mode.SetBroadcastId(5000);
    for (int32_t user : {7, 9}) {
        LiveBroadcastPoll::Followed followed;
        followed.userId = user;
        followed.userTimestamp = 4000 + user;
        world.mode.GetFollowedBroadcasts().push_back(followed);
    }
    world.replay->LeaveReplay();
    ASSERT_EQ(world.replay->sent.size(), 1u);
    CommandBatch& leave = *world.replay->sent[0];
    ASSERT_EQ(leave.GetCount(), 3);
    EXPECT_NE(RequestOf(leave, 0).find("userid=7"), std::string::npos);
    EXPECT_NE(RequestOf(leave, 1).find("userid=9"), std::string::npos);
    EXPECT_NE(RequestOf(leave, 2).find("command=tveditorstop"), std::string::npos);
    // The list is emptied as soon as the batch is made, before any answer, so the releases in the
    // batch are the only trace of those broadcasts while the replay waits.
    EXPECT_TRUE(world.mode.GetFollowedBroadcasts().empty());
    EXPECT_EQ(world.mode.startMenus, 0) << "the replay waits for the answer";
    // Leaving again while waiting sends nothing more.
    world.replay->LeaveReplay();
    EXPECT_EQ(world.replay->sent.size(), 1u);

    Answer(*world.replay, leave, "tvunacquireconnection;0\ntvunacquireconnection;0\ntveditorstop;0\n");
    EXPECT_EQ(world.mode.startMenus, 1);
    // The broadcast id lasts until the answer and is then reset to 0.
    EXPECT_EQ(world.mode.GetBroadcastId(), 0);
}

// The unattended editor of TV mode goes back to the start menu once its live
// view has ended, letting the followed broadcasts go; a player stays.
TEST(StateRaceLiveReplay, TheUnattendedEditorLeavesALiveViewThatEnded)
{
    for (bool unattended : {false, true}) {
        ReplayWorld world;
        world.replay->liveView = true;
        world.replay->unattended = unattended;
        LiveBroadcastPoll::Followed followed;
        followed.userId = 7;
        world.mode.GetFollowedBroadcasts().push_back(followed);
        LogCapture quiet;
        world.replay->OnReplayEnded();
        // For a player the end of the live view changes nothing: no batch goes out and the
        // broadcast stays followed. Only the unattended round goes on to the checks below.
        if (!unattended) {
            EXPECT_TRUE(world.replay->sent.empty());
            EXPECT_EQ(world.mode.GetFollowedBroadcasts().size(), 1u);
            continue;
        }
        ASSERT_EQ(world.replay->sent.size(), 1u);
        CommandBatch& leave = *world.replay->sent[0];
        ASSERT_EQ(leave.GetCount(), 2);
        EXPECT_NE(RequestOf(leave, 0).find("command=tvunacquireconnection"), std::string::npos);
        EXPECT_NE(RequestOf(leave, 1).find("command=tveditorstop"), std::string::npos);
        // The unattended way out uses the same kind of batch as LeaveReplay, and the start menu
        // likewise follows its answer.
        Answer(*world.replay, leave, "tvunacquireconnection;0\ntveditorstop;0\n");
        EXPECT_EQ(world.mode.startMenus, 1);
    }
}

// An error does not hold the replay back, unlike the pause screen, where a refused broadcast end
// keeps the run from leaving. Here the viewer would otherwise be stuck in a replay whose followed
// list is already empty.
TEST(StateRaceLiveReplay, ALeaveBatchTheServerRefusedStillLeaves)
{
    ReplayWorld world;
    world.replay->liveView = true;
    LiveBroadcastPoll::Followed followed;
    followed.userId = 7;
    world.mode.GetFollowedBroadcasts().push_back(followed);
    world.replay->LeaveReplay();
    ASSERT_EQ(world.replay->sent.size(), 1u);
    LogCapture quiet;
    Answer(*world.replay, *world.replay->sent[0], "", 5);
    EXPECT_EQ(world.mode.startMenus, 1);
}

// A training replay of the player's own run and a ghost beside it; the
// player's profile is "p".
struct ResumeWorld {
    // Sets up everything a resume asks for: race type 0, a training record, the active profile's
    // nick "p" on it, a run still racing and no racer stopped. The refusal test below breaks these
    // one at a time, so a change here can make its cases pass for the wrong reason.
    ResumeWorld() : profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        world.scope.application.profileConfig = &profiles;
        world.mode.SetRaceType(0);
        world.mode.SetReplay(true);
        mine = world.Add(L"p", RaceData::RACING, 0);
        mine->GetRecordedRaceData()->SetDataType(RaceData::TRAINING);
        ghost = world.Add(L"ben", RaceData::FINISHED, 70000);
        stranger = world.Add(L"cleo", RaceData::FINISHED, 71000);
        // The racer list names the player's run and the ghost's, not the stranger's.
        for (ReplayedRacer* listed : {mine, ghost}) {
            // The ids come from the mode itself, so the records belong to the track and weather it
            // has loaded when they are offered to AddRaceData.
            listed->GetRecordedRaceData()->SetTrackId(world.mode.GetTrackId());
            listed->GetRecordedRaceData()->SetWeatherId(world.mode.GetWeatherId());
            EXPECT_TRUE(world.mode.AddRaceData(listed->GetRecordedRaceData()));
        }
        // The list is built last, once both records are in the mode. The stranger has a racer but
        // no record, which is what sets him apart later.
        world.replay->BuildRacerList();
    }
    // The application holds a plain pointer to the profiles member, so it is cleared before the
    // members are destroyed.
    ~ResumeWorld() { world.scope.application.profileConfig = nullptr; }

    // The order of these members matters: profiles is built with the host's address, and world,
    // declared after both, is destroyed before them.
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    ReplayWorld world;
    ReplayedRacer* mine = nullptr;
    ReplayedRacer* ghost = nullptr;
    ReplayedRacer* stranger = nullptr;
};

// The handover has two halves. ResumeRace takes the racers out of the mode and keeps those of the
// racer list; OnDeactivation puts them back, the player's own as player and focus.
TEST(StateRaceLiveReplay, ResumingHandsThePlayersRacerBackAsThePlayerAndTheGhostRacesOn)
{
    LogCapture quiet;
    ResumeWorld resume;
    ReplayWorld& world = resume.world;
    ASSERT_EQ(world.mode.GetAvatarQuantity(), 3);
    ASSERT_EQ(world.mode.GetRaceDataCount(), 2);
    ASSERT_TRUE(world.replay->CanResume());
    world.replay->ResumeRace();
    EXPECT_EQ(world.mode.resumes, 1);
    EXPECT_TRUE(world.mode.IsPaused());
    EXPECT_EQ(world.mode.GetAvatarQuantity(), 0) << "every racer is out of the race during the countdown";
    // Three racers were in the replay but only two are saved: the stranger, who is not in the
    // racer list, does not return to the race.
    EXPECT_EQ(world.replay->GetSavedRacers(), (std::vector<Avatar*>{resume.mine, resume.ghost}));

    world.replay->OnDeactivation(nullptr);
    EXPECT_TRUE(world.replay->GetSavedRacers().empty());
    EXPECT_EQ(world.mode.GetPlayerAvatar(), resume.mine);
    EXPECT_EQ(world.mode.GetFocusAvatar(), resume.mine);
    ASSERT_EQ(world.mode.GetAvatarQuantity(), 2);
    EXPECT_EQ(world.mode.GetAvatar(0), resume.mine);
    EXPECT_EQ(world.mode.GetAvatar(1), resume.ghost);
    // The ghost was added with a finished run of 70000; its own race data has to say racing, or it
    // would not run on beside the player.
    EXPECT_EQ(resume.ghost->GetRaceData()->GetFinishState(), RaceData::RACING);
}

TEST(StateRaceLiveReplay, OnlyThePlayersOwnTrainingRunStillRacingCanBeResumed)
{
    LogCapture quiet;
    struct Case {
        const char* what;
        std::function<void(ResumeWorld&)> change;
    };
    // Each case spoils one condition of a fresh world. The run that ended is marked in the racer's
    // own race data, while data type and nick are changed in the recorded data, so CanResume has
    // to look at both.
    const std::vector<Case> cases = {
        {"a qualifying run", [](ResumeWorld& r) { r.mine->GetRecordedRaceData()->SetDataType(RaceData::QUALIFYING); }},
        {"another player's run", [](ResumeWorld& r) {
             static_cast<PlayerInfo*>(r.mine->GetRecordedRaceData()->GetPlayerInfo())->SetNick(L"ben");
         }},
        {"a run that ended", [](ResumeWorld& r) { r.mine->GetRaceData()->SetFinishState(RaceData::FINISHED); }},
        {"a qualifying race", [](ResumeWorld& r) { r.world.mode.SetRaceType(2); }},
        {"a racer stopped", [](ResumeWorld& r) { r.world.Stop(r.ghost); }},
    };
    for (const Case& c : cases) {
        ResumeWorld resume;
        c.change(resume);
        EXPECT_FALSE(resume.world.replay->CanResume()) << c.what;
        // ResumeRace is called in spite of the refusal: it must make the check itself and leave
        // all three racers in place.
        resume.world.replay->ResumeRace();
        EXPECT_EQ(resume.world.mode.resumes, 0) << c.what;
        EXPECT_EQ(resume.world.mode.GetAvatarQuantity(), 3) << c.what;
    }
}

// The demo skier loaded as a race loads it, for its two trail meshes.
struct TrailMeshes {
    // The skier resource is created before the manager's prepare and initialize passes, so that
    // they can take it in; its meshes are asked for only afterwards.
    TrailMeshes() : content(Ro3Test::BuildContentDir())
    {
        SkierResource::StyleCounts counts;
        counts.dress = 4;
        counts.equipment = 3;
        counts.helmet = 2;
        skier = new SkierResource(counts, String());
        content.manager.PrepareAll();
        content.manager.InitializeAll();
    }
    // Two pieces of trail in each mesh, as replayed runs leave them.
    void Lay()
    {
        // Both meshes must exist here, since the pointers are used unchecked; the trail test
        // asserts them before it lays anything.
        for (DecalLMesh* mesh : Meshes()) {
            for (int piece = 0; piece < 2; ++piece) {
                Ptr<Decal> decal(new Decal(8, 4, false, true));
                mesh->AddDecal(decal.Get());
            }
        }
    }
    std::vector<DecalLMesh*> Meshes() const { return {skier->GetRacingLinesMesh(), skier->GetSkiTracksMesh()}; }
    std::vector<int32_t> Counts() const
    {
        // A missing mesh counts as -1, so it cannot be mistaken for one that was cleared to 0.
        std::vector<int32_t> counts;
        for (DecalLMesh* mesh : Meshes())
            counts.push_back(mesh != nullptr ? mesh->GetDecalQuantity() : -1);
        return counts;
    }

    // The content host is declared first and therefore outlives the skier resource loaded through
    // it.
    DemoContentHost content;
    Ptr<SkierResource> skier;
};

TEST(StateRaceLiveReplay, AResumeClearsTheTrailsOnTheSnowARefusedOneLeavesThem)
{
    LogCapture quiet;
    TrailMeshes trails;
    ASSERT_NE(trails.skier->GetRacingLinesMesh(), nullptr);
    ASSERT_NE(trails.skier->GetSkiTracksMesh(), nullptr);
    // Both rounds share the loaded skier but get a fresh world, so only the decals can carry over
    // from one round to the next.
    for (const bool allowed : {true, false}) {
        ResumeWorld resume;
        resume.world.mode.SetSkierResource(trails.skier.Get());
        if (!allowed)
            resume.mine->GetRaceData()->SetFinishState(RaceData::FINISHED);
        trails.Lay();
        ASSERT_EQ(trails.Counts(), (std::vector<int32_t>{2, 2}));
        resume.world.replay->ResumeRace();
        EXPECT_EQ(resume.world.mode.resumes, allowed ? 1 : 0);
        // The round brackets build two equal entries, {0, 0} or {2, 2}; with braces the 2 would
        // become the first entry instead of the size.
        EXPECT_EQ(trails.Counts(), (std::vector<int32_t>(2, allowed ? 0 : 2))) << "allowed " << allowed;
        // A refused resume leaves its two pieces in each mesh. They are removed here so that a
        // following round starts from 2 again and not from 4.
        for (DecalLMesh* mesh : trails.Meshes())
            mesh->RemoveAllDecals();
        // After an allowed resume the racers are still in the replay's saved list; deactivating
        // hands them back to the mode before the world goes.
        resume.world.replay->OnDeactivation(nullptr);
    }
}

TEST(StateRaceLiveReplay, JumpingToAFrameStepsEveryRacerThereAndStopsOneWhoseDataEnds)
{
    ReplayWorld world;
    ReplayedRacer* first = world.Add(L"anna", RaceData::RACING, 0);
    ReplayedRacer* behind = world.Add(L"ben", RaceData::RACING, 0);
    // The limit makes this racer's data end at frame 300. The jump to 500 takes the first racer
    // 400 steps from frame 100, while this one stops after 300 and must not keep the other from
    // arriving.
    behind->stepLimit = 300;
    first->frame = 100;
    world.replay->JumpToFrame(500, true);
    EXPECT_EQ(first->frame, 500);
    EXPECT_EQ(behind->frame, 300);
    // The clock follows the frame asked for, not the racer left behind: 500 frames at a hundredth
    // of a second each are 5 s.
    EXPECT_DOUBLE_EQ(world.mode.GetRaceClock(), 5.0);
    EXPECT_TRUE(world.mode.IsPaused());
}

// A free camera chosen for the replay starts 5 m above and 5 m behind the
// course's start, looking at the course 30 m on; other cameras stay.
TEST(StateRaceLiveReplay, AFreeCameraStartsAboveTheCourseStartLookingDownTheCourse)
{
    // A straight course that falls 2 m for every 10 m along z, so the view down it has a tilt that
    // the axis checks can see.
    std::vector<Vector3f> points;
    for (int i = 0; i <= 10; ++i)
        points.emplace_back(10.0f, -2.0f * float(i), 10.0f * float(i));
    SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
    Ptr<SegmentedCurvef> course(new SegmentedCurvef());
    course->Build(curve, 1.0f);
    const Vector3f start = course->GetPosition(0.0f);
    const Vector3f ahead = course->GetPosition(30.0f);

    Ptr<FreeCamera> free(new FreeCamera(45.0f, 0.25f, 1000.0f));
    StateRaceLiveReplay::PlaceAtCourseStart(free.Get(), course.Get());
    // The view line runs from 5 m above the start to the point 30 m on, and the camera then backs
    // 5 m along that same line. As the line points down, backing off also lifts it: on this slope
    // it ends roughly 6.7 m above the start and 4.7 m behind it.
    Vector3f direction = ahead - (start + Vector3f(0.0f, 5.0f, 0.0f));
    direction.Normalize();
    const Vector3f expected = start + Vector3f(0.0f, 5.0f, 0.0f) - direction * 5.0f;
    EXPECT_NEAR((free->GetLocation() - expected).Length(), 0.0f, 1e-3f);
    // The columns of the matrix are the side, up and view axes in that order, so column 2 is
    // compared with the direction.
    const Matrix3f axes = free->GetLocal().GetMatrix();
    EXPECT_NEAR((axes.GetColumn(2) - direction).Length(), 0.0f, 1e-4f);
    // Upright: the side axis level, the up axis above the horizon.
    EXPECT_NEAR(axes.GetColumn(0).y, 0.0f, 1e-5f);
    // The up axis leans by as much as the view tilts down, here to a height of about 0.94, so 0.9
    // leaves room for the slope and still rules out a rolled or overturned camera.
    EXPECT_GT(axes.GetColumn(1).y, 0.9f);
    EXPECT_NEAR(axes.GetColumn(0).Dot(axes.GetColumn(2)), 0.0f, 1e-5f);

    // A camera that is not a FreeCamera, put away from the course's start so that any move would
    // show.
    Ptr<PerspectiveCamera> fixed(new PerspectiveCamera());
    fixed->SetFrame(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                    Vector3f(0.0f, 0.0f, 1.0f));
    StateRaceLiveReplay::PlaceAtCourseStart(fixed.Get(), course.Get());
    EXPECT_NEAR((fixed->GetLocation() - Vector3f(1.0f, 2.0f, 3.0f)).Length(), 0.0f, 1e-6f);
}

// The replayer's "racinglines" button hides the racing lines and shows them
// again; the ski tracks stay drawn.
TEST(StateRaceLiveReplay, TheRacingLinesButtonHidesTheRacingLinesAndShowsThemAgain)
{
    LogCapture quiet;
    TrailMeshes trails;
    DecalLMesh* lines = trails.skier->GetRacingLinesMesh();
    DecalLMesh* tracks = trails.skier->GetSkiTracksMesh();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(tracks, nullptr);
    ResumeWorld resume;
    resume.world.mode.SetSkierResource(trails.skier.Get());
    // The lines must start out drawn, because the button flips the present state: three presses
    // then give hidden, shown, hidden.
    ASSERT_FALSE(lines->GetForceCull());
    for (const bool hidden : {true, false, true}) {
        resume.world.replay->ToggleRacingLines();
        EXPECT_EQ(lines->GetForceCull(), hidden);
        EXPECT_FALSE(tracks->GetForceCull());
    }
    resume.world.replay->OnDeactivation(nullptr);
}

} // namespace StateRaceLiveReplayTestLocal
