// The game's race record: its attributes, its text round trip, Reset, Clone,
// the replay record, and the broadcast blocks of a live opponent.
#include "race/records/RaceData.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/Rtti.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "race/records/RaceRecordText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RaceDataTestLocal {

using namespace Ro3;

// A player record made without appearance settings (logged, and kept out of
// the test's output).
Ptr<RaceData> PlayerRecord(int32_t dataType, int32_t credit, Object* playerInfo = nullptr)
{
    LogCapture quiet;
    // Track 12, weather 2 and an earlier best time of 70000 are fixed here, and the text, clone
    // and replay tests below compare against these numbers.
    return Ptr<RaceData>(new RaceData(dataType, credit, playerInfo, nullptr, 12, 2, 70000));
}

// A full record: every persisted attribute away from its default.
Ptr<RaceData> FullRecord()
{
    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(L"Ann\u00e9");
    player->SetEdition("de");
    player->SetCountry(49);
    Ptr<RaceData> record = PlayerRecord(1, 310, player.Get());
    record->SetDistance(1830);
    record->SetFinalTime(61234);
    // Speed and jump are kept only because the record was made with data type 1; with 0 or a
    // negative type both setters would leave 0.
    record->SetTopSpeed(97);
    record->SetMaxJumpDist(31);
    record->AppendCheckpointTime(20100);
    record->AppendCheckpointTime(41950);
    record->SetFinishState(RaceData::FINISHED);
    KeyEventStream* keys = record->GetKeyEvents();
    keys->AddEvent(0, 1, 1.0f);
    keys->AddEvent(40, 1, 0.0f);
    // This snapshot lies well after the last key event at 40, so the record's last frame is 499
    // and comes from the states.
    keys->AddState(499, std::vector<uint8_t>(84, 0x5a));
    return record;
}

TEST(RaceData, DeclaresItsSeventeenAttributesInIndexOrder)
{
    // Names and order are written out by hand, so adding, removing or moving a declaration fails
    // here until this list and the count below are changed to match.
    const char* const expected[] = {"PlayerInfo", "KeyEvents", "OperatingSystem", "Credit", "PhysicsVersion",
                                    "Distance", "FinalTime", "TopSpeed", "CheckpointTimes", "DataType",
                                    "SkierAppearance", "SkiSettings", "FinishState", "BestFinishTimeBefore",
                                    "TrackId", "WeatherId", "MaxJumpDist"};
    ASSERT_EQ(RaceData::TYPE.GetClassAttributeQuantity(), 17);
    for (int32_t i = 0; i < 17; ++i) {
        const ClassAttributeDeclaration* declaration = RaceData::TYPE.GetClassAttribute(i);
        EXPECT_EQ(std::string(declaration->GetName().GetText()), expected[i]) << i;
        EXPECT_EQ(declaration->GetIndex(), i);
        EXPECT_EQ(declaration->GetFlags(), 2u);
    }
    // The engine part declares none, so nothing is saved twice.
    EXPECT_EQ(RaceDataBase::TYPE.GetClassAttributeQuantity(), 0);
    EXPECT_STREQ(RaceData::TYPE.GetName(), "RaceData");
    EXPECT_TRUE(RaceData::TYPE.IsDerived(RaceDataBase::TYPE));
    Ptr<Object> made(Object::New("RaceData"));
    ASSERT_TRUE(made);
    const RaceData* record = static_cast<const RaceData*>(made.Get());
    // A record made by class name starts with type -1, for which no speed or jump is kept, and
    // with both markers at -1 rather than 0.
    EXPECT_EQ(record->GetDataType(), -1);
    EXPECT_EQ(record->GetFinishState(), RaceData::RACING);
    EXPECT_EQ(record->GetAuxMarkerA(), -1);
    EXPECT_EQ(record->GetAuxMarkerB(), -1);
}

