#include "profile/store/Profile.h"

#include "core/codecs/Base64.h"
#include "core/files/ScrambleFileData.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace PlayerStatisticsTestLocal {

using namespace ProfileTest;
using Ro3::Profile;
using Ro3::String;

// The stored form of a statistics text under a key.
std::string Encode(const std::string& text, const char* key = Profile::GetPlayerStatisticsKey())
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (!bytes.empty())
        Ro3::ScrambleFileData(key, bytes.data(), static_cast<int64_t>(bytes.size()));
    return Ro3::Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size())).GetText();
}

std::string Decode(const std::string& data)
{
    Ro3::Array<uint8_t> bytes = Ro3::Base64Decode(data.c_str());
    std::string text(reinterpret_cast<const char*>(bytes.GetElements()), static_cast<size_t>(bytes.GetQuantity()));
    if (!text.empty())
        Ro3::ScrambleFileData(Profile::GetPlayerStatisticsKey(), text.data(), static_cast<int64_t>(text.size()));
    return text;
}

struct Store {
    FakeHost host;
    TestProfileConfig config {&host};
    explicit Store(const std::string& data)
    {
        config.Load(ParseDocument("<profiles><profile id='me'><playerstats data='" + data +
                                  "'/></profile></profiles>"));
    }
    Store() { config.Load(ParseDocument("<profiles><profile id='me'/></profiles>")); }
    Profile& Me() { return *config.FindProfile("me"); }
    const char* StoredData() { return Me().GetElement()->FirstChildElement("playerstats")->Attribute("data"); }
};

std::string Text(const String& text) { return text.GetText(); }

TEST(PlayerStatistics, KeyIsThirteenLowerCaseLetters)
{
    const std::string key = Profile::GetPlayerStatisticsKey();
    EXPECT_EQ(key.size(), 13u);
    for (char c : key)
        EXPECT_TRUE(c >= 'a' && c <= 'z') << key;
}

TEST(PlayerStatistics, WithoutEntriesSavingWritesEmptyDataAndLoadingFails)
{
    Store store;
    EXPECT_FALSE(store.Me().LoadPlayerStatistics());
    EXPECT_TRUE(store.Me().SavePlayerStatistics());
    EXPECT_STREQ(store.StoredData(), "");
    EXPECT_FALSE(store.Me().LoadPlayerStatistics());
    EXPECT_EQ(store.Me().GetPlayerStatisticsCount(), 0);
    EXPECT_TRUE(store.Me().PlayerStatisticsToString(true).IsEmpty());
}

TEST(PlayerStatistics, StoredEntriesRoundTripToTheSameTextAndData)
{
    const std::string text = "races=4;best=12031|races=1;track=Alp;weather=3";
    Store store(Encode(text));
    EXPECT_EQ(store.Me().GetPlayerStatisticsCount(), 2);
    EXPECT_EQ(Text(store.Me().PlayerStatisticsToString(true)), text);
    EXPECT_EQ(Text(store.Me().PlayerStatisticsToString(false)), "4;12031|1;Alp;3");
    const std::string before = store.StoredData();
    EXPECT_TRUE(store.Me().SavePlayerStatistics());
    EXPECT_EQ(std::string(store.StoredData()), before);
    EXPECT_EQ(Decode(store.StoredData()), text);
    EXPECT_TRUE(store.Me().LoadPlayerStatistics());
    EXPECT_EQ(Text(store.Me().PlayerStatisticsToString(true)), text);
}

TEST(PlayerStatistics, WithoutKeysTwoEntriesGiveEightCharacters)
{
    Store store(Encode("a=1;b=2|a=1;b=2"));
    const String values = store.Me().PlayerStatisticsToString(false);
    EXPECT_EQ(Text(values), "1;2|1;2");
    String written;
    store.Me().WritePlayerStatistics(written);
    EXPECT_EQ(Text(written), "1;2|1;2");
}

TEST(PlayerStatistics, StoredDataUnderAnotherKeyDoesNotLoad)
{
    LogCapture log;
    Store store(Encode("races=4;best=12031|races=1", "anotherkeyabc"));
    EXPECT_FALSE(store.Me().LoadPlayerStatistics());
    EXPECT_TRUE(log.Contains("Property container, ReadString failed, invalid format"));
}

