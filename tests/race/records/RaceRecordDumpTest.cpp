// Race-record texts as lines and back: the round trip is exact, the lines say
// what the record holds, and lines that describe anything else are refused.
#include "race/records/RaceRecordDump.h"

#include "core/objects/AttributeValues.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace RaceRecordDumpTestLocal {

using namespace Ro3;

// A failed Serialize is recorded by EXPECT_TRUE but does not stop the test, so callers then go on
// with whatever text holds.
String TextOf(RaceDataBase* record, int32_t version = 4)
{
    String text;
    EXPECT_TRUE(RaceRecordText::Serialize(record, version, text));
    return text;
}

// A player's record with its look and the ski settings of track 4 in weather 3.
Ptr<RaceData> Player(const wchar_t* nick)
{
    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(nick);
    player->SetEdition("gold");
    player->SetCountry(7);
    Ptr<AppearanceSettings> settings(new AppearanceSettings());
    settings->SetDressStyle(1);
    settings->SetDressHue(0.5f);
    // The arguments reappear in the expected lines further down: 2 as DataType, 99 as Credit, 4 as
    // TrackId, 3 as WeatherId and 65000 as BestFinishTimeBefore.
    return Ptr<RaceData>(new RaceData(2, 99, player.Get(), settings.Get(), 4, 3, 65000));
}

// Three records for the round trip: one filled with awkward values, a default-constructed one, and
// a plain RaceDataBase, whose type differs from the other two.
std::vector<Ptr<RaceDataBase>> Records()
{
    std::vector<Ptr<RaceDataBase>> records;
    // Strings stand in quotes in the lines, so the quotes and the backslash in this nick come back
    // right only if Dump escapes them and Encode undoes it. The line break in the name below would
    // otherwise split its line in two.
    Ptr<RaceData> full = Player(L"Ann \"the fast\" \\ \u00e9\u4e2d");
    full->SetName("ghost\n1");
    full->SetFinalTime(61234);
    full->SetTopSpeed(97);
    full->SetMaxJumpDist(31);
    full->AppendCheckpointTime(20100);
    full->AppendCheckpointTime(-5);
    full->SetFinishState(RaceData::FINISHED);
    KeyEventStream* keys = full->GetKeyEvents();
    keys->SetName("keys");
    keys->AddEvent(0, 1, 1.0f);
    keys->AddEvent(40, 1, 0.0f);
    // Values that a careless float format would spoil: -0.0f compares equal to 0.0f but has its
    // sign bit set, NaN is unequal even to itself, and 0.1f has no exact binary form, so its
    // digits must lead back to the same float. Frame 12 after 40 also checks that the order is
    // kept, and key 300 does not fit in a byte.
    keys->AddEvent(12, 300, -0.0f);
    keys->AddEvent(13, 2, std::numeric_limits<float>::quiet_NaN());
    keys->AddEvent(14, 2, 0.1f);
    keys->AddState(499, std::vector<uint8_t>(84, 0x5a));
    // An empty snapshot: a byte count of 0 with no hex digits to read.
    keys->AddState(999, std::vector<uint8_t>());
    records.push_back(full);

    Ptr<RaceData> empty(new RaceData());
    records.push_back(empty);

    Ptr<RaceDataBase> base(new RaceDataBase(nullptr, nullptr, 1, 1));
    records.push_back(base);
    return records;
}

TEST(RaceRecordDump, EncodingADumpGivesTheSameText)
{
    for (const Ptr<RaceDataBase>& record : Records()) {
        // The version is part of the header line, so a second value shows that Encode takes it
        // from there instead of assuming 4.
        for (int32_t version : {4, 3}) {
            const String text = TextOf(record.Get(), version);
            std::string lines;
            std::string error;
            ASSERT_TRUE(RaceRecordDump::Dump(text, lines, error)) << error;
            String again;
            ASSERT_TRUE(RaceRecordDump::Encode(lines, again, error)) << error << "\n" << lines;
            // Texts are compared, not loaded records, because a comparison of floats would report
            // NaN as different from itself.
            EXPECT_EQ(std::string(again.GetText()), std::string(text.GetText())) << lines;
            std::string linesAgain;
            ASSERT_TRUE(RaceRecordDump::Dump(again, linesAgain, error));
            EXPECT_EQ(linesAgain, lines);
        }
    }
}

