// The game's validation of a run on the demo track: a driven qualifying run
// is submitted as its record text, replayed by the validate state in the
// game's race mode and judged; tampered copies of it are refused with the
// check that catches them. And the game program in validation mode against
// the local game server: the content's recorded run and tampered copies of
// it wait in the server's queue; the valid one stays ranked, the others go.
#include "race/validation/ValidationMode.h"

#include "app/application/TextEncryptionKey.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"
#include "demos/DemoContentHost.h"
#include "physics/RigidBodyP2.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "scene/Node.h"
#include "skier/skier/SkiRun.h"
#include "skier/skier/Skier.h"
#include "support/GameProgramRun.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ValidationModeTestLocal {

using namespace Ro3;

// One call of ReportResult, kept as it came in. The fields are filled by position, so their order
// must stay that of ReportResult's parameters.
struct Verdict {
    std::wstring nick;
    int32_t credit;
    // 2 for a run that passed and -1 for a refused one, in the verdicts these tests expect.
    int32_t code;
    // "game ok", or the text of the check that refused the run. The tests compare it to tell which
    // check it was.
    std::wstring comment;
};

// The game's validation mode, its verdicts noted instead of sent.
class NotingValidationMode : public ValidationMode {
public:
    using ValidationMode::ValidationMode;
    // Goes straight to Mode, past ValidationMode's own activation, because the tests hand in their
    // job through ValidateJob.
    void OnActivation(StateMachineState* initialState) override { Mode::OnActivation(initialState); }
    void ReportResult(const std::wstring& nick, int32_t credit, int32_t code, const std::wstring& comment) override
    {
        verdicts.push_back({nick, credit, code, comment});
    }
    // Only counts, so the mode does not move on to another job after a verdict and each test
    // judges exactly the job it handed in.
    void NextJob() override { ++nextJobs; }
    std::vector<Verdict> verdicts;
    int nextJobs = 0;
};

// A race mode whose events also reach the validation mode, as the
// application hands them to every open mode.
class ForwardingRaceMode : public RaceMode {
public:
    // The stop is counted before anyone handles the event, so it counts even when the validation
    // mode takes it. The validation mode comes first; if it returns true the race mode does not
    // see the event.
    bool HandleEvent(Event* event) override
    {
        if (event != nullptr && event->IsDerived(RaceStoppedEvent::TYPE))
            ++stops;
        if (validation != nullptr && validation->HandleEvent(event))
            return true;
        return RaceMode::HandleEvent(event);
    }
    // Not owned, and set after construction because the validation mode needs the race's address
    // in its own constructor. It stays null where a run is only driven or shown, and then events
    // go to RaceMode alone.
    Mode* validation = nullptr;
    int stops = 0;
};

// The track and the skier are loaded once for the whole suite; SetUp gives the same two resources
// to each race mode a test builds.
class DemoCourse {
public:
    // Loading happens in the body, when the members below already exist and can be filled. A
    // failed load is kept in loaded for the fixture to test.
    DemoCourse() : content(RO3_CONTENT_DIR "/") { loaded = content.LoadTrackAndSkier(track, skier); }

    // The demo track, default weather, a qualifying race (type 2).
    void SetUp(RaceMode& mode)
    {
        track->GetSceneRoot()->UpdateGS(0.0, true);
        mode.SetTrackId(1);
        mode.SetWeatherId(1);
        mode.SetRaceType(2);
        mode.SetTrackResource(track.Get());
        mode.SetSkierResource(skier.Get());
        Array<float> checkpoints(0, 1);
        for (const float distance : {150.0f, 300.0f, 450.0f, 600.0f})
            checkpoints.Append(distance);
        mode.SetCourse(2.0f, checkpoints);
        mode.InitFlags();
    }

    // Declared before the two resources, so it is destroyed after them.
    DemoContentHost content;
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    bool loaded = false;
};

