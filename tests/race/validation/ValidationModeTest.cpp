// The game's validation of a run on the demo track: a driven qualifying run
// is submitted as its record text, replayed by the validate state in the
// game's race mode and judged; tampered copies of it are refused with the
// check that catches them.
#include "race/validation/ValidationMode.h"

#include "demos/DemoContentHost.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ValidationModeTestLocal {

using namespace Ro3;

struct Verdict {
    std::wstring nick;
    int32_t credit;
    int32_t code;
    std::wstring comment;
};

// The game's validation mode, its verdicts noted instead of sent.
class NotingValidationMode : public ValidationMode {
public:
    using ValidationMode::ValidationMode;
    void OnActivation(StateMachineState* initialState) override { Mode::OnActivation(initialState); }
    void ReportResult(const std::wstring& nick, int32_t credit, int32_t code, const std::wstring& comment) override
    {
        verdicts.push_back({nick, credit, code, comment});
    }
    void NextJob() override { ++nextJobs; }
    std::vector<Verdict> verdicts;
    int nextJobs = 0;
};

// A race mode whose events also reach the validation mode, as the
// application hands them to every open mode.
class ForwardingRaceMode : public RaceMode {
public:
    bool HandleEvent(Event* event) override
    {
        if (event != nullptr && event->IsDerived(RaceStoppedEvent::TYPE))
            ++stops;
        if (validation != nullptr && validation->HandleEvent(event))
            return true;
        return RaceMode::HandleEvent(event);
    }
    Mode* validation = nullptr;
    int stops = 0;
};

class DemoCourse {
public:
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

    DemoContentHost content;
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    bool loaded = false;
};

// One run driven down the demo track; its record is what every test submits.
class ValidationReplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        course = new DemoCourse();
        if (!course->loaded)
            return;
        ForwardingRaceMode mode;
        course->SetUp(mode);
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 77, 0));
        if (player == nullptr)
            return;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        bool pressed[5] = {false, false, false, false, false};
        for (int frame = 0; frame < 4500 && mode.stops == 0; ++frame) {
            if (player->GetRaceData()->GetFinishState() == RaceData::RACING) {
                bool wanted[5];
                Ro3Test::SkiRun::Drive(*player->GetSkier(), wanted);
                for (int32_t key = 0; key < 5; ++key) {
                    if (wanted[key] != pressed[key]) {
                        player->ApplyKeyInput(key, wanted[key]);
                        pressed[key] = wanted[key];
                    }
                }
            }
            mode.Update(0.02);
        }
        held = new Ptr<RaceData>(player->GetRaceData()->Clone());
        run = held->Get();
    }
    static void TearDownTestSuite()
    {
        delete held;
        held = nullptr;
        run = nullptr;
        delete course;
        course = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(course->loaded);
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->GetFinishState(), RaceData::FINISHED);
        ASSERT_EQ(run->GetDataType(), 1);
    }

    // The record after the change, as the text a server would hold.
    static String Submitted(const std::function<void(RaceData&)>& change = nullptr)
    {
        Ptr<RaceData> copy = run->Clone();
        if (change)
            change(*copy);
        RaceMode writer;
        String text;
        EXPECT_TRUE(writer.SerializeRaceData(Ptr<RaceDataBase>(copy.Get()), text));
        return text;
    }

    // Validates one job; the race runs at 10 steps a frame until a verdict.
    std::vector<Verdict> Validate(const String& text, int32_t finalTime, int32_t credit = 77,
                                  int32_t trackId = 1, int32_t weatherId = 1, int* stopsBeforeVerdict = nullptr)
    {
        ForwardingRaceMode race;
        course->SetUp(race);
        race.SetTrackId(trackId);
        race.SetWeatherId(weatherId);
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
        if (stopsBeforeVerdict != nullptr)
            *stopsBeforeVerdict = mode.verdicts.empty() ? 0 : -1;
        for (int frame = 0; frame < 2000 && mode.verdicts.empty() && race.GetAvatarQuantity() > 0; ++frame)
            race.Update(0.1);
        mode.OnDeactivation();
        return mode.verdicts;
    }

    static DemoCourse* course;
    static RaceData* run;
    static Ptr<RaceData>* held;
};

DemoCourse* ValidationReplay::course = nullptr;
RaceData* ValidationReplay::run = nullptr;
Ptr<RaceData>* ValidationReplay::held = nullptr;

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

TEST_F(ValidationReplay, RecordChecksRefuseBeforeAnyReplay)
{
    struct Case {
        const char* name;
        std::function<void(RaceData&)> change;
        int32_t finalTimeShift;
        int32_t credit;
        int32_t trackId;
        int32_t weatherId;
        const wchar_t* comment;
    };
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
    const int32_t claimed = run->GetFinalTime() - 1;
    const std::vector<Verdict> verdicts =
        Validate(Submitted([claimed](RaceData& r) { r.SetFinalTime(claimed); }), claimed);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].code, -1);
    EXPECT_EQ(verdicts[0].comment, L"finaltime not equal");
}

TEST_F(ValidationReplay, AChangedKeyEventOrSnapshotIsRefused)
{
    const auto rebuilt = [](RaceData& r, int changedEvent, int changedState) {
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
    };
    ASSERT_GT(run->GetKeyEvents()->GetEventCount(), 4);
    ASSERT_GT(run->GetKeyEvents()->GetStateCount(), 2);
    const int middleEvent = run->GetKeyEvents()->GetEventCount() / 2;
    const int middleState = run->GetKeyEvents()->GetStateCount() / 2;

    const std::vector<Verdict> key =
        Validate(Submitted([&](RaceData& r) { rebuilt(r, middleEvent, -1); }), run->GetFinalTime());
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].code, -1);
    EXPECT_NE(key[0].comment, L"game ok");

    const std::vector<Verdict> snapshot =
        Validate(Submitted([&](RaceData& r) { rebuilt(r, -1, middleState); }), run->GetFinalTime());
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].code, -1);
    EXPECT_EQ(snapshot[0].comment, L"physics asynchronous");
}

} // namespace ValidationModeTestLocal