// Events keep the order they were added in: frame 40 stands before frame 10 in the expected lines.
// The whole dump is compared, so adding, renaming or reordering an attribute of these types means
// changing the expected text too.
TEST(RaceRecordDump, LinesShowAttributesKeyEventsByFrameAndSnapshots)
{
    Ptr<RaceData> record = Player(L"Bo");
    record->AppendCheckpointTime(1500);
    record->GetKeyEvents()->AddEvent(40, 1, 1.0f);
    record->GetKeyEvents()->AddEvent(10, 2, 0.5f);
    // Becomes "state 499 2 01ab": the frame, the byte count, then two lower-case hex digits for
    // each byte, with the leading zero kept.
    record->GetKeyEvents()->AddState(499, {1, 0xab});
    std::string lines;
    std::string error;
    ASSERT_TRUE(RaceRecordDump::Dump(TextOf(record.Get()), lines, error)) << error;
    const std::string expected = "race-record 4\n"
                                 "object RaceData \"\"\n"
                                 "  PlayerInfo object Ro3::Menu.PlayerInfo \"\"\n"
                                 "    Nick wstring \"Bo\"\n"
                                 "    Edition string \"gold\"\n"
                                 "    Country int 7\n"
                                 "  end\n"
                                 "  KeyEvents keys \"\"\n"
                                 "    event 40 1 1\n"
                                 "    event 10 2 0.5\n"
                                 "    state 499 2 01ab\n"
                                 "  end\n"
                                 "  OperatingSystem int 0\n"
                                 "  Credit int 99\n"
                                 "  PhysicsVersion int -1\n"
                                 "  Distance int 0\n"
                                 "  FinalTime int 0\n"
                                 "  TopSpeed int 0\n"
                                 "  CheckpointTimes ints 1500\n"
                                 "  DataType int 2\n"
                                 "  SkierAppearance object SkierAppearance \"\"\n"
                                 "    DressStyle int 1\n"
                                 "    SkiStyle int 0\n"
                                 "    DressHue float 0.5\n"
                                 "    GlovesHue float 0\n"
                                 "    Gender int 0\n"
                                 "    HelmetStyle int 0\n"
                                 "    AchievementType int -1\n"
                                 "    AchievementId int -1\n"
                                 "    AchievementWeather int -1\n"
                                 "    AchievementLevel int -1\n"
                                 "  end\n"
                                 "  SkiSettings object SkiSettings \"\"\n"
                                 "    Carve int 74\n"
                                 "    Grip int 26\n"
                                 "    Speed int 0\n"
                                 "    TrackName string \"\"\n"
                                 "    WeatherId int 3\n"
                                 "    IsLocked bool 0\n"
                                 "  end\n"
                                 "  FinishState int 3\n"
                                 "  BestFinishTimeBefore int 65000\n"
                                 "  TrackId int 4\n"
                                 "  WeatherId int 3\n"
                                 "  MaxJumpDist int 0\n"
                                 "end\n";
    EXPECT_EQ(lines, expected);
}