// One run driven down the demo track; its record is what every test submits.
class ValidationReplay : public testing::Test {
protected:
    // Runs once, before the first test. A failed load or a missing skier returns early and leaves
    // run null; SetUp then fails each test instead of letting it use a null record.
    static void SetUpTestSuite()
    {
        course = new DemoCourse();
        if (!course->loaded)
            return;
        ForwardingRaceMode mode;
        course->SetUp(mode);
        // 77 is the credit the record will carry: Validate hands in 77 by default, and a job with
        // 78 is refused for its credit.
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 77, 0));
        if (player == nullptr)
            return;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        bool pressed[5] = {false, false, false, false, false};
        // At most 4500 frames of 0.02 seconds, 90 seconds of race, so a run that never finishes
        // cannot hang the suite. The count of stop events ends it sooner.
        for (int frame = 0; frame < 4500 && mode.stops == 0; ++frame) {
            // Keys are given only while the skier is racing. Before the start and after the finish
            // the loop just lets time pass.
            if (player->GetRaceData()->GetFinishState() == RaceData::RACING) {
                bool wanted[5];
                Ro3Test::SkiRun::Drive(*player->GetSkier(), wanted);
                for (int32_t key = 0; key < 5; ++key) {
                    // Only changes are passed on: a key held for 50 frames gives one press and
                    // later one release, not 50 events.
                    if (wanted[key] != pressed[key]) {
                        player->ApplyKeyInput(key, wanted[key]);
                        pressed[key] = wanted[key];
                    }
                }
            }
            mode.Update(0.02);
        }
        // A clone, because the player and its race mode go at the end of this function. held owns
        // the record for the rest of the suite and run is the plain pointer to it.
        held = new Ptr<RaceData>(player->GetRaceData()->Clone());
        run = held->Get();
    }
    static void TearDownTestSuite()
    {
        // Also right after an early return from SetUpTestSuite, since deleting a null pointer does
        // nothing.
        delete held;
        held = nullptr;
        run = nullptr;
        delete course;
        course = nullptr;
    }

    void SetUp() override
    {
        // The order matters: the later lines read through run, so it must be known to be set. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(course->loaded);
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->GetFinishState(), RaceData::FINISHED);
        // Type 1 is what the validation accepts here; the training case below sets 0 and is
        // refused with "invalid racetype".
        ASSERT_EQ(run->GetDataType(), 1);
    }

    // The record after the change, as the text a server would hold.
    static String Submitted(const std::function<void(RaceData&)>& change = nullptr)
    {
        // Each call changes a fresh clone, so no test sees another one's tampering.
        Ptr<RaceData> copy = run->Clone();
        if (change)
            change(*copy);
        // Writing the text needs no course or skier, so a bare race mode will do.
        RaceMode writer;
        String text;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a String.
        EXPECT_TRUE(writer.SerializeRaceData(Ptr<RaceDataBase>(copy.Get()), text));
        return text;
    }

    // Validates one job; the race runs at 10 steps a frame until a verdict.
    std::vector<Verdict> Validate(const String& text, int32_t finalTime, int32_t credit = 77,
                                  int32_t trackId = 1, int32_t weatherId = 1, int* stopsBeforeVerdict = nullptr)
    {
        ForwardingRaceMode race;
        course->SetUp(race);
        // Replaces the 1 and 1 that SetUp put in, so the race and the validation mode are given
        // the same pair.
        race.SetTrackId(trackId);
        race.SetWeatherId(weatherId);
        // Tournament -1 selects the track and weather form; the last argument arms the mode.
        NotingValidationMode mode(&race, trackId, weatherId, -1, true);
        race.validation = &mode;
        mode.Initialize();
        mode.OnActivation(nullptr);
        Ptr<ValidationJob> job = new ValidationJob();
        job->SetNick(L"racer");
        job->SetCredit(credit);
        job->SetFinalTime(finalTime);
        job->SetRaceDataText(text);
        mode.ValidateJob(job.Get());
        // 0 means that ValidateJob returned with no verdict yet, -1 that it had judged already.
        // Despite its name the value is no count of stops.
        if (stopsBeforeVerdict != nullptr)
            *stopsBeforeVerdict = mode.verdicts.empty() ? 0 : -1;
        // At most 2000 frames of 0.1 seconds, 200 seconds of race. The loop does not run at all
        // when ValidateJob has already judged, and it ends when no racer is left.
        for (int frame = 0; frame < 2000 && mode.verdicts.empty() && race.GetAvatarQuantity() > 0; ++frame)
            race.Update(0.1);
        mode.OnDeactivation();
        return mode.verdicts;
    }

    // Shared by all tests of the suite: course and held own what they point to, run only borrows
    // from held.
    static DemoCourse* course;
    static RaceData* run;
    static Ptr<RaceData>* held;
};