TEST(RaceData, SavedTextReadsBackEqual)
{
    Ptr<RaceData> record = FullRecord();
    String text;
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), 4, text));
    Ptr<RaceDataBase> base = RaceRecordText::Deserialize(text, 4);
    ASSERT_TRUE(base);
    // Deserialize hands back the base type, so the class is checked before the static_cast, which
    // checks nothing itself.
    ASSERT_TRUE(base->IsDerived(RaceData::TYPE));
    const RaceData* loaded = static_cast<const RaceData*>(base.Get());
    EXPECT_EQ(loaded->GetDataType(), 1);
    EXPECT_EQ(loaded->GetCredit(), 310);
    EXPECT_EQ(loaded->GetDistance(), 1830);
    EXPECT_EQ(loaded->GetFinalTime(), 61234);
    EXPECT_EQ(loaded->GetTopSpeed(), 97);
    EXPECT_EQ(loaded->GetMaxJumpDist(), 31);
    EXPECT_EQ(loaded->GetTrackId(), 12);
    EXPECT_EQ(loaded->GetWeatherId(), 2);
    EXPECT_EQ(loaded->GetBestFinishTimeBefore(), 70000);
    EXPECT_EQ(loaded->GetFinishState(), RaceData::FINISHED);
    EXPECT_EQ(loaded->GetOperatingSystem(), RaceDataBase::ENGINE_OPERATING_SYSTEM);
    EXPECT_EQ(loaded->GetPhysicsVersion(), RaceDataBase::ENGINE_PHYSICS_VERSION);
    ASSERT_EQ(loaded->GetCheckpointCount(), 2);
    EXPECT_EQ(loaded->GetCheckpointTime(0), 20100);
    EXPECT_EQ(loaded->GetCheckpointTime(1), 41950);
    ASSERT_NE(loaded->GetPlayerInfo(), nullptr);
    ASSERT_TRUE(loaded->GetPlayerInfo()->IsDerived(PlayerInfo::TYPE));
    const PlayerInfo* player = static_cast<const PlayerInfo*>(loaded->GetPlayerInfo());
    // The accented letter shows that the nick passes through the text without loss beyond ASCII.
    EXPECT_EQ(player->GetNick(), L"Ann\u00e9");
    EXPECT_EQ(player->GetCountry(), 49);
    const KeyEventStream* keys = loaded->FindKeyEvents();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->GetEventCount(), 2);
    EXPECT_EQ(keys->GetEvent(1).frame, 40);
    ASSERT_EQ(keys->GetStateCount(), 1);
    // The last frame takes snapshots into account: the events end at 40, the single state is at
    // 499.
    EXPECT_EQ(loaded->GetLastFrame(), 499);
    // Saving the loaded record gives the same text again.
    String again;
    ASSERT_TRUE(RaceRecordText::Serialize(base.Get(), 4, again));
    EXPECT_EQ(std::string(again.GetText()), std::string(text.GetText()));
}

