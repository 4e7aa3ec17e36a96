/*
 * Checks the TV mode, which fetches a best run, replays it and writes numbered images of it. A
 * queued job sends a request, its answer turns into a replayed racer and a running capture, and
 * the stop of the followed racer brings the menu back; a failed answer drops the job and lets the
 * next one start. During a capture the race clock moves by a fixed step per update, whatever time
 * really passed, and images are counted by draws. Test doubles keep the request for a scripted
 * answer and count frames instead of reading a screen.
 */
#include "race/tv/RaceTvMode.h"

#include "modestates/ModeStatesTestSupport.h"
#include "net/commands/RaceCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "demos/DemoContentHost.h"
#include "race/cameras/TvCameraQV.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "scene/DlodNode.h"
#include "skier/model/SkierModel.h"
#include "skier/skier/Skier.h"
#include "race/tv/StateRaceTvGetGhost.h"
#include "race/tv/StateRaceTvMenu.h"
#include "race/tv/StateRaceTvReplay.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace RaceTvModeTestLocal {

using namespace Ro3;

// The replayer needs no more than a "menu" button here, since the tests end a replay by a racer's
// stop and not by a click.
const char* const kTvGui = "<gui>"
                           "<dialog id='tvmenu' width='0.4'><button id='batch'/><button id='exit'/></dialog>"
                           "<dialog id='race_replayer' width='0.8'><button id='menu'/></dialog>"
                           "</gui>";

// A replayed racer that stands still: the test says when it stops.
class TvTestAvatar : public Avatar {
public:
    explicit TvTestAvatar(RaceMode* mode) : Avatar(mode)
    {
        // The avatar brings its own race data, already in the RACING state, because it has no
        // moving physics to lead it there. The stop events in the tests are built from this data.
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    // Counted so that a test can tell a single start from none or from a repeated one.
    void StartPhysics() override { ++started; }
    // With no step due, time can pass in the mode without the racer moving or finishing by itself.
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }

    int32_t started = 0;
};

// The TV mode with its frame capture counted instead of read from a screen,
// and replayed racers that stand still.
class TvTestMode : public RaceTvMode {
public:
    // The fetched run is left unused, as the avatar doesn't move by it. Adding it to the mode is
    // what makes it count as a racer and lets the mode choose it to follow.
    Avatar* CreateReplaySkier(RaceData* raceData, bool) override
    {
        auto* ghost = new TvTestAvatar(this);
        (void)raceData;
        AddAvatar(ghost);
        return ghost;
    }
    // Takes the same path as a replayed skier, so both ways of creating a racer give the test's
    // avatar. A record that isn't a RaceData, or none at all, gives false.
    bool CreateGhostAvatar(Ptr<RaceDataBase> raceData, bool hidden) override
    {
        auto* run = dynamic_cast<RaceData*>(raceData.Get());
        return run != nullptr && CreateReplaySkier(run, hidden) != nullptr;
    }

    bool PrepareFrameCapture() override
    {
        // Failed attempts are counted too, so a test can see whether a refused capture got this
        // far.
        ++prepared;
        return prepareWorks;
    }
    void AccumulateFrame() override { ++pendingFrames; }
    bool WriteImage(const String& name) override
    {
        images.push_back(name.GetText());
        // Notes how many frames went into this image. The counter goes back to 0 only in
        // ResetFrameCapture, so without a reset after each image the second entry would read 32
        // instead of 16.
        framesPerImage.push_back(pendingFrames);
        return true;
    }
    void ResetFrameCapture() override { pendingFrames = 0; }

    int prepared = 0;
    bool prepareWorks = true;
    int pendingFrames = 0;
    std::vector<std::string> images;
    std::vector<int> framesPerImage;
};

// A capture job whose request stays here for the test to answer.
class HeldGetGhost : public StateRaceTvGetGhost {
public:
    using StateRaceTvGetGhost::StateRaceTvGetGhost;
    // Takes over the batch and reports it as sent, so the job goes on waiting while the test
    // decides when and what to answer.
    bool SendBatch(std::unique_ptr<CommandBatch> batch) override
    {
        held = std::move(batch);
        return true;
    }
    // Answers the held request with the text and hands the answer to the mode.
    void Answer(Mode& mode, const std::string& text, int32_t sessionError = 0)
    {
        // Needs a held batch, so the job must have been started first. The text is parsed into the
        // batch before the event is made, as it would be when a real answer arrives.
        held->ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        SessionEvent event(held.get(), &mode, this);
        // An error is put on the event after parsing, so a case can fail the session whatever the
        // answer text contains.
        if (sessionError != 0)
            event.SetError(sessionError, L"");
        mode.HandleEvent(&event);
    }
    std::unique_ptr<CommandBatch> held;
};