DemoCourse* ValidationReplay::course = nullptr;
RaceData* ValidationReplay::run = nullptr;
Ptr<RaceData>* ValidationReplay::held = nullptr;

// Runs the unchanged record through Validate and looks twice: right after ValidateJob, when no
// verdict may exist, and after the replay, when there must be exactly one.
TEST_F(ValidationReplay, AGenuineRunIsValidOnlyOnceItsReplayStopped)
{
    int verdictAtStart = 0;
    const std::vector<Verdict> verdicts = Validate(Submitted(), run->GetFinalTime(), 77, 1, 1, &verdictAtStart);
    EXPECT_EQ(verdictAtStart, 0) << "judged before the replay ran";
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].code, 2);
    EXPECT_EQ(verdicts[0].comment, L"game ok");
    EXPECT_EQ(verdicts[0].nick, L"racer");
    EXPECT_EQ(verdicts[0].credit, 77);
}

// The checked replay is never seen: its skier lays no trails and does not
// copy each step's pose into the old skeleton, which only drawn frames blend
// from; a replay of the same run in a drawn race does both. The verdict
// stays the same.
TEST_F(ValidationReplay, TheCheckedReplayLeavesOutTrailsAndThePoseBeforeEachStep)
{
    // What one replay left behind after the watched steps. The first four fields must differ
    // between the checked and the shown replay, the last three must be equal.
    struct Seen {
        bool drawn = true;
        bool model = false;
        bool trails = false;
        bool oldPoseMoved = false;
        int32_t frame = 0;
        Vector3f position = Vector3f::ZERO;
        Matrix3f orientation;
    };
    // Steps the racer about two seconds and notes what its skier kept.
    auto watch = [](RaceMode& race, Seen& seen) {
        // A failed ASSERT in here leaves only the lambda; the calling test goes on with the values
        // of Seen as they then stand.
        ASSERT_EQ(race.GetAvatarQuantity(), 1);
        auto* racer = dynamic_cast<RaceSkier*>(race.GetAvatar(0));
        ASSERT_NE(racer, nullptr);
        Skier* skier = racer->GetSkier();
        SkierModel* model = skier->GetSkierModel();
        Bone* old = model != nullptr ? model->GetOldSkeleton() : nullptr;
        // The place of the old skeleton before the steps. Without a model there is no skeleton,
        // and oldPoseMoved ends up false.
        const Vector3f before = old != nullptr ? old->GetWorld().GetTranslate() : Vector3f::ZERO;
        // 20 frames of 0.1 seconds at 10 steps each are about 200 steps, which is why the frame
        // number is later expected to be above 100.
        for (int frame = 0; frame < 20; ++frame)
            race.Update(0.1);
        seen.drawn = skier->IsDrawn();
        seen.model = model != nullptr;
        seen.trails = skier->GetSkierTracks() != nullptr;
        seen.oldPoseMoved = old != nullptr && old->GetWorld().GetTranslate() != before;
        seen.frame = racer->GetFrame();
        ASSERT_NE(skier->GetMainBody(), nullptr);
        seen.position = skier->GetMainBody()->mPosition;
        seen.orientation = skier->GetMainBody()->mOrientation;
    };

    Seen checked;
    {
        ForwardingRaceMode race;
        course->SetUp(race);
        NotingValidationMode mode(&race, 1, 1, -1, true);
        race.validation = &mode;
        mode.Initialize();
        mode.OnActivation(nullptr);
        Ptr<ValidationJob> job = new ValidationJob();
        job->SetNick(L"racer");
        job->SetCredit(77);
        job->SetFinalTime(run->GetFinalTime());
        job->SetRaceDataText(Submitted());
        mode.ValidateJob(job.Get());
        // Must come after ValidateJob, which puts the racer into the race; watch insists on
        // exactly one.
        watch(race, checked);
        // Plays the rest of the run, so that the verdict of this same replay can be checked as
        // well.
        for (int frame = 0; frame < 2000 && mode.verdicts.empty() && race.GetAvatarQuantity() > 0; ++frame)
            race.Update(0.1);
        mode.OnDeactivation();
        ASSERT_EQ(mode.verdicts.size(), 1u);
        EXPECT_EQ(mode.verdicts[0].code, 2);
    }
    Seen shown;
    {
        ForwardingRaceMode race;
        course->SetUp(race);
        // The same record replayed without a validation mode. Here the test starts the physics and
        // resumes the race itself.
        ASSERT_NE(race.CreateReplaySkier(run->Clone().Get(), false), nullptr);
        race.StartPhysics();
        race.Resume();
        watch(race, shown);
    }
    EXPECT_FALSE(checked.drawn);
    EXPECT_FALSE(checked.model);
    EXPECT_FALSE(checked.trails);
    EXPECT_FALSE(checked.oldPoseMoved);
    EXPECT_TRUE(shown.drawn);
    EXPECT_TRUE(shown.model);
    EXPECT_TRUE(shown.trails);
    EXPECT_TRUE(shown.oldPoseMoved);
    // Both ran the same steps to the same bits.
    EXPECT_GT(checked.frame, 100);
    // The poses can be compared only if both replays stand at the same step.
    EXPECT_EQ(checked.frame, shown.frame);
    // Compares the bytes, which is stricter than comparing numbers: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(&checked.position, &shown.position, sizeof(Vector3f)), 0);
    EXPECT_EQ(std::memcmp(&checked.orientation, &shown.orientation, sizeof(Matrix3f)), 0);
}