TEST(PlayerStatistics, AFailedPartKeepsTheEntriesReadBeforeIt)
{
    struct Case {
        std::string text;
        bool loads;
        std::string kept;
    };
    const Case cases[] = {
        {"a=1|bad|c=3", false, "a=1"},
        {"bad|a=1", false, ""},
        {"||a=1||b=2|", true, "a=1|b=2"},
        {"\"a=x|y\"|b=2", true, "a=x|y|b=2"},
        // Quotes count only at the start of a part or pair.
        {"a=\"x|y\"", false, "a=x"},
        {"a=\"x;y\";b=1", false, ""},
        {"a=1;\"b=x;y\"", true, "a=1;b=x;y"},
    };
    for (const Case& c : cases) {
        Store store;
        TiXmlElement* stats = store.Me().GetElement()->LinkEndChild(new TiXmlElement("playerstats"))->ToElement();
        stats->SetAttribute("data", Encode(c.text).c_str());
        EXPECT_EQ(store.Me().LoadPlayerStatistics(), c.loads) << c.text;
        EXPECT_EQ(Text(store.Me().PlayerStatisticsToString(true)), c.kept) << c.text;
    }
}

TEST(PlayerStatistics, DamagedStatisticsNameTheFileAndThePlayer)
{
    struct Case {
        std::string data;
        bool loads;
    };
    const Case cases[] = {
        {Encode("a=1|bad|c=3"), false},
        {Encode("races=4;best=12031", "anotherkeyabc"), false},
        {"!!!!!!!!", true},
        {Encode("a=1;b=2") + "!!!!", true},
    };
    for (const Case& c : cases) {
        FakeHost host;
        TestProfileConfig config {&host};
        config.Load(ParseDocument("<profiles><profile id='Hilde'><playerstats data='" + c.data +
                                      "'/></profile></profiles>",
                                  "/home/hilde/ProfileConfig.xml"));
        LogCapture log;
        EXPECT_EQ(config.FindProfile("Hilde")->LoadPlayerStatistics(), c.loads) << c.data;
        EXPECT_TRUE(log.Contains("Profile::LoadPlayerStatistics: the player statistics of profile 'Hilde' in "
                                 "'/home/hilde/ProfileConfig.xml'"))
            << c.data;
    }
    // Sound statistics raise no complaint.
    FakeHost host;
    TestProfileConfig config {&host};
    config.Load(ParseDocument("<profiles><profile id='Hilde'><playerstats data='" + Encode("a=1|b=2") +
                                  "'/></profile></profiles>",
                              "/home/hilde/ProfileConfig.xml"));
    LogCapture log;
    EXPECT_TRUE(config.FindProfile("Hilde")->LoadPlayerStatistics());
    EXPECT_FALSE(log.Contains("Profile::LoadPlayerStatistics"));
}

TEST(PlayerStatistics, BadBase64QuadsAreSkipped)
{
    Store store(Encode("a=1;b=2") + "!!!!");
    EXPECT_EQ(Text(store.Me().PlayerStatisticsToString(true)), "a=1;b=2");
}

TEST(PlayerStatistics, ClearingRemovesTheStoredFormAndTheEntries)
{
    Store store(Encode("a=1"));
    ASSERT_EQ(store.Me().GetPlayerStatisticsCount(), 1);
    store.Me().ClearPlayerStatistics();
    EXPECT_EQ(store.Me().GetPlayerStatisticsCount(), 0);
    EXPECT_EQ(store.Me().GetElement()->FirstChildElement("playerstats"), nullptr);
    EXPECT_TRUE(store.Me().PlayerStatisticsToString(false).IsEmpty());

    Store bare;
    bare.Me().GetHint();
    const std::string before = Print(bare.Me().GetElement());
    bare.Me().ResetPlayerStatistics();
    EXPECT_EQ(Print(bare.Me().GetElement()), before);
}

} // namespace PlayerStatisticsTestLocal