// The TV mode on track 12, weather 1, opened in the test's GUI.
class OpenTvMode {
public:
    OpenTvMode() : scope(kTvGui)
    {
        // These values come back in the expected results: track 12 in the image names, track and
        // weather in the request.
        mode.SetTrackId(12);
        mode.SetWeatherId(1);
        mode.SetRaceType(2);
        mode.Initialize();
        scope.application.OpenMode(&mode, mode.GetStateTvMenu());
    }
    ~OpenTvMode()
    {
        // Closes the mode while the application it was opened in still exists.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
    }
    // A best run of the mode's track and weather as the server sends it.
    std::string RunText()
    {
        Ptr<RaceData> run(new RaceData());
        run->SetDataType(RaceData::QUALIFYING);
        run->SetTrackId(12);
        run->SetWeatherId(1);
        run->SetFinalTime(61234);
        String text;
        // The mode's own serialiser writes the text, so it is in the form the mode reads back from
        // an answer. A fatal assertion can't be used in a function that returns a value, hence
        // EXPECT.
        EXPECT_TRUE(mode.SerializeRaceData(Ptr<RaceDataBase>(run.Get()), text));
        return text.GetText();
    }
    HeldGetGhost* QueueJob()
    {
        // The prefix is for track 12, no tournament (-1) and rank 1; the job makes 25 images per
        // second from 16 frames each. The mode gets the job, and the returned pointer is for the
        // test to steer it.
        auto* job = new HeldGetGhost(RaceTvMode::MakeImagePrefix(12, -1, 1), 25, 16, -1);
        mode.QueueJob(job);
        return job;
    }

    Ro3ModeStatesTest::Scope scope;
    TvTestMode mode;
};

TEST(RaceTvMode, ImageNamesCarryTrackTournamentRankAndFourDigitNumbers)
{
    // Four digits are a minimum and not a limit: 24 becomes 0024, while 12345 keeps its five
    // digits.
    struct Case {
        int32_t track;
        int32_t tournament;
        int32_t rank;
        int32_t image;
        const char* name;
    } cases[] = {
        {12, -1, 1, 0, "track12_tournament-1_rank1_0000"},
        {12, -1, 1, 1, "track12_tournament-1_rank1_0001"},
        {3, 77, 2, 24, "track3_tournament77_rank2_0024"},
        {12, -1, 1, 12345, "track12_tournament-1_rank1_12345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(RaceTvMode::MakeImageName(RaceTvMode::MakeImagePrefix(c.track, c.tournament, c.rank),
                                                        c.image)
                                  .GetText()),
                  c.name);
    }
}

TEST(RaceTvMode, TheRaceClockStandsStillOutsideACapture)
{
    TvTestMode mode;
    // 50 updates of half a second would be 25 s of race time if the clock ran.
    for (int i = 0; i < 50; ++i)
        mode.Update(0.5);
    EXPECT_EQ(mode.GetRaceClock(), 0.0);
    mode.Draw();
    // Drawing must not gather frames either, or the first image of a later capture would start
    // with old ones.
    EXPECT_EQ(mode.pendingFrames, 0);
}

TEST(RaceTvMode, ASecondOfRaceTimeGivesTwentyFiveImagesOfSixteenFrames)
{
    TvTestMode mode;
    ASSERT_TRUE(mode.StartCapture(RaceTvMode::MakeImagePrefix(12, -1, 1), 25, 16));
    // 25 images of 16 frames make 400 frames for one second, so each frame moves the race by 1/400
    // s.
    EXPECT_EQ(mode.GetCaptureStep(), 1.0 / 400.0);
    for (int frame = 0; frame < 400; ++frame) {
        // However long the frame took, the race moves 1/400 s.
        mode.Update(frame % 2 == 0 ? 0.001 : 0.3);
        mode.Draw();
    }
    // Needs a tolerance, because 400 additions of 1/400 don't have to give exactly 1 in floating
    // point.
    EXPECT_NEAR(mode.GetRaceClock(), 1.0, 1e-9);
    // 400 frames divided by 16 make 25 images, numbered from 0 to 24.
    ASSERT_EQ(mode.images.size(), 25u);
    EXPECT_EQ(mode.images.front(), "track12_tournament-1_rank1_0000");
    EXPECT_EQ(mode.images.back(), "track12_tournament-1_rank1_0024");
    EXPECT_EQ(mode.framesPerImage, std::vector<int>(25, 16));
    // Counts on over the whole capture instead of starting again at each image, which is why the
    // next image is due at 416.
    EXPECT_EQ(mode.GetSubFrameCounter(), 400);
    // Fifteen more frames write nothing; the sixteenth writes image 25.
    for (int frame = 0; frame < 15; ++frame)
        mode.Draw();
    EXPECT_EQ(mode.images.size(), 25u);
    // Draw number 416 completes the 26th group of 16. No update came in between, so images depend
    // on draws and not on the clock.
    mode.Draw();
    EXPECT_EQ(mode.images.back(), "track12_tournament-1_rank1_0025");
}