TEST_F(ValidationReplay, RecordChecksRefuseBeforeAnyReplay)
{
    // change alters the record, while the shift and the numbers after it alter what the job and
    // the modes claim. A verdict thus shows that the two sides were compared.
    struct Case {
        const char* name;
        std::function<void(RaceData&)> change;
        // Added to the job's time only. With a run of 61000 and a shift of 1 the job says 61001
        // while the record still says 61000.
        int32_t finalTimeShift;
        int32_t credit;
        int32_t trackId;
        int32_t weatherId;
        const wchar_t* comment;
    };
    // Each case departs from the genuine values (77, 1, 1, no shift) in one point, so the comment
    // it gets belongs to that one check.
    const Case cases[] = {
        {"wrong credit", nullptr, 0, 78, 1, 1, L"invalid credit"},
        {"job time differs", nullptr, 1, 77, 1, 1, L"racedata finaltime not equal"},
        {"training record", [](RaceData& r) { r.SetDataType(0); }, 0, 77, 1, 1, L"invalid racetype"},
        {"other track", [](RaceData& r) { r.SetTrackId(2); }, 0, 77, 1, 1, L"invalid track"},
        {"other weather", [](RaceData& r) { r.SetWeatherId(3); }, 0, 77, 1, 1, L"invalid weather"},
    };
    for (const Case& c : cases) {
        const std::vector<Verdict> verdicts =
            Validate(Submitted(c.change), run->GetFinalTime() + c.finalTimeShift, c.credit, c.trackId, c.weatherId);
        ASSERT_EQ(verdicts.size(), 1u) << c.name;
        EXPECT_EQ(verdicts[0].code, -1) << c.name;
        EXPECT_EQ(verdicts[0].comment, c.comment) << c.name;
    }
    // Text that is no record at all.
    const std::vector<Verdict> garbage = Validate(String("bm90IGEgcmVjb3Jk"), run->GetFinalTime());
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(garbage[0].comment, L"invalid racedata");
}

TEST_F(ValidationReplay, AFinalTimeChangedInRecordAndJobIsCaughtByTheReplayToTheMillisecond)
{
    // Record and job both claim one millisecond less, so the check that compares these two finds
    // nothing. For a driven 61000 both say 60999, and only the replay, arriving at 61000 again,
    // can tell.
    const int32_t claimed = run->GetFinalTime() - 1;
    const std::vector<Verdict> verdicts =
        Validate(Submitted([claimed](RaceData& r) { r.SetFinalTime(claimed); }), claimed);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].code, -1);
    EXPECT_EQ(verdicts[0].comment, L"finaltime not equal");
}

