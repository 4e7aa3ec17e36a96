/*
 * Checks how PlayerStatistics collects race results into text records, merges them and writes them
 * out as Base64. Track, tournament, weather and mode together decide whether a result joins an
 * existing record. On a merge the counters are added up, while topspeed and maxjumpdist keep the
 * larger value. Records are separated by commas and fields by semicolons.
 */
#include "ads/PlayerStatistics.h"

#include "core/codecs/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace PlayerStatisticsTestLocal {

using Ro3::PlayerStatistics;
using Ro3::String;

std::string Decoded(const String& text)
{
    const Ro3::Array<uint8_t> bytes = Ro3::Base64Decode(text);
    return std::string(reinterpret_cast<const char*>(bytes.GetElements()), static_cast<size_t>(bytes.GetQuantity()));
}

String Encoded(const std::string& text)
{
    return Ro3::Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

TEST(PlayerStatistics, SameRaceSettingsMergeSumsAndMaxima)
{
    PlayerStatistics statistics;
    statistics.AddRaceResult(3, 1, 0, 2, 6000, 900, 1, 1, 2, 80, 30, 1);
    statistics.AddRaceResult(3, 1, 0, 2, 5000, 800, 1, 0, 1, 70, 45, 4);
    statistics.AddRaceResult(3, 1, 1, 2, 4000, 700, 1, 1, 1, 60, 10, 0);
    ASSERT_EQ(statistics.GetRecordCount(), 2) << "another weather is another record";
    // The first two races merge: time is 6000 + 5000 = 11000 and crashes 1 + 4 = 5, but the jump
    // distance is the larger of 30 and 45.
    EXPECT_EQ(Decoded(statistics.ToString(true, true)),
              "track=3;tournament=1;weather=0;mode=2;time=11000;meters=1700;starts=2;finishes=1;laps=3;"
              "topspeed=80;maxjumpdist=45;crashes=5,"
              "track=3;tournament=1;weather=1;mode=2;time=4000;meters=700;starts=1;finishes=1;laps=1;"
              "topspeed=60;maxjumpdist=10;crashes=0");
}

TEST(PlayerStatistics, NetworkTextIsTheValuesByPositionInBase64)
{
    PlayerStatistics statistics;
    statistics.AddRaceResult(3, 1, 0, 2, 6000, 900, 1, 1, 2, 80, 30, 1);
    const String text = statistics.ToString(true, false);
    // Without names a value is known by its place alone, so the order of the fields is part of the
    // format.
    EXPECT_EQ(Decoded(text), "3;1;0;2;6000;900;1;1;2;80;30;1");
    EXPECT_TRUE(PlayerStatistics().ToString(true, false).IsEmpty());
}

TEST(PlayerStatistics, StoredValueTextsMustMatchExactly)
{
    struct Case {
        const char* stored;
        bool merges;
    };
    // The four key fields are compared as text. "07" is the same number as "7" but does not match,
    // and neither does a mode that is missing or empty.
    const Case cases[] = {
        {"track=7;tournament=0;weather=0;mode=1;starts=1", true},
        {"track=07;tournament=0;weather=0;mode=1;starts=1", false},
        {"track=7;tournament=0;weather=0;starts=1", false},
        {"track=7;tournament=0;weather=0;mode=;starts=1", false},
    };
    for (const Case& c : cases) {
        PlayerStatistics statistics(Encoded(c.stored));
        statistics.AddRaceResult(7, 0, 0, 1, 10, 10, 1, 1, 1, 1, 1, 0);
        EXPECT_EQ(statistics.GetRecordCount(), c.merges ? 1 : 2) << c.stored;
        if (c.merges) {
            EXPECT_STREQ(statistics.GetRecord(0).GetString(String("starts")).GetText(), "2");
        }
    }
}

TEST(PlayerStatistics, LoadingKeepsTwinRecordsAndALaterRaceMergesIntoTheFirst)
{
    const std::string twin = "track=1;tournament=0;weather=0;mode=0;starts=1;topspeed=5";
    // Loading takes the records as they are and does not merge equal ones.
    PlayerStatistics statistics(Encoded(twin + "," + twin));
    ASSERT_EQ(statistics.GetRecordCount(), 2);
    statistics.AddRaceResult(1, 0, 0, 0, 0, 0, 1, 0, 0, 9, 0, 0);
    ASSERT_EQ(statistics.GetRecordCount(), 2);
    EXPECT_STREQ(statistics.GetRecord(0).GetString(String("starts")).GetText(), "2");
    EXPECT_STREQ(statistics.GetRecord(0).GetString(String("topspeed")).GetText(), "9");
    EXPECT_STREQ(statistics.GetRecord(1).GetString(String("starts")).GetText(), "1");
}

TEST(PlayerStatistics, AppendMergesAndNonNumbersChangeNothing)
{
    // The text "x" is no number, so crashes stays at 2; 3 is below 4, so maxjumpdist stays too.
    // Track 2 has no counterpart and is added as a new record.
    PlayerStatistics mine(Encoded("track=1;tournament=0;weather=0;mode=0;crashes=2;maxjumpdist=4"));
    PlayerStatistics other(Encoded("track=1;tournament=0;weather=0;mode=0;crashes=x;maxjumpdist=3;laps=2,"
                                   "track=2;tournament=0;weather=0;mode=0;crashes=1"));
    mine.Append(other);
    ASSERT_EQ(mine.GetRecordCount(), 2);
    EXPECT_STREQ(mine.GetRecord(0).GetString(String("crashes")).GetText(), "2");
    EXPECT_STREQ(mine.GetRecord(0).GetString(String("maxjumpdist")).GetText(), "4");
    EXPECT_STREQ(mine.GetRecord(0).GetString(String("laps")).GetText(), "2") << "a missing counter is appended";
    EXPECT_STREQ(mine.GetRecord(1).GetString(String("track")).GetText(), "2");
}

TEST(PlayerStatistics, SumsStopAtTheLargestCounter)
{
    // 2147483000 + 2000 would be 2147485000, above the largest 32-bit signed value, so the sum is
    // held at 2147483647 instead of wrapping to a negative number.
    PlayerStatistics statistics(Encoded("track=1;tournament=0;weather=0;mode=0;time=2147483000"));
    statistics.AddRaceResult(1, 0, 0, 0, 2000, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_STREQ(statistics.GetRecord(0).GetString(String("time")).GetText(), "2147483647");
}

} // namespace PlayerStatisticsTestLocal
