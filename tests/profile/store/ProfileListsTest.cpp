/*
 * Checks the lists and settings a profile keeps inside its XML element: cached matches, training
 * runs, saved races, video ghosts, payments, shortcuts and chat settings. A test builds a small
 * store from text, calls the profile's methods, and compares what they return or the printed
 * group. Where the print is compared in full, the order of elements and attributes is part of the
 * check. A table passes sound and damaged groups through the load, and the last test searches the
 * captured log for secrets.
 */
#include "profile/store/Profile.h"

#include "core/system/LogCategories.h"
#include "net/records/NamedObjectItem.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace ProfileListsTestLocal {

using namespace ProfileTest;
using Ro3::Profile;
using Ro3::String;

// The host is declared before the config because the config is built with its address: members are
// made in this order and destroyed in reverse. The constructor pastes the given groups as raw XML
// into a single profile with the id me.
struct Store {
    FakeHost host;
    TestProfileConfig config {&host};
    explicit Store(const std::string& groups = std::string())
    {
        config.Load(ParseDocument("<profiles><profile id='me'>" + groups + "</profile></profiles>"));
    }
    Profile& Me() { return *config.FindProfile("me"); }
    // An empty result means that the profile has no such element. One without content would still
    // print its own tag, so the tests can tell an absent group from an empty one.
    std::string Group(const char* name)
    {
        TiXmlElement* group = Me().GetElement()->FirstChildElement(name);
        return group != nullptr ? Print(group) : std::string();
    }
};