TEST_F(ValidationReplay, AChangedKeyEventOrSnapshotIsRefused)
{
    // Builds a new stream from the old one with at most one event and one snapshot changed, then
    // puts it into the record. The stream it reads from is not edited, and an index of -1 matches
    // nothing.
    const auto rebuilt = [](RaceData& r, int changedEvent, int changedState) {
        KeyEventStream* keys = r.GetKeyEvents();
        Ptr<KeyEventStream> copy = new KeyEventStream();
        for (int32_t i = 0; i < keys->GetEventCount(); ++i) {
            const KeyEventStream::KeyEntry& e = keys->GetEvent(i);
            // Any value other than 0 becomes 0, and 0 becomes 1. Frame and key stay, so the event
            // count and the timing are unchanged.
            copy->AddEvent(e.frame, e.key, i == changedEvent ? (e.value != 0.0f ? 0.0f : 1.0f) : e.value);
        }
        for (int32_t i = 0; i < keys->GetStateCount(); ++i) {
            std::vector<uint8_t> bytes = keys->GetState(i).bytes;
            // Turns over one bit of the middle byte: of 40 bytes that is byte 20, where 0x23 would
            // become 0x33. The length stays the same, and an empty snapshot is left alone because
            // it has no byte to index.
            if (i == changedState && !bytes.empty())
                bytes[bytes.size() / 2] ^= 0x10;
            copy->AddState(keys->GetState(i).frame, bytes);
        }
        r.SetKeyEvents(copy.Get());
    };
    // With at least 5 events and 3 snapshots the halves below give index 2 and index 1 at the
    // least, so neither the first nor the last entry is the one changed.
    ASSERT_GT(run->GetKeyEvents()->GetEventCount(), 4);
    ASSERT_GT(run->GetKeyEvents()->GetStateCount(), 2);
    const int middleEvent = run->GetKeyEvents()->GetEventCount() / 2;
    const int middleState = run->GetKeyEvents()->GetStateCount() / 2;

    const std::vector<Verdict> key =
        Validate(Submitted([&](RaceData& r) { rebuilt(r, middleEvent, -1); }), run->GetFinalTime());
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].code, -1);
    // Only a refusal is asked for. A changed key alters the course of the replay, and which check
    // notices it first depends on the run.
    EXPECT_NE(key[0].comment, L"game ok");

    const std::vector<Verdict> snapshot =
        Validate(Submitted([&](RaceData& r) { rebuilt(r, -1, middleState); }), run->GetFinalTime());
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].code, -1);
    // The keys are untouched, so the replay runs as driven and only the stored state disagrees
    // with it. That is why this comment can be asked for exactly.
    EXPECT_EQ(snapshot[0].comment, L"physics asynchronous");
}

// Key event i turned over (down for up) and snapshot j with one byte changed;
// -1 changes none.
void ChangeKeysOf(RaceData& r, int changedEvent, int changedState)
{
    // Same work as the lambda in the replay test above, but as a function that the program test,
    // which has no fixture, can use.
    KeyEventStream* keys = r.GetKeyEvents();
    Ptr<KeyEventStream> copy = new KeyEventStream();
    for (int32_t i = 0; i < keys->GetEventCount(); ++i) {
        const KeyEventStream::KeyEntry& e = keys->GetEvent(i);
        copy->AddEvent(e.frame, e.key, i == changedEvent ? (e.value != 0.0f ? 0.0f : 1.0f) : e.value);
    }
    for (int32_t i = 0; i < keys->GetStateCount(); ++i) {
        std::vector<uint8_t> bytes = keys->GetState(i).bytes;
        if (i == changedState && !bytes.empty())
            bytes[bytes.size() / 2] ^= 0x10;
        copy->AddState(keys->GetState(i).frame, bytes);
    }
    r.SetKeyEvents(copy.Get());
}

// Reads in binary so that line ends stay as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The password as the game sends and the profile keeps it: encrypted, base64.
std::string SentPassword(const std::string& password)
{
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    // The 8-byte starting block that CBC needs, the block size of Triple DES.
    const uint8_t iv[8] = {};
    Array<uint8_t> cipher;
    // Any result but 0 counts as failure and gives an empty string, which the queue test below
    // stops on.
    if (TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(password.data()),
                            static_cast<int32_t>(password.size()), cipher) != 0)
        return std::string();
    return Base64EncodeArray(cipher).GetText();
}