// Reset here differs from the base record's, which drops the key events and sets the data type to
// -1. This one keeps both, along with the credit, final time, distance, checkpoints and player.
TEST(RaceData, ResetKeepsKeyEventsCreditAndFinalTime)
{
    Ptr<RaceData> record = FullRecord();
    record->SetNextFlagPair(4);
    record->SetMissedFlagPairs(1);
    record->SetAuxCount(2);
    record->SetAvailableFrames(900);
    record->SetAuxMarkerA(5);
    record->SetAuxMarkerB(6);
    // The pointer is taken before the Reset so that the check afterwards proves the very same
    // stream was kept, not an equal or newly made one.
    KeyEventStream* keys = record->FindKeyEvents();
    record->Reset();
    EXPECT_EQ(record->FindKeyEvents(), keys);
    EXPECT_EQ(record->GetCredit(), 310);
    EXPECT_EQ(record->GetFinalTime(), 61234);
    EXPECT_EQ(record->GetDistance(), 1830);
    EXPECT_EQ(record->GetDataType(), 1);
    EXPECT_EQ(record->GetCheckpointCount(), 2);
    EXPECT_NE(record->GetPlayerInfo(), nullptr);
    // FullRecord left the state at FINISHED, so RACING can only come from the Reset. The same
    // holds for the track, weather, best time, speed and jump below.
    EXPECT_EQ(record->GetFinishState(), RaceData::RACING);
    EXPECT_EQ(record->GetTrackId(), 0);
    EXPECT_EQ(record->GetWeatherId(), 0);
    EXPECT_EQ(record->GetBestFinishTimeBefore(), 0);
    EXPECT_EQ(record->GetTopSpeed(), 0);
    EXPECT_EQ(record->GetMaxJumpDist(), 0);
    EXPECT_EQ(record->GetNextFlagPair(), 0);
    EXPECT_EQ(record->GetMissedFlagPairs(), 0);
    EXPECT_EQ(record->GetAuxCount(), 0);
    EXPECT_EQ(record->GetAvailableFrames(), 0);
    EXPECT_EQ(record->GetAuxMarkerA(), -1);
    EXPECT_EQ(record->GetAuxMarkerB(), -1);
    // Both were set before the Reset: PlayerRecord passes no settings, but the constructor then
    // takes the look and ski settings from new default ones.
    EXPECT_EQ(record->GetSkierAppearance(), nullptr);
    EXPECT_EQ(record->GetSkiSettings(), nullptr);
}

TEST(RaceData, SpeedAndJumpAreKeptOnlyForPositiveDataTypes)
{
    struct Case {
        int32_t dataType;
        int32_t topSpeed;
        int32_t jump;
    };
    // The qualifying record keeps the highest speed and the last jump reported.
    const Case cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 90, 20}, {4, 90, 20}};
    for (const Case& c : cases) {
        Ptr<RaceData> record = PlayerRecord(c.dataType, 0);
        // The lower value comes second in both pairs, which tells the two rules apart: speed stays
        // at 90, while the jump follows the later call from 35 to 20.
        record->SetTopSpeed(90);
        record->SetTopSpeed(60);
        record->SetMaxJumpDist(35);
        record->SetMaxJumpDist(20);
        EXPECT_EQ(record->GetTopSpeed(), c.topSpeed) << c.dataType;
        EXPECT_EQ(record->GetMaxJumpDist(), c.jump) << c.dataType;
        // The jump set through SetMaxJumpDist must also show through the getter that the base
        // record offers, so the two names can't drift apart.
        EXPECT_EQ(record->GetLongestJump(), c.jump) << c.dataType;
    }
}

TEST(RaceData, CheckpointTimesByIndexAndCount)
{
    Ptr<RaceData> record = PlayerRecord(1, 0);
    // Writing index 2 of an empty list grows it to three entries and fills the gap with 0.
    record->SetCheckpointTime(2, 300);
    ASSERT_EQ(record->GetCheckpointCount(), 3);
    EXPECT_EQ(record->GetCheckpointTime(0), 0);
    EXPECT_EQ(record->GetCheckpointTime(2), 300);
    // A negative index writes entry 0. Reading is different: a negative index there gives 0
    // whatever the first entry holds.
    record->SetCheckpointTime(-4, 100);
    EXPECT_EQ(record->GetCheckpointTime(0), 100);
    record->SetCheckpointCount(1);
    EXPECT_EQ(record->GetCheckpointCount(), 1);
    // A negative count empties the list instead of being turned into a huge unsigned size.
    record->SetCheckpointCount(-1);
    EXPECT_EQ(record->GetCheckpointCount(), 0);
    EXPECT_EQ(record->GetCheckpointTime(0), 0);
}