TEST(RaceTvMode, ACaptureThatCannotStartLeavesTheClockStill)
{
    LogCapture log;
    TvTestMode mode;
    mode.prepareWorks = false;
    EXPECT_FALSE(mode.StartCapture("x_", 25, 16));
    EXPECT_FALSE(mode.IsCapturing());
    // Zero frames per image is refused before the capture is prepared, so the count below stays at
    // the one attempt from the first call.
    EXPECT_FALSE(mode.StartCapture("x_", 25, 0));
    EXPECT_EQ(mode.prepared, 1);
    mode.Update(0.2);
    EXPECT_EQ(mode.GetRaceClock(), 0.0);
    EXPECT_TRUE(log.Contains("RaceTvMode::StartCapture"));
}

TEST(RaceTvMode, StartShowsTheMenuAndItsBatchAsksForTheBestRunOfTheTrack)
{
    OpenTvMode open;
    open.mode.Start();
    auto* menu = dynamic_cast<StateRaceTvMenu*>(open.mode.GetTopState());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->FindDialog("tvmenu"), nullptr);
    // Begun just before the click, so the message found below comes from the batch and not from
    // opening the menu.
    LogCapture log;
    menu->OnGuiEvent(Ro3ModeStatesTest::FindElement(menu->FindDialog("tvmenu"), "batch"));
    // No server session here: the job is dropped and the menu is back.
    EXPECT_TRUE(log.Contains("getghost failed"));
    // One more update gives the mode the chance to act on a leftover job; the menu must still be
    // on top and the queue empty.
    open.mode.Update(0.02);
    EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvMenu());
    EXPECT_EQ(open.mode.GetJobCount(), 0);
}

TEST(RaceTvMode, AJobRequestsRankOneByTrackOrByTournament)
{
    OpenTvMode open;
    HeldGetGhost* job = open.QueueJob();
    job->AddGhostCommand(L"1", 12, 1);
    // The last argument makes this a job for tournament 77, where the fixture's jobs pass -1. Both
    // get the same ghost command, so any difference in the requests comes from the tournament.
    auto* tournament = new HeldGetGhost("t_", 25, 16, 77);
    open.mode.QueueJob(tournament);
    tournament->AddGhostCommand(L"1", 12, 1);
    std::vector<uint8_t> byTrack;
    std::vector<uint8_t> byTournament;
    // The bytes of the command are compared as text, so the checks cover what would go to the
    // server.
    job->GetBatch()->GetCommand(0)->GetRequestData(byTrack);
    tournament->GetBatch()->GetCommand(0)->GetRequestData(byTournament);
    const std::string track(byTrack.begin(), byTrack.end());
    const std::string cup(byTournament.begin(), byTournament.end());
    EXPECT_NE(track.find("getghost"), std::string::npos) << track;
    EXPECT_NE(track.find("mode=3"), std::string::npos) << track;
    EXPECT_NE(track.find("parameter=1"), std::string::npos) << track;
    EXPECT_NE(track.find("trackid=12"), std::string::npos) << track;
    EXPECT_NE(track.find("weatherid=1"), std::string::npos) << track;
    EXPECT_NE(cup.find("tournamentid=77"), std::string::npos) << cup;
    // A tournament request must not name the track as well, although the track was passed to
    // AddGhostCommand.
    EXPECT_EQ(cup.find("trackid"), std::string::npos) << cup;
}