// Must run before the game starts. The active name has to match the profile's id, and the nickname
// has to match the account in the server's seed. Base64 text can stand in the attribute without
// escaping.
void WriteCheckerProfile(Ro3Test::GameProgramRun& game, const std::string& sentPassword)
{
    // An output stream does not create missing folders, so the profile's folder is made first.
    std::filesystem::create_directories(std::filesystem::path(game.ProfileFile()).parent_path());
    std::ofstream out(game.ProfileFile());
    out << "<profiles active=\"Checker\"><profile id=\"Checker\"><player nickname=\"Checker\" password=\""
        << sentPassword << "\" registered=\"1\" loginOk=\"1\" showagb=\"0\"/></profile></profiles>";
}

// Seeds a server with one genuine and four tampered runs, lets the game program empty the queue,
// and then checks three things: the exit code, the line logged for each run, and what is left in
// the database.
TEST(ValidationProgram, TheGameChecksTheServersQueueKeepsTheValidRunAndRemovesTheTampered)
{
    // The generator's recorded qualifying run, as a player submitted it.
    const std::string recorded = ReadWhole(std::string(Ro3Test::BuildContentDir()) + "records/demo_qualifying.txt");
    ASSERT_FALSE(recorded.empty());
    RaceMode codec;
    Ptr<RaceDataBase> read = codec.DeserializeRaceData(String(recorded.c_str()));
    // Only borrowed: read keeps the record alive for the whole test. The cast gives null for any
    // other kind of record.
    auto* original = dynamic_cast<RaceData*>(read.Get());
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->GetFinishState(), RaceData::FINISHED);
    // Track 1 and weather 3 must agree with the rows of the seed and with the game's arguments
    // below, since the game fetches runs for that pair.
    ASSERT_EQ(original->GetTrackId(), 1);
    ASSERT_EQ(original->GetWeatherId(), 3);
    ASSERT_GT(original->GetKeyEvents()->GetEventCount(), 4);
    ASSERT_GT(original->GetKeyEvents()->GetStateCount(), 2);
    const int32_t time = original->GetFinalTime();
    const int middleEvent = original->GetKeyEvents()->GetEventCount() / 2;
    const int middleState = original->GetKeyEvents()->GetStateCount() / 2;

    // credit and time go into the server's row; change alters the record text. Setting them apart
    // is what makes a submission tampered.
    struct Submission {
        const char* nick;
        int32_t credit;
        int32_t time;
        std::function<void(RaceData&)> change;
        const char* verdict; // nullptr: any refusal
    };
    // TrackSwap names track 2 in the record while its row says 1. Shortcut takes 250 off in both
    // places, for example 61000 to 60750, so that row and record agree and the replay has to find
    // it.
    const Submission submissions[] = {
        {"Honest", 1, time, nullptr, "game ok"},
        {"KeyFlipper", 2, time, [&](RaceData& r) { ChangeKeysOf(r, middleEvent, -1); }, nullptr},
        {"PoseFaker", 3, time, [&](RaceData& r) { ChangeKeysOf(r, -1, middleState); }, "physics asynchronous"},
        {"TrackSwap", 4, time, [](RaceData& r) { r.SetTrackId(2); }, "invalid track"},
        {"Shortcut", 5, time - 250, [&](RaceData& r) { r.SetFinalTime(time - 250); }, "finaltime not equal"},
    };
    const std::string password = "Check-Pass-31";
    const std::string sent = SentPassword(password);
    ASSERT_FALSE(sent.empty());
    TempFolder server;
    {
        std::ofstream seed(server.Path() + "seed.json");
        seed << R"({"accounts": [{"nick": "Checker", "password": ")" << password << R"(", "roles": ["validator"]}], "runs": [)";
        bool first = true;
        for (const Submission& s : submissions) {
            Ptr<RaceData> copy = original->Clone();
            // Each record gets the credit of its own row, otherwise all five could be refused for
            // the credit before the intended check is reached.
            copy->SetCredit(s.credit);
            if (s.change)
                s.change(*copy);
            String text;
            ASSERT_TRUE(codec.SerializeRaceData(Ptr<RaceDataBase>(copy.Get()), text));
            seed << (first ? "" : ", ") << R"({"credit": )" << s.credit << R"(, "nick": ")" << s.nick
                 << R"(", "track": 1, "weather": 3, "time": )" << s.time << R"(, "data": ")" << text.GetText() << "\"}";
            first = false;
        }
        // The stream closes at the end of this block, which writes the file out before the server
        // is started on it.
        seed << "]}";
    }
    Ro3Test::PeerProcess gameServer;
    ASSERT_TRUE(gameServer.StartGameServer("", server.Path() + "server.db", server.Path() + "seed.json"))
        << gameServer.GetError();

    // The checking account logged in before: its profile keeps the login.
    Ro3Test::GameProgramRun game(Ro3Test::BuildContentDir());
    WriteCheckerProfile(game, sent);
    // The option validationonce makes the program end once the queue is empty; without it the loop
    // would fetch again and Run would not come back.
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-null", "1", "-developer", "1", "-gameserver", "127.0.0.1:" + std::to_string(gameServer.GetPort()),
                  "-initialmode", "validationmode", "-trackid", "1", "-weatherid", "3", "-validationonce", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_TRUE(run.Logged("ValidationModeBase: no unchecked games left, ending")) << run.log;
    EXPECT_FALSE(run.Logged("wrong nick for validation")) << run.log;
    for (const Submission& s : submissions) {
        const std::string nick = s.nick;
        // Credit 1 is the genuine run, the only one expected to pass.
        if (s.credit == 1) {
            EXPECT_TRUE(run.Logged("validation successful: " + nick + ", 2, comment: game ok")) << run.log;
        } else {
            const std::string refused = "validation failed, REMOVING FROM RANKING: " + nick + ", -1, comment: ";
            // Without a set verdict the text looked for ends at "comment: ", so any reason fits.
            EXPECT_TRUE(run.Logged(refused + (s.verdict != nullptr ? s.verdict : ""))) << nick << "\n" << run.log;
            EXPECT_FALSE(run.Logged("validation successful: " + nick)) << run.log;
        }
    }
    // Stopped before its database is opened, so that the reader does not look at a file still in
    // use.
    gameServer.Stop();

    // The server's database afterwards: the valid run alone, checked (level 2).
    TempFolder reader;
    // Uses Python's own sqlite3 module to print one line for each row left. The output is then
    // read from program.out in the reader's folder.
    const int status = Ro3Test::RunProgramInFolder(
        "/usr/bin/python3",
        {"-c", "import sqlite3, sys\n"
               "db = sqlite3.connect(sys.argv[1])\n"
               "for row in db.execute('SELECT credit, nick, level FROM runs ORDER BY credit'):\n"
               "    print('%d %s %d' % row)\n",
         server.Path() + "server.db"},
        reader.Path(), {});
    EXPECT_EQ(status, 0);
    // Credit, nick and level. The whole text is compared, so a tampered run still in the table
    // would add a line and fail the test.
    EXPECT_EQ(ReadWhole(reader.Path() + "program.out"), "1 Honest 2\n");
}