TEST(RaceData, CloneKeepsContentAndCountersButNotMarkers)
{
    Ptr<RaceData> record = PlayerRecord(0, 55);
    record->SetFinalTime(4000);
    record->AppendCheckpointTime(1500);
    record->GetKeyEvents()->AddEvent(3, 2, 1.0f);
    record->SetNextFlagPair(7);
    record->SetMissedFlagPairs(2);
    record->SetAuxCount(3);
    record->SetAvailableFrames(640);
    record->SetAuxMarkerA(11);
    record->SetAuxMarkerB(12);
    Ptr<RaceData> copy = record->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), record.Get());
    EXPECT_EQ(copy->GetCredit(), 55);
    EXPECT_EQ(copy->GetFinalTime(), 4000);
    EXPECT_EQ(copy->GetTrackId(), 12);
    EXPECT_EQ(copy->GetCheckpointTime(0), 1500);
    ASSERT_NE(copy->FindKeyEvents(), nullptr);
    // The clone needs a key stream of its own; with a shared one, events added to the copy would
    // also turn up in the original.
    EXPECT_NE(copy->FindKeyEvents(), record->FindKeyEvents());
    EXPECT_EQ(copy->FindKeyEvents()->GetEventCount(), 1);
    // These four counters aren't among the seventeen declared attributes, so Clone has to carry
    // them over separately. A new counter that is to survive cloning needs the same care.
    EXPECT_EQ(copy->GetNextFlagPair(), 7);
    EXPECT_EQ(copy->GetMissedFlagPairs(), 2);
    EXPECT_EQ(copy->GetAuxCount(), 3);
    EXPECT_EQ(copy->GetAvailableFrames(), 640);
    // The source had 11 and 12 here, so -1 shows that the markers are deliberately left behind.
    EXPECT_EQ(copy->GetAuxMarkerA(), -1);
    EXPECT_EQ(copy->GetAuxMarkerB(), -1);

    // A race record's speed and jump come along.
    Ptr<RaceData> race = PlayerRecord(2, 0);
    // This needs a second record of type 2, since the first has type 0 and would ignore both
    // setters.
    race->SetTopSpeed(88);
    race->SetMaxJumpDist(17);
    Ptr<RaceData> raceCopy = race->Clone();
    ASSERT_TRUE(raceCopy);
    EXPECT_EQ(raceCopy->GetTopSpeed(), 88);
    EXPECT_EQ(raceCopy->GetMaxJumpDist(), 17);
}

// The constructor that takes another record copies its identity, place, earlier best time, speed
// and jump. What the run itself produced starts empty: keys, checkpoints, final time, distance and
// finish state.
TEST(RaceData, ReplayRecordTakesWhoAndWhereButNoRun)
{
    Ptr<RaceData> source = FullRecord();
    source->SetAuxMarkerA(3);
    RaceData replay(source.Get());
    EXPECT_EQ(replay.GetDataType(), 1);
    EXPECT_EQ(replay.GetCredit(), 310);
    // The player is the same object as the source's, not a copy, so a change made through one
    // record shows in the other.
    EXPECT_EQ(replay.GetPlayerInfo(), source->GetPlayerInfo());
    EXPECT_EQ(replay.GetTrackId(), 12);
    EXPECT_EQ(replay.GetWeatherId(), 2);
    EXPECT_EQ(replay.GetBestFinishTimeBefore(), 70000);
    EXPECT_EQ(replay.GetTopSpeed(), 97);
    EXPECT_EQ(replay.GetMaxJumpDist(), 31);
    // FindKeyEvents is used because GetKeyEvents would make a stream and so could never show that
    // there is none.
    EXPECT_EQ(replay.FindKeyEvents(), nullptr);
    EXPECT_EQ(replay.GetCheckpointCount(), 0);
    EXPECT_EQ(replay.GetFinalTime(), 0);
    EXPECT_EQ(replay.GetDistance(), 0);
    EXPECT_EQ(replay.GetFinishState(), RaceData::RACING);
    EXPECT_EQ(replay.GetAppearanceSettings(), nullptr);
    EXPECT_EQ(replay.GetAuxMarkerA(), -1);
}