TEST(RaceTvMode, AFetchedRunIsReplayedUnderCaptureUntilTheFollowedRacerStops)
{
    OpenTvMode open;
    HeldGetGhost* job = open.QueueJob();
    job->AddGhostCommand(L"1", 12, 1);
    // Queueing alone doesn't start a job: this call puts it on top and makes it send its batch.
    open.mode.NextJob();
    ASSERT_EQ(open.mode.GetTopState(), job);
    ASSERT_NE(job->held, nullptr);
    // The answer's parts are separated by semicolons: command, result 0, the name and then the
    // serialised run.
    job->Answer(open.mode, "getghost;0;best;" + open.RunText() + ";\n");

    EXPECT_TRUE(open.mode.IsCapturing());
    EXPECT_EQ(std::string(open.mode.GetImagePrefix().GetText()), "track12_tournament-1_rank1_");
    EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvReplay());
    ASSERT_EQ(open.mode.GetAvatarQuantity(), 1);
    // The mode has to follow the new racer by itself, because the end of the job depends on which
    // racer is followed.
    ASSERT_NE(open.mode.GetFocusAvatar(), nullptr);

    // 32 frames give two images of 16. The updates claim a whole second each, yet the capture
    // keeps its own step.
    for (int frame = 0; frame < 32; ++frame) {
        open.mode.Update(1.0);
        open.mode.Draw();
    }
    EXPECT_EQ(open.mode.images.size(), 2u);

    // Another racer's stop does not end the job.
    TvTestAvatar other(&open.mode);
    // This avatar was never added to the mode, so its stop event differs from the real one just in
    // the racer it names.
    RaceStoppedEvent otherStop(&other, other.GetRaceData());
    open.mode.HandleEvent(&otherStop);
    EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvReplay());
    EXPECT_TRUE(open.mode.IsCapturing());

    // The racer is fetched before the event is sent, as the stop ends the replay and the mode may
    // then no longer follow anyone.
    Avatar* followed = open.mode.GetFocusAvatar();
    RaceStoppedEvent stop(followed, followed->GetRaceData());
    open.mode.HandleEvent(&stop);
    EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvMenu());
    EXPECT_FALSE(open.mode.IsCapturing());
}

// The game's cameras film a capture: the replay of the fetched run is shown
// through the TV camera, which follows the replayed racer.
TEST(RaceTvMode, TheReplayOfACaptureIsFilmedThroughTheTvCamera)
{
    OpenTvMode open;
    open.mode.Start();
    HeldGetGhost* job = open.QueueJob();
    job->AddGhostCommand(L"1", 12, 1);
    open.mode.NextJob();
    ASSERT_NE(job->held, nullptr);
    job->Answer(open.mode, "getghost;0;best;" + open.RunText() + ";\n");
    ASSERT_EQ(open.mode.GetTopState(), open.mode.GetStateTvReplay());
    ASSERT_NE(open.mode.GetFocusAvatar(), nullptr);
    // The camera is read after an update, once the mode has had a frame in which to choose it.
    open.mode.Update(1.0);
    Camera* camera = open.mode.GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->IsDerived(TvCameraQV::TYPE)) << camera->GetTypeName().GetText();
    EXPECT_EQ(std::string(camera->GetTypeName().GetText()), "tv");
    EXPECT_TRUE(camera->IsActive());
}

// The replay of a capture starts the replayed racers' physics, so that the
// racer skis its run in the pictures instead of standing at the start.
TEST(RaceTvMode, TheReplayOfACaptureStartsTheRacersPhysics)
{
    LogCapture log;
    OpenTvMode open;
    HeldGetGhost* job = open.QueueJob();
    job->AddGhostCommand(L"1", 12, 1);
    open.mode.NextJob();
    ASSERT_NE(job->held, nullptr);
    job->Answer(open.mode, "getghost;0;best;" + open.RunText() + ";\n");
    ASSERT_EQ(open.mode.GetTopState(), open.mode.GetStateTvReplay());
    ASSERT_EQ(open.mode.GetAvatarQuantity(), 1);
    // The cast is sound because the test mode creates replayed racers as TvTestAvatar. A value of
    // 1 rules out a second start as well as a missing one.
    EXPECT_EQ(static_cast<TvTestAvatar*>(open.mode.GetAvatar(0))->started, 1);
    EXPECT_EQ(log.Count("starting physics"), 1);
}