// Changes the first match and leaves later ones alone. A pattern that is not found fails the test
// by name; without that check the text would come back undamaged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(RaceRecordDump, LinesOfAnythingButARecordAreRefused)
{
    // The event and the snapshot give the cases below an event line and a state line to damage. No
    // checkpoint is added, so the CheckpointTimes line has no values of its own.
    Ptr<RaceData> record = Player(L"Cy");
    record->GetKeyEvents()->AddEvent(3, 1, 1.0f);
    record->GetKeyEvents()->AddState(499, {1, 2});
    std::string lines;
    std::string error;
    ASSERT_TRUE(RaceRecordDump::Dump(TextOf(record.Get()), lines, error));
    struct Case {
        const char* what;
        std::string lines;
    };
    // Apart from the empty one, each case damages one spot of a good dump. 4294967296 is 2^32, one
    // more than 32 bits can hold. "state 499 3 0102" announces three bytes but its four digits
    // give two, and "010" leaves half a byte. Cutting four characters removes the closing "end"
    // with its line break.
    const Case cases[] = {
        {"empty", ""},
        {"no header", Replace(lines, "race-record 4\n", "")},
        {"bad version", Replace(lines, "race-record 4", "race-record four")},
        {"foreign type", Replace(lines, "object RaceData", "object Ro3.Object")},
        {"unknown type", Replace(lines, "object RaceData", "object NoSuchType")},
        {"stream first", Replace(lines, "object RaceData", "object Ro3.KeyEventStream")},
        {"unknown attribute", Replace(lines, "  Credit int", "  Money int")},
        {"kind mismatch", Replace(lines, "  Credit int 99", "  Credit string \"99\"")},
        {"int overflow", Replace(lines, "  Credit int 99", "  Credit int 4294967296")},
        {"not a number", Replace(lines, "  Credit int 99", "  Credit int 9x")},
        {"two values", Replace(lines, "  Credit int 99", "  Credit int 9 9")},
        {"unclosed quote", Replace(lines, "Nick wstring \"Cy\"", "Nick wstring \"Cy")},
        {"bad escape", Replace(lines, "Nick wstring \"Cy\"", "Nick wstring \"C\\qy\"")},
        {"short state", Replace(lines, "state 499 2 0102", "state 499 3 0102")},
        {"odd hex", Replace(lines, "state 499 2 0102", "state 499 2 010")},
        {"bad event", Replace(lines, "event 3 1 1", "event 3 1")},
        {"bad event value", Replace(lines, "event 3 1 1", "event 3 1 one")},
        {"no end", lines.substr(0, lines.size() - 4)},
        {"text after end", lines + "Credit int 1\n"},
        {"foreign nested type", Replace(lines, "object Ro3::Menu.PlayerInfo", "object Ro3.Object")},
        {"bad array", Replace(lines, "CheckpointTimes ints", "CheckpointTimes ints x")},
        {"floats into ints", Replace(lines, "CheckpointTimes ints", "CheckpointTimes floats 1.5")},
    };
    for (const Case& c : cases) {
        LogCapture quiet;
        // A refused Encode must leave the caller's text as it was; this marker would show a write.
        String text("unchanged");
        std::string reason;
        EXPECT_FALSE(RaceRecordDump::Encode(c.lines, text, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_STREQ(text.GetText(), "unchanged") << c.what;
    }
    // The other direction: Dump must refuse these texts as well and say why.
    for (const char* text : {"", "AAAA", "!!!!", "UkFDRQ=="}) {
        std::string out;
        std::string reason;
        EXPECT_FALSE(RaceRecordDump::Dump(String(text), out, reason)) << text;
        EXPECT_FALSE(reason.empty());
    }
}

TEST(RaceRecordDump, AnObjectReferencedTwiceIsRefused)
{
    // Lines would give it back as two objects, so the text would differ.
    Ptr<RaceData> record = Player(L"Di");
    Ptr<Attribute> look = record->GetAttribute("SkierAppearance");
    ASSERT_TRUE(look);
    // PlayerInfo and SkierAppearance now hold the same object. The cast relies on this being an
    // object attribute, as the dump shows it. TextOf expects Serialize to accept such a record, so
    // the refusal is left to Dump.
    static_cast<AttributeObject*>(look.Get())->SetObject(record->GetPlayerInfo());
    std::string lines;
    std::string error;
    EXPECT_FALSE(RaceRecordDump::Dump(TextOf(record.Get()), lines, error));
    EXPECT_NE(error.find("referenced twice"), std::string::npos) << error;
}

// Binary mode keeps line endings as they are on disk, which matters for an exact comparison. A
// file that cannot be opened gives an empty string, so callers have to notice that themselves.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture pair the racerec program test uses: the dump of the text is the
// committed dump.
TEST(RaceRecordDump, TheCommittedFixtureDumpsToItsCommittedLines)
{
    const std::string folder = std::string(RO3_SOURCE_DIR) + "/tests/race/records/data/";
    std::string text = ReadFile(folder + "ghost.txt");
    ASSERT_FALSE(text.empty());
    // A line break at the end of the file is not part of the record text, so it is cut off. The
    // .dump file is compared untouched, since a dump itself ends with a line break after "end".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string lines;
    std::string error;
    ASSERT_TRUE(RaceRecordDump::Dump(String(static_cast<int32_t>(text.size()), text.data()), lines, error)) << error;
    EXPECT_EQ(lines, ReadFile(folder + "ghost.dump"));
}

} // namespace RaceRecordDumpTestLocal