TEST(RaceData, PlayerRecordSharesTheLookAndTheSkiSettingsOfItsTrackAndWeather)
{
    Ptr<AppearanceSettings> settings(new AppearanceSettings());
    settings->SetDressStyle(2);
    LogCapture log;
    Ptr<RaceData> record(new RaceData(1, 20, nullptr, settings.Get(), 3, 1, 500));
    EXPECT_EQ(log.Count("appearance settings"), 0);
    EXPECT_EQ(record->GetAppearanceSettings(), settings.Get());
    // Compared by address: the record shares the look with the settings it was given, so a later
    // change to that look reaches the record too.
    EXPECT_EQ(record->GetSkierAppearance(), settings->GetSkierAppearance().Get());
    ASSERT_NE(record->GetSkiSettings(), nullptr);
    // Asking again for track 3 and weather 1 must return the object the record already holds, so
    // the lookup can't make new settings on each call.
    EXPECT_EQ(record->GetSkiSettings(), settings->GetSkiSettingsById(3, 1).Get());
    EXPECT_EQ(static_cast<SkiSettings*>(record->GetSkiSettings())->GetWeatherId(), 1);
    // Another weather has settings of its own.
    EXPECT_NE(record->GetSkiSettings(), settings->GetSkiSettingsById(3, 2).Get());

    // The look and the ski settings travel with the record's text.
    String text;
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), 4, text));
    Ptr<RaceDataBase> loaded = RaceRecordText::Deserialize(text, 4);
    ASSERT_TRUE(loaded);
    // After loading, the look and ski settings are separate objects, so from here on their
    // contents are compared and not their addresses.
    Object* look = static_cast<RaceData*>(loaded.Get())->GetSkierAppearance();
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(look->IsDerived(SkierAppearance::TYPE));
    EXPECT_EQ(static_cast<SkierAppearance*>(look)->GetDressStyle(), 2);
    Object* ski = static_cast<RaceData*>(loaded.Get())->GetSkiSettings();
    ASSERT_NE(ski, nullptr);
    ASSERT_TRUE(ski->IsDerived(SkiSettings::TYPE));
    EXPECT_EQ(static_cast<SkiSettings*>(ski)->GetWeatherId(), 1);
}

TEST(RaceData, PlayerRecordWithoutAppearanceSettingsLogsAndUsesNewDefaultOnes)
{
    Ptr<Object> wrong(new Object());
    // The null needs its cast, as the braced list must have one element type. The two entries
    // cover settings that are absent and settings of the wrong class, and both must take the same
    // path.
    for (Object* settings : {static_cast<Object*>(nullptr), wrong.Get()}) {
        LogCapture log;
        Ptr<RaceData> record(new RaceData(1, 20, nullptr, settings, 3, 1, 500));
        EXPECT_EQ(log.Count("appearance settings, using new default ones"), 1);
        // The wrong object is never kept as the record's settings: a new
        // default one gives the record its look and ski settings.
        EXPECT_NE(record->GetAppearanceSettings(), wrong.Get());
        ASSERT_NE(record->GetAppearanceSettings(), nullptr);
        ASSERT_TRUE(record->GetAppearanceSettings()->IsDerived(AppearanceSettings::TYPE));
        AppearanceSettings* fallback = static_cast<AppearanceSettings*>(record->GetAppearanceSettings());
        // The look and ski settings must belong to the fallback that the record holds, not to some
        // other default object.
        EXPECT_EQ(record->GetSkierAppearance(), fallback->GetSkierAppearance().Get());
        EXPECT_EQ(record->GetSkiSettings(), fallback->GetSkiSettingsById(3, 1).Get());
        // Falling back changes only the settings; the remaining constructor arguments still arrive
        // as given.
        EXPECT_EQ(record->GetTrackId(), 3);
        EXPECT_EQ(record->GetWeatherId(), 1);
        EXPECT_EQ(record->GetBestFinishTimeBefore(), 500);
        EXPECT_EQ(record->GetCredit(), 20);
        EXPECT_EQ(record->GetFinishState(), RaceData::RACING);
    }
}