// The replayed racers are drawn in full: their models choose the level of
// detail by the camera the race is drawn through (without one no level is
// chosen and only the skis and the shadow show).
TEST(RaceTvMode, TheRacersModelsChooseTheirDetailByTheCameraTheRaceIsDrawnThrough)
{
    // Loads real track and skier content, since only a real model has the node under test. The
    // slash is joined to the macro at compile time, so the macro must be a string literal.
    DemoContentHost content(RO3_CONTENT_DIR "/");
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    ASSERT_TRUE(content.LoadTrackAndSkier(track, skier));
    LogCapture quiet;
    // The plain mode is used here and not the test's version, whose replayed racers have no model.
    RaceTvMode mode;
    mode.SetTrackId(1);
    mode.SetWeatherId(1);
    mode.SetRaceType(0);
    mode.SetTrackResource(track.Get());
    mode.SetSkierResource(skier.Get());
    auto* racer = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 0, 0));
    ASSERT_NE(racer, nullptr);
    // The racer to follow is set before the cameras are made and updated, so they have someone to
    // film from the first frame.
    mode.SetFocusAvatar(racer);
    mode.InitCameras();
    mode.Update(0.0);
    Camera* camera = mode.GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(racer->GetSkier()->GetSkierModel(), nullptr);
    const DlodNode* lod = racer->GetSkier()->GetSkierModel()->GetLodNode();
    ASSERT_NE(lod, nullptr);
    // Compares the pointers: it must be the very camera that is active, not just one of the same
    // kind.
    EXPECT_EQ(lod->GetLodCamera(), camera);
}

TEST(RaceTvMode, AFailedOrUselessAnswerDropsTheJobForTheNextOne)
{
    // The name also picks the answer text further down, so renaming a case silently changes what
    // it tests.
    struct Case {
        const char* name;
        int32_t sessionError;
        bool goodSecondJob;
        const char* logged;
    } cases[] = {
        {"session error", 5, false, "getghost failed"},
        {"broken run text", 0, false, "could not create car, got invalid ghost data"},
        {"short answer", 0, false, "could not create car, got invalid ghost data"},
        {"next job runs", 5, true, "getghost failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OpenTvMode open;
        HeldGetGhost* job = open.QueueJob();
        job->AddGhostCommand(L"1", 12, 1);
        HeldGetGhost* second = nullptr;
        if (c.goodSecondJob) {
            // Queued before the first job starts, so it is already waiting when that one fails.
            second = open.QueueJob();
            second->AddGhostCommand(L"1", 12, 1);
        }
        open.mode.NextJob();
        // Three ways to be useless: text that doesn't hold a run, an answer that ends before the
        // run, and, for the session error cases, an empty run.
        const std::string answer = std::string(c.name) == "broken run text" ? "getghost;0;best;QUJD;\n"
                                   : std::string(c.name) == "short answer" ? "getghost;0;best\n"
                                                                             : "getghost;0;best;;\n";
        job->Answer(open.mode, answer, c.sessionError);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(open.mode.IsCapturing());
        if (c.goodSecondJob) {
            // Nobody calls NextJob again: dropping the failed job must itself bring up the next
            // one, which then runs to a normal capture.
            EXPECT_EQ(open.mode.GetTopState(), second);
            second->Answer(open.mode, "getghost;0;best;" + open.RunText() + ";\n");
            EXPECT_TRUE(open.mode.IsCapturing());
            EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvReplay());
        } else {
            // With the queue empty the way leads back to the menu, not to a replay without a
            // racer.
            EXPECT_EQ(open.mode.GetTopState(), open.mode.GetStateTvMenu());
        }
    }
}

TEST(RaceTvMode, TheRequestCarriesTheConfiguredVersionTextElseTheHash)
{
    Ro3ModeStatesTest::Scope scope(kTvGui);
    const String hash = GetNetworkHost()->GetVersionHashText();
    // Cleared first, because a value from the surrounding shell would hide the fallback to the
    // hash.
    unsetenv(StateRaceTvGetGhost::kVersionVariable);
    EXPECT_EQ(std::string(StateRaceTvGetGhost::GetRequestVersionText().GetText()), hash.GetText());
    setenv(StateRaceTvGetGhost::kVersionVariable, "tv-version-from-setup", 1);
    EXPECT_EQ(std::string(StateRaceTvGetGhost::GetRequestVersionText().GetText()), "tv-version-from-setup");
    // A variable that is set but empty counts as not configured, so the hash is used and no blank
    // version is sent.
    setenv(StateRaceTvGetGhost::kVersionVariable, "", 1);
    EXPECT_EQ(std::string(StateRaceTvGetGhost::GetRequestVersionText().GetText()), hash.GetText());
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run later.
    unsetenv(StateRaceTvGetGhost::kVersionVariable);
}

} // namespace RaceTvModeTestLocal