// Reads with the same name and numbers that SetCached writes with, so the two helpers always meet
// the same list.
std::vector<int32_t> CachedIds(Profile& profile)
{
    std::vector<Ro3::CachedMatchEntry> entries;
    profile.GetCachedMatches(L"ann", 12, 2, entries);
    std::vector<int32_t> ids;
    for (const Ro3::CachedMatchEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// The objects belong to items, and list only points to them, so both end with this function. The
// tests read the matches afterwards, which works only if the profile has stored what it needs by
// then. The id 5 gets the name m5.
void SetCached(Profile& profile, const std::vector<int32_t>& ids, bool replace)
{
    std::vector<std::unique_ptr<Ro3::NamedObjectItem>> items;
    std::vector<Ro3::NamedObjectItem*> list;
    for (int32_t id : ids) {
        items.push_back(std::make_unique<Ro3::NamedObjectItem>(id));
        items.back()->SetName(String(("m" + std::to_string(id)).c_str()));
        list.push_back(items.back().get());
    }
    profile.SetCachedMatches(L"ann", 12, 2, list, replace);
}

TEST(ProfileLists, CachedMatchesPutNewOnesFirstInTheGivenOrder)
{
    Store store;
    Profile& me = store.Me();
    EXPECT_TRUE(CachedIds(me).empty());
    EXPECT_TRUE(store.Group("cachedmatches").empty());
    SetCached(me, {5, 6, 7}, false);
    EXPECT_EQ(CachedIds(me), (std::vector<int32_t> {5, 6, 7}));
    // Without replace, new ids go in front of those already kept: 8 is put before 5, 6, 7.
    SetCached(me, {8}, false);
    EXPECT_EQ(CachedIds(me), (std::vector<int32_t> {8, 5, 6, 7}));
    // A match already kept stays where it is and takes the new text.
    SetCached(me, {9, 6}, false);
    EXPECT_EQ(CachedIds(me), (std::vector<int32_t> {9, 8, 5, 6, 7}));
    // With replace, the five older matches go and only the given ones remain.
    SetCached(me, {3, 4}, true);
    EXPECT_EQ(CachedIds(me), (std::vector<int32_t> {3, 4}));
    std::vector<Ro3::CachedMatchEntry> entries;
    me.GetCachedMatches(L"ann", 12, 2, entries);
    EXPECT_EQ(std::string(entries[1].data.GetText()), "m4");
    // A different last number is a different list. The vector still holds two entries from the
    // call before, so this also shows that it is emptied when nothing is found.
    me.GetCachedMatches(L"ann", 12, 1, entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(me.GetCachedMatchesLastChange(L"bob", 12, 2).IsEmpty());
    me.SetCachedMatchesLastChange(L"ann", 12, 2, "20261215");
    EXPECT_EQ(std::string(me.GetCachedMatchesLastChange(L"ann", 12, 2).GetText()), "20261215");
}

TEST(ProfileLists, TrainingRacesOnePerTrackAndWeather)
{
    Store store;
    // The host's template holds a run that the profile itself does not have.
    store.host.templateText = "<d><trainingraces><trainingrace track='T' weather='4' racedata='tmpl'/>"
                              "</trainingraces></d>";
    Profile& me = store.Me();
    String data;
    bool fromTemplate = false;
    // The template is used only when the caller passes the flag that tells where the run came
    // from. Without it, the same request finds nothing.
    EXPECT_FALSE(me.GetTrainingRace("T", 4, data));
    EXPECT_TRUE(me.GetTrainingRace("T", 4, data, &fromTemplate));
    EXPECT_TRUE(fromTemplate);
    EXPECT_EQ(std::string(data.GetText()), "tmpl");
    // Reading from the template must not copy the run into the profile.
    EXPECT_TRUE(store.Group("trainingraces").empty());

    EXPECT_TRUE(me.SetTrainingRace("T", 4, "one"));
    // The same track and weather overwrite the earlier run, while weather 3 on the same track is a
    // run of its own. Three calls therefore leave two entries.
    EXPECT_TRUE(me.SetTrainingRace("T", 4, "two"));
    EXPECT_TRUE(me.SetTrainingRace("T", 3, "three"));
    EXPECT_TRUE(me.GetTrainingRace("T", 4, data, &fromTemplate));
    EXPECT_FALSE(fromTemplate);
    EXPECT_EQ(std::string(data.GetText()), "two");
    std::vector<Ro3::TrainingRaceEntry> entries;
    EXPECT_TRUE(me.GetTrainingRaces(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].weather, 3);
    EXPECT_TRUE(me.RemoveTrainingRace("T", 4));
    EXPECT_FALSE(me.RemoveTrainingRace("T", 4));

    // An entry with empty data can be stored but does not count as a run: the read returns false
    // and logs it.
    me.SetTrainingRace("U", 1, "");
    LogCapture log;
    EXPECT_FALSE(me.GetTrainingRace("U", 1, data, &fromTemplate));
    EXPECT_TRUE(log.Contains("GameProfile::GetTrainingRace(trackid U, weather 1) racedata is empty."));
}

TEST(ProfileLists, RacesByTrackWeatherAndId)
{
    Store store;
    Profile& me = store.Me();
    EXPECT_EQ(me.GetRaceCount(), 0);
    EXPECT_TRUE(me.SetRace("T", 3, "a", "ra"));
    EXPECT_TRUE(me.SetRace("T", 3, "b", "rb"));
    // Writing the id a again changes its data in place, so it stays ahead of b. The same id under
    // weather 4 is a separate race, which makes three in all.
    EXPECT_TRUE(me.SetRace("T", 3, "a", "ra2"));
    EXPECT_TRUE(me.SetRace("T", 4, "a", "x"));
    EXPECT_EQ(store.Group("races"),
              "<races><racegroup track=\"T\" weather=\"3\"><race id=\"a\" racedata=\"ra2\" /><race id=\"b\" "
              "racedata=\"rb\" /></racegroup><racegroup track=\"T\" weather=\"4\"><race id=\"a\" racedata=\"x\" "
              "/></racegroup></races>");
    EXPECT_EQ(me.GetRaceCount(), 3);
    String data;
    EXPECT_TRUE(me.GetRace("T", 3, "b", data));
    EXPECT_EQ(std::string(data.GetText()), "rb");
    EXPECT_FALSE(me.GetRace("T", 3, "c", data));
    std::vector<String> races, ids;
    EXPECT_TRUE(me.GetRaces("T", 3, races, ids));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::string(ids[1].GetText()), "b");
    // Nothing is stored for weather 6. The lists still hold two races from the call above, and a
    // failed read has to clear them.
    EXPECT_FALSE(me.GetRaces("T", 6, races, ids));
    EXPECT_TRUE(ids.empty());
}

// A profile that is about to go hands its runs and saved races to another:
// only where the other has none for that track and weather.
TEST(ProfileLists, AdoptedRunsFillOnlyTheTracksAndWeathersWithoutOwnRuns)
{
    FakeHost host;
    TestProfileConfig config {&host};
    config.Load(ParseDocument(
        "<profiles>"
        "<profile id='old'><trainingraces>"
        "<trainingrace track='demo' weather='3' racedata='OLD-D3'/>"
        "<trainingrace track='demo' weather='1' racedata='OLD-D1'/>"
        "<trainingrace track='hill' weather='2' racedata=''/>"
        "</trainingraces><races>"
        "<racegroup track='demo' weather='3'><race id='a' racedata='OLD-A'/><race id='b' racedata='OLD-B'/></racegroup>"
        "<racegroup track='hill' weather='1'><race id='c' racedata='OLD-C'/></racegroup>"
        "<racegroup track='demo' weather='1'><race id='d' racedata='OLD-DD'/></racegroup>"
        "</races></profile>"
        "<profile id='new'><trainingraces><trainingrace track='demo' weather='3' racedata='NEW-D3'/>"
        "</trainingraces><races><racegroup track='hill' weather='1'><race id='x' racedata='NEW-X'/></racegroup>"
        "</races></profile>"
        "</profiles>"));
    Profile& old = *config.FindProfile("old");
    Profile& fresh = *config.FindProfile("new");

    // The 4 counts single runs and races: one training run (demo, weather 1), the races a and b
    // (demo, weather 3) and the race d (demo, weather 1). The training run for demo in weather 3
    // and the race for hill in weather 1 are passed over because the new profile has its own
    // there.
    EXPECT_EQ(fresh.AdoptRecordedRuns(old), 4);
    struct Case {
        const char* track;
        int32_t weather;
        const char* expected;
    };
    for (const Case& c : {Case {"demo", 3, "NEW-D3"}, Case {"demo", 1, "OLD-D1"}}) {
        String run;
        EXPECT_TRUE(fresh.GetTrainingRace(c.track, c.weather, run)) << c.track << c.weather;
        EXPECT_STREQ(run.GetText(), c.expected) << c.track << c.weather;
    }
    // An empty run is nothing to keep.
    String none;
    EXPECT_FALSE(fresh.GetTrainingRace("hill", 2, none));

    struct RaceCase {
        const char* track;
        int32_t weather;
        std::vector<std::string> ids;
        std::vector<std::string> data;
    };
    // Races are taken or left by whole track and weather, not by id. For hill in weather 1 the new
    // profile keeps just x, and c is not added beside it although the ids differ.
    const RaceCase races[] = {
        {"demo", 3, {"a", "b"}, {"OLD-A", "OLD-B"}},
        {"hill", 1, {"x"}, {"NEW-X"}},
        {"demo", 1, {"d"}, {"OLD-DD"}},
    };
    for (const RaceCase& c : races) {
        std::vector<String> data;
        std::vector<String> ids;
        ASSERT_TRUE(fresh.GetRaces(c.track, c.weather, data, ids)) << c.track << c.weather;
        std::vector<std::string> gotIds;
        std::vector<std::string> gotData;
        // The two lists run in parallel: data[i] belongs to ids[i].
        for (size_t i = 0; i < ids.size(); ++i) {
            gotIds.push_back(ids[i].GetText());
            gotData.push_back(data[i].GetText());
        }
        EXPECT_EQ(gotIds, c.ids) << c.track << c.weather;
        EXPECT_EQ(gotData, c.data) << c.track << c.weather;
    }
    // The giver keeps its own, and taking from oneself takes nothing.
    String kept;
    EXPECT_TRUE(old.GetTrainingRace("demo", 3, kept));
    EXPECT_STREQ(kept.GetText(), "OLD-D3");
    EXPECT_EQ(fresh.AdoptRecordedRuns(fresh), 0);
    // A second hand-over finds nothing missing.
    EXPECT_EQ(fresh.AdoptRecordedRuns(old), 0);
}

TEST(ProfileLists, VideoGhostsShrinkFromTheEnd)
{
    Store store("<videoghosts><ghost position='0' type='1' name='a'/><ghost position='1' type='1' name='b'/>"
                "<ghost position='2' type='1' name='c'/></videoghosts>");
    Profile& me = store.Me();
    // Two ghosts replace three: positions 0 and 1 take the new values and the one at position 2
    // goes.
    EXPECT_TRUE(me.SetVideoGhosts({{4, L"x"}, {5, L"y"}}));
    EXPECT_EQ(store.Group("videoghosts"), "<videoghosts><ghost position=\"0\" type=\"4\" name=\"x\" /><ghost "
                                          "position=\"1\" type=\"5\" name=\"y\" /></videoghosts>");
    std::vector<Ro3::VideoGhostEntry> ghosts;
    // The 1 limits how many ghosts are returned and does not select a type: the stored types are 4
    // and 5, and the first one comes back.
    EXPECT_TRUE(me.GetVideoGhosts(ghosts, 1));
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_EQ(ghosts[0].type, 4);
    EXPECT_EQ(ghosts[0].name, L"x");
}

TEST(ProfileLists, PaymentsKeepNamedValues)
{
    Store store;
    Profile& me = store.Me();
    std::vector<Profile::KeyValue> values;
    EXPECT_FALSE(me.GetPayment("p1", values));
    EXPECT_TRUE(me.SetPayment("p1", {"amount", "5"}));
    // A second key for the same payment is added beside the first and does not replace it.
    EXPECT_TRUE(me.SetPayment("p1", {"currency", "EUR"}));
    LogCapture log;
    // Keys become attribute names in the XML, so one with a space, a quote and brackets must be
    // refused. The key id is refused too, because that attribute names the payment itself and
    // would turn p1 into p2.
    EXPECT_FALSE(me.SetPayment("p1", {"bad name\"/>", "1"}));
    EXPECT_FALSE(me.SetPayment("p1", {"id", "p2"}));
    EXPECT_TRUE(me.GetPayment("p1", values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(std::string(values[1].second.GetText()), "EUR");
}

TEST(ProfileLists, ShortcutsAndChatSettings)
{
    Store store;
    // Shortcuts are stored as user ids alone, 12 and 7 as the text "12 7". The time passed in is
    // not kept, and the entries read back carry the host's current time instead.
    store.host.time = 42.5;
    Profile& me = store.Me();
    // The profile has no chat group yet, so these are the defaults: popups on, but not during a
    // race.
    EXPECT_TRUE(me.GetShowPopups());
    EXPECT_FALSE(me.GetShowDuringRace());
    EXPECT_TRUE(me.GetShortcuts().empty());
    EXPECT_TRUE(me.SetShortcuts({{12, 0.0}, {7, 0.0}}));
    EXPECT_NE(store.Group("xmpp").find("shortcut=\"12 7\""), std::string::npos);
    const std::vector<Ro3::ShortcutEntry> shortcuts = me.GetShortcuts();
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_EQ(shortcuts[0].userId, 12);
    EXPECT_EQ(shortcuts[1].userId, 7);
    EXPECT_EQ(shortcuts[1].time, 42.5);
}

// Each group is loaded between two sound neighbours. A damaged one must vanish as a whole and be
// named in the log, while the neighbours stay whatever happens to it.
TEST(ProfileLists, DamagedGroupIsDroppedAndTheOthersKept)
{
    struct Case {
        std::string group;
        bool damaged;
    };
    // Ghost positions must be the numbers from 0 up to one less than the count, in any order: 1
    // and 0 pass, while 0 and 0, 0 and 2, or 1 alone do not. Shortcuts allow a single space
    // between ids, so two spaces already count as damage.
    const Case cases[] = {
        {"<trainingraces><trainingrace track='T' weather='3' racedata='r'/></trainingraces>", false},
        {"<trainingraces><trainingrace track='T' weather='sun'/></trainingraces>", true},
        {"<trainingraces><nonsense/></trainingraces>", true},
        {"<races selected='2'><racegroup weather='3'><race id='a'/></racegroup></races>", false},
        {"<races selected='x'/>", true},
        {"<cachedmatches><player id='a'><tournament id='1'><sortmode id='2'><match id='5'/></sortmode>"
         "</tournament></player></cachedmatches>", false},
        {"<cachedmatches><player id='a'><tournament id='1'><sortmode id='2'><match id='five'/></sortmode>"
         "</tournament></player></cachedmatches>", true},
        {"<video type='1' resolutionX='800' resolutionY='600' bitrate='1000'/>", false},
        {"<video resolutionX='99999'/>", true},
        {"<video bitrate='-4'/>", true},
        {"<videoghosts><ghost position='1'/><ghost position='0'/></videoghosts>", false},
        {"<videoghosts><ghost position='0'/><ghost position='0'/></videoghosts>", true},
        {"<videoghosts><ghost position='7'/></videoghosts>", true},
        {"<videoghosts><ghost position='0'/><ghost position='2'/></videoghosts>", true},
        {"<videoghosts><ghost position='1'/></videoghosts>", true},
        {"<videoghosts><ghost position='-1'/><ghost position='0'/></videoghosts>", true},
        {"<videoghosts><ghost position='0'/></videoghosts>", false},
        {"<paymentinfo><payment id='p' x='1'/></paymentinfo>", false},
        {"<paymentinfo><payment x='1'/></paymentinfo>", true},
        {"<onlineprofile playercountry='12'/>", false},
        {"<onlineprofile playercountry='99999999999'/>", true},
        {"<xmpp showPopups='0' shortcut='1 2 3'/>", false},
        {"<xmpp shortcut='1 x'/>", true},
        {"<xmpp shortcut='1  2'/>", true},
    };
    for (const Case& c : cases) {
        // The capture has to exist before the store, because the load and its messages happen in
        // the store's constructor.
        LogCapture log;
        Store store("<sound global='0.5'/>" + c.group + "<ghost show='0'/>");
        // Takes the tag's name from the text: for <races selected='x'/> the first space is at
        // index 6, so five characters from index 1 give races.
        const std::string name = c.group.substr(1, c.group.find_first_of(" >/") - 1);
        EXPECT_EQ(store.Group(name.c_str()).empty(), c.damaged) << c.group;
        // Comparing with the flag checks both directions: a damaged group must be reported, and a
        // sound one must not.
        EXPECT_EQ(log.Contains("Profile: the group '" + name + "' of profile 'me'"), c.damaged) << c.group;
        EXPECT_FALSE(store.Group("sound").empty()) << c.group;
        EXPECT_FALSE(store.Group("ghost").empty()) << c.group;
    }
}

TEST(ProfileLists, NoPasswordIsLogged)
{
    // Started before the store is built, so the messages of the load are searched as well.
    LogCapture log(Ro3::gLogProfile);
    Store store("<player nickname='n' password='SECRETFORM'/><xmpp cred='CHATSECRET'/>");
    Profile& me = store.Me();
    me.SetPassword("SECRETNEW");
    me.GetPassword();
    me.GetCred();
    me.SetCred(L"CHATNEW");
    me.SetPropertyList({{"appearance", "x"}, {"controls", "y"}, {"country", "3"}, {"password", "SECRETP"}});
    // Copying the settings and saving are run too, so that whatever they log is among the lines
    // searched below.
    Profile* copy = store.config.AddProfile("other");
    ASSERT_NE(copy, nullptr);
    copy->CopySettingsFrom(me);
    store.config.Save();
    // One search is enough for SECRETFORM, CHATSECRET, SECRETNEW and SECRETP, since they all
    // contain the same word.
    for (const std::wstring& line : log.Lines())
        EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos) << std::string(line.begin(), line.end());
    // Without a single captured line the loop above would pass without checking anything.
    EXPECT_GT(log.LineCount(), 0u);
}

} // namespace ProfileListsTestLocal