TEST(RaceData, BroadcastBlocksGrowALiveOpponent)
{
    // Ten events at frames 0 to 450 and one snapshot at 499 are cut into two blocks of 250 frames,
    // so the second block carries the last five events and the snapshot.
    Ptr<RaceData> source = PlayerRecord(2, 0);
    for (int32_t frame = 0; frame < 500; frame += 50)
        source->GetKeyEvents()->AddEvent(frame, frame % 5, 1.0f);
    source->GetKeyEvents()->AddState(499, std::vector<uint8_t>(84, 1));

    struct Case {
        const char* finalData;
        int32_t finishState;
    };
    // Only the exact texts "1" and "0" set those finish states. Anything else gives 2, including
    // "10", which a check of the first character alone would take for 1.
    const Case cases[] = {{"1", 1}, {"0", 0}, {"", 2}, {"10", 2}};
    for (const Case& c : cases) {
        Ptr<RaceData> live(new RaceData());
        live->SetDataType(RaceData::LIVE_OPPONENT);
        for (int32_t first = 0; first < 500; first += 250) {
            RaceData::BroadcastBlock block;
            block.userId = 77;
            block.firstFrame = first;
            block.frameCount = 250;
            // The end of the range is exclusive: the blocks cover 0 to 249 and 250 to 499, so no
            // event is sent twice.
            ASSERT_TRUE(RaceRecordText::SerializeKeyEventRange(source.Get(), first, first + 250, block.data));
            LogCapture log;
            EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
            EXPECT_EQ(live->GetAvailableFrames(), first + 250);
            EXPECT_TRUE(log.Contains("RaceData::AppendKeyEvents() user 77 (" + std::to_string(first) +
                                     " + 250) availableFrames " + std::to_string(first + 250)));
        }
        ASSERT_NE(live->FindKeyEvents(), nullptr);
        EXPECT_EQ(live->FindKeyEvents()->GetEventCount(), 10);
        EXPECT_EQ(live->FindKeyEvents()->GetStateCount(), 1);
        EXPECT_EQ(live->GetLastFrame(), 499);

        // No frameCount is set, and that marks the block as the final one. Its data is then read
        // as the finish state and not as keys.
        RaceData::BroadcastBlock last;
        last.userId = 77;
        last.firstFrame = 500;
        last.data = c.finalData;
        LogCapture log;
        EXPECT_TRUE(live->AppendKeyEvents(last, 0.01));
        // 500 available frames at 10 ms each make 5000. The final block adds no frames of its own,
        // so the available count stays at 500.
        EXPECT_EQ(live->GetFinalTime(), 5000) << c.finalData;
        EXPECT_EQ(live->GetFinishState(), c.finishState) << c.finalData;
        EXPECT_EQ(live->GetAvailableFrames(), 500);
        EXPECT_TRUE(log.Contains("RaceData::AppendKeyEvents() user 77 finalTime 5000 finishState " +
                                 std::to_string(c.finishState)));
    }
}

TEST(RaceData, BlocksThatAreNoStreamStillAdvanceAndNothingOverflows)
{
    Ptr<RaceData> live(new RaceData());
    RaceData::BroadcastBlock block;
    block.firstFrame = 100;
    block.frameCount = 20;
    block.data = "not a stream";
    {
        LogCapture quiet;
        // Unreadable data doesn't fail the call: the block counts as 20 frames without keys, so
        // 100 + 20 = 120 frames become available and no key stream is made.
        EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
    }
    EXPECT_EQ(live->GetAvailableFrames(), 120);
    EXPECT_EQ(live->FindKeyEvents(), nullptr);

    // Frame numbers from a hostile peer saturate instead of wrapping.
    block.firstFrame = INT32_MAX;
    block.frameCount = INT32_MAX;
    block.data = String();
    LogCapture quiet;
    live->AppendKeyEvents(block, 0.01);
    // The sum of the two values is about twice what int32_t holds. Signed overflow is undefined
    // behaviour in C++, so the sum has to be limited before it is stored.
    EXPECT_EQ(live->GetAvailableFrames(), INT32_MAX);
    RaceData::BroadcastBlock last;
    // The final time is frames times step, here far beyond int32_t as well, and it has to stop at
    // the same ceiling.
    live->AppendKeyEvents(last, 1e9);
    EXPECT_EQ(live->GetFinalTime(), INT32_MAX);
    // The step's milliseconds are rounded to a float before the ceiling:
    // 17.0000000001 ms is 17 ms as a float, so each frame counts 17, not 18.
    live->SetAvailableFrames(3);
    // Three frames of 17 ms give 51. Rounding up the step without going through float first would
    // make it 18 ms and the result 54.
    live->AppendKeyEvents(last, 0.0170000000001);
    EXPECT_EQ(live->GetFinalTime(), 51);
}