// A scheduled checking run whose server cannot be reached checked nothing:
// it must not end like one that found the queue empty.
TEST(ValidationProgram, ACheckingRunThatCannotReachItsServerEndsWithAFailure)
{
    // No server is started, but the profile is written as in the test above, so the missing
    // connection is the only difference in the login.
    Ro3Test::GameProgramRun game(Ro3Test::BuildContentDir());
    WriteCheckerProfile(game, SentPassword("Check-Pass-31"));
    // Nothing listens on port 1 of the loopback: every connection is refused.
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-null", "1", "-developer", "1", "-gameserver", "127.0.0.1:1", "-initialmode", "validationmode",
                  "-trackid", "1", "-weatherid", "3", "-validationonce", "1"});
    // The code -1, as the parent process sees it.
    EXPECT_EQ(run.exitCode, 256 + ValidationModeBase::kExitFetchFailed) << run.log << run.output;
    // The reason must be in the log, and neither the line for an empty queue nor the one for a
    // wrong nick may stand in for it.
    EXPECT_TRUE(run.Logged("validation ended, fetching unchecked games failed: ")) << run.log;
    EXPECT_FALSE(run.Logged("no unchecked games left")) << run.log;
    EXPECT_FALSE(run.Logged("wrong nick for validation")) << run.log;
}

} // namespace ValidationModeTestLocal