TEST(RaceData, TheFinalBlockCountsEveryFrameAsTheStepsWholeMillisecondsRoundedUp)
{
    struct Case {
        double stepSeconds;
        int32_t frames;
        int32_t finalTime;
    };
    const Case cases[] = {
        {0.01, 500, 5000},   // a whole 10 ms
        {0.0125, 4, 52},     // 12.5 ms counts 13
        {0.0101, 10, 110},   // 10.1 ms counts 11
        {0.0199, 3, 60},     // 19.9 ms counts 20
        {0.002, 1000, 2000}, // a whole 2 ms
    };
    for (const Case& c : cases) {
        Ptr<RaceData> live(new RaceData());
        live->SetDataType(RaceData::LIVE_OPPONENT);
        live->SetAvailableFrames(c.frames);
        RaceData::BroadcastBlock last;
        last.userId = 5;
        LogCapture log;
        EXPECT_TRUE(live->AppendKeyEvents(last, c.stepSeconds));
        // The step is rounded up before it is multiplied: four frames of 12.5 ms count 4 * 13 =
        // 52, where rounding the total would give 50.
        EXPECT_EQ(live->GetFinalTime(), c.finalTime) << c.stepSeconds;
        EXPECT_TRUE(log.Contains("RaceData::AppendKeyEvents() user 5 finalTime " + std::to_string(c.finalTime)))
            << c.stepSeconds;
    }
}

// A block from another player carries only its own frames' keys into the
// live opponent's record; a block that claims frames before the run's start
// changes nothing.
TEST(RaceData, BlocksTakeOnlyTheKeysOfTheirOwnFrames)
{
    Ptr<RaceData> source(new RaceData());
    for (const int32_t frame : {5, 15, 25, 35})
        source->GetKeyEvents()->AddEvent(frame, 1, 1.0f);
    RaceData::BroadcastBlock block;
    block.userId = 9;
    // The data holds all four keys, 5 to 35. The block is then labelled as frames 10 to 30, so its
    // label and its content disagree on purpose.
    ASSERT_TRUE(RaceRecordText::SerializeKeyEventRange(source.Get(), 0, 40, block.data));

    Ptr<RaceData> live(new RaceData());
    live->SetDataType(RaceData::LIVE_OPPONENT);
    block.firstFrame = 10;
    block.frameCount = 20;
    {
        LogCapture log;
        EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
        EXPECT_TRUE(log.Contains("RaceData::AppendKeyEvents() user 9: keys outside frames 10 to 30 dropped"));
    }
    ASSERT_NE(live->FindKeyEvents(), nullptr);
    // Of 5, 15, 25 and 35 only 15 and 25 lie in the range from 10 up to 30. The missing frames 0
    // to 9 don't stop the block from being taken.
    ASSERT_EQ(live->FindKeyEvents()->GetEventCount(), 2);
    EXPECT_EQ(live->FindKeyEvents()->GetEvent(0).frame, 15);
    EXPECT_EQ(live->GetLastFrame(), 25);
    EXPECT_EQ(live->GetAvailableFrames(), 30);

    // One range starts at -1, one has a negative count, and the last starts far below zero with a
    // count that brings its end only to -1. A count of 0 isn't listed, as it marks the final
    // block.
    const struct {
        int32_t first;
        int32_t count;
    } refused[] = {{-1, 20}, {30, -5}, {INT32_MIN, INT32_MAX}};
    for (const auto& r : refused) {
        block.firstFrame = r.first;
        block.frameCount = r.count;
        LogCapture log;
        EXPECT_FALSE(live->AppendKeyEvents(block, 0.01)) << r.first << " " << r.count;
        EXPECT_TRUE(log.Contains("refused"));
        // A refused block must leave the record as it was, so the frames and keys of the accepted
        // block are checked after each attempt.
        EXPECT_EQ(live->GetAvailableFrames(), 30);
        EXPECT_EQ(live->FindKeyEvents()->GetEventCount(), 2);
    }
}

TEST(RaceData, ARepeatedOrOverlappingBlockAddsOnlyItsNewFramesAndNeverTakesFramesBack)
{
    Ptr<RaceData> source(new RaceData());
    for (const int32_t frame : {5, 15, 25, 35, 45})
        source->GetKeyEvents()->AddEvent(frame, 1, 1.0f);
    RaceData::BroadcastBlock block;
    block.userId = 9;
    // All five keys stay in the data for every call below; only firstFrame and frameCount change,
    // so the range alone decides what is added.
    ASSERT_TRUE(RaceRecordText::SerializeKeyEventRange(source.Get(), 0, 50, block.data));
    Ptr<RaceData> live(new RaceData());
    live->SetDataType(RaceData::LIVE_OPPONENT);
    LogCapture quiet;
    block.firstFrame = 0;
    block.frameCount = 40;
    ASSERT_TRUE(live->AppendKeyEvents(block, 0.01));
    ASSERT_EQ(live->FindKeyEvents()->GetEventCount(), 4);
    // The same block again: nothing new.
    EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
    // Frames below the 40 already available count as received. Without that rule the repeat would
    // double the keys to 8.
    EXPECT_EQ(live->FindKeyEvents()->GetEventCount(), 4);
    EXPECT_EQ(live->GetAvailableFrames(), 40);
    // A block that ends earlier keeps the frames (and the keys up to 35) there are.
    block.firstFrame = 10;
    block.frameCount = 15;
    EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
    EXPECT_EQ(live->GetAvailableFrames(), 40);
    EXPECT_EQ(live->FindKeyEvents()->GetEventCount(), 4);
    // An overlapping block adds the keys of its frames beyond those.
    block.firstFrame = 30;
    block.frameCount = 20;
    EXPECT_TRUE(live->AppendKeyEvents(block, 0.01));
    EXPECT_EQ(live->GetAvailableFrames(), 50);
    // The key at 35 falls inside the block's 30 to 50 but below the 40 frames already there, so it
    // is left out and only the one at 45 is new.
    ASSERT_EQ(live->FindKeyEvents()->GetEventCount(), 5);
    EXPECT_EQ(live->FindKeyEvents()->GetEvent(4).frame, 45);
}

TEST(RaceData, CopyResultFromTakesTimeStateAndDistance)
{
    Ptr<RaceData> source = FullRecord();
    Ptr<RaceData> target = PlayerRecord(1, 0);
    // A null source changes nothing, so a caller may pass on a record that it doesn't have.
    target->CopyResultFrom(nullptr);
    EXPECT_EQ(target->GetFinalTime(), 0);
    target->CopyResultFrom(source.Get());
    EXPECT_EQ(target->GetFinalTime(), 61234);
    EXPECT_EQ(target->GetFinishState(), RaceData::FINISHED);
    EXPECT_EQ(target->GetDistance(), 1830);
    // The source has two checkpoint times, but they aren't part of the result that is copied; a
    // caller who needs them must take them over separately.
    EXPECT_EQ(target->GetCheckpointCount(), 0);
}

} // namespace RaceDataTestLocal
