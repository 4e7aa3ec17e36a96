#include "profile/config/EcoReaders.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"

#include "app/console/PropertyContainer.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace ConfigReadersTestLocal {

using namespace Ro3;

// A configuration from the text, running the edition "gold".
struct Config {
    PropertyContainer context;
    std::unique_ptr<GameAppConfig> config;
    explicit Config(const std::string& text)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(text.c_str());
        config = std::make_unique<GameAppConfig>(document);
        context.SetString("edition", "gold");
        config->SetAppContext(&context);
    }
    GameAppConfig* operator->() { return config.get(); }
    GameAppConfig* Get() { return config.get(); }
};

std::string Edition(const std::string& attributes, const std::string& children = std::string())
{
    return "<config><editions><edition id='silver' changeuserdata='0'/><edition id='gold' " + attributes + ">" +
           children + "</edition></editions></config>";
}

std::string Tracks(const std::string& tracks) { return "<config><tracks>" + tracks + "</tracks></config>"; }

std::string Text(const String& text) { return text.GetText(); }

TEST(EditionReaders, ChangeUserDataDecidesByItsOwnRead)
{
    struct Case {
        std::string config;
        bool expected;
        bool reportsMissing;
    };
    const Case cases[] = {
        {Edition("playercountry='3'"), false, true},
        {Edition("changeuserdata='0' playercountry='3'"), false, false},
        {Edition("changeuserdata='1' playercountry='3'"), true, false},
        {Edition("changeuserdata='yes' name='G'"), true, false},
        {"<config/>", false, false},
    };
    for (const Case& c : cases) {
        LogCapture log(gLogXml, LOG_WARNING);
        Config config(c.config);
        EXPECT_EQ(ReadEditionChangeUserData(config.Get()), c.expected) << c.config;
        EXPECT_EQ(log.Contains("changeuserdata"), c.reportsMissing) << c.config;
        EXPECT_EQ(config.Get()->CanChangeUserData(), c.expected) << c.config;
    }
    // The undeclared attribute is reported, not counted as a failure.
    LogCapture log(gLogXml, LOG_WARNING);
    Config config(Edition("changeuserdata='1' playercountry='3'"));
    EXPECT_TRUE(ReadEditionChangeUserData(config.Get()));
    EXPECT_TRUE(log.Contains("undefined Attribute."));
}

TEST(EditionReaders, SoundFileAndShowAlways)
{
    Config config(Edition("", "<sound><omvoti file='v.ogg' showAlways='1'/></sound>"));
    String file;
    EXPECT_TRUE(ReadEditionSoundFile(config.Get(), file));
    EXPECT_EQ(Text(file), "v.ogg");
    EXPECT_TRUE(ReadEditionSoundShowAlways(config.Get()));
    Config noFile(Edition("", "<sound><omvoti showAlways='2'/></sound>"));
    String none;
    EXPECT_TRUE(ReadEditionSoundFile(noFile.Get(), none));
    EXPECT_FALSE(ReadEditionSoundShowAlways(noFile.Get()));
    Config noVoice(Edition("", "<sound/>"));
    EXPECT_FALSE(ReadEditionSoundFile(noVoice.Get(), none));
    EXPECT_FALSE(ReadEditionSoundShowAlways(noVoice.Get()));
}

TEST(EditionReaders, AvatarWithoutHelmetCountPassesButHelmetsFail)
{
    Config config(Edition("", "<avatar dressCount='4' skiDesignCount='2'/>"));
    int32_t helmets = 0;
    int32_t dresses = 0;
    int32_t defaultDress = 0;
    int32_t skis = 0;
    EXPECT_TRUE(ReadAvatarDefinition(config.Get(), helmets, dresses, defaultDress, skis));
    EXPECT_EQ(helmets, 1);
    EXPECT_EQ(dresses, 4);
    EXPECT_EQ(defaultDress, -1);
    EXPECT_EQ(skis, 2);
    std::vector<MeshDesign> helmetList;
    EXPECT_FALSE(ReadHelmetDefinitions(config.Get(), helmetList));
    EXPECT_TRUE(helmetList.empty());
    Config missing(Edition("", "<avatar skiDesignCount='2'/>"));
    EXPECT_FALSE(ReadAvatarDefinition(missing.Get(), helmets, dresses, defaultDress, skis));
    Config none(Edition(""));
    EXPECT_FALSE(ReadAvatarDefinition(none.Get(), helmets, dresses, defaultDress, skis));
}

TEST(EditionReaders, SkiDefinitionsFromTheListOrOnePerDesign)
{
    struct Case {
        std::string avatar;
        bool expected;
        std::vector<std::pair<int32_t, int32_t>> skis;
    };
    const Case cases[] = {
        {"<avatar skiDesignCount='3'/>", true, {{-1, 0}, {-1, 1}, {-1, 2}}},
        {"<avatar skiDesignCount='3'><skidefinition><ski mesh='5' design='1'/><ski mesh='6'/>"
         "<ski mesh='7' design='0'/></skidefinition></avatar>",
         true, {{5, 1}, {7, 0}}},
        {"<avatar skiDesignCount='2'><skidefinition><ski mesh='x'/></skidefinition></avatar>", true, {{-1, 0}, {-1, 1}}},
        {"<avatar><skidefinition><ski mesh='5' design='1'/></skidefinition></avatar>", false, {{5, 1}}},
    };
    for (const Case& c : cases) {
        Config config(Edition("", c.avatar));
        std::vector<MeshDesign> skis;
        EXPECT_EQ(ReadSkiDefinitions(config.Get(), skis), c.expected) << c.avatar;
        ASSERT_EQ(skis.size(), c.skis.size()) << c.avatar;
        for (size_t i = 0; i < skis.size(); ++i) {
            EXPECT_EQ(skis[i].mesh, c.skis[i].first) << c.avatar;
            EXPECT_EQ(skis[i].design, c.skis[i].second) << c.avatar;
        }
    }
}

TEST(EditionReaders, AvatarCountsAboveTheCapAreHeldToItWithAWarning)
{
    const int32_t cap = kMaxAvatarDesigns;
    Config config(Edition("", "<avatar dressCount='1000000' skiDesignCount='" + std::to_string(cap) +
                                  "' helmetDesignCount='2000000000'/>"));
    LogCapture log;
    int32_t helmets = 0;
    int32_t dresses = 0;
    int32_t defaultDress = 0;
    int32_t skis = 0;
    EXPECT_TRUE(ReadAvatarDefinition(config.Get(), helmets, dresses, defaultDress, skis));
    EXPECT_EQ(dresses, cap);
    EXPECT_EQ(skis, cap) << "the cap itself is allowed";
    EXPECT_EQ(helmets, cap);
    const std::string held = " held to " + std::to_string(cap);
    EXPECT_EQ(log.Count("avatar: attribute \"dressCount\" = 1000000" + held), 1);
    EXPECT_EQ(log.Count("avatar: attribute \"helmetDesignCount\" = 2000000000" + held), 1);
    EXPECT_FALSE(log.Contains("avatar: attribute \"skiDesignCount\""));
}

TEST(EditionReaders, DesignListsStopAtTheCap)
{
    const size_t cap = static_cast<size_t>(kMaxAvatarDesigns);
    std::string listed;
    for (size_t i = 0; i < cap + 40; ++i)
        listed += "<helmet mesh='1' design='" + std::to_string(i) + "'/>";
    struct Case {
        std::string avatar;
        bool helmets;
        std::string warning;
    };
    const Case cases[] = {
        {"<avatar skiDesignCount='1000000'/>", false, "avatar: attribute \"skiDesignCount\" = 1000000 held to"},
        {"<avatar helmetDesignCount='1000000'/>", true, "avatar: attribute \"helmetDesignCount\" = 1000000 held to"},
        {"<avatar helmetDesignCount='2'><helmetdefinition>" + listed + "</helmetdefinition></avatar>", true,
         "avatar: more than " + std::to_string(cap) + " \"helmet\" definitions, the rest is ignored"},
    };
    for (const Case& c : cases) {
        Config config(Edition("", c.avatar));
        LogCapture log;
        std::vector<MeshDesign> designs;
        const bool read =
            c.helmets ? ReadHelmetDefinitions(config.Get(), designs) : ReadSkiDefinitions(config.Get(), designs);
        EXPECT_TRUE(read) << c.avatar.substr(0, 80);
        ASSERT_EQ(designs.size(), cap) << c.avatar.substr(0, 80);
        EXPECT_EQ(designs.back().design, kMaxAvatarDesigns - 1) << "the first designs are kept";
        EXPECT_EQ(log.Count(c.warning), 1) << c.avatar.substr(0, 80);
    }
}

TEST(EditionReaders, AdditionalMeshes)
{
    Config config(Edition("", "<avatar additionalMeshes='a;b'/>"));
    String meshes = "old";
    EXPECT_TRUE(ReadAdditionalMeshes(config.Get(), meshes));
    EXPECT_EQ(Text(meshes), "a;b");
    Config none(Edition("", "<avatar/>"));
    EXPECT_TRUE(ReadAdditionalMeshes(none.Get(), meshes));
    EXPECT_TRUE(meshes.IsEmpty());
}

TEST(EditionReaders, AchievementsExistWithTheirElement)
{
    Config with(Edition("", "<achievements/>"));
    Config without(Edition(""));
    EXPECT_TRUE(HasEditionAchievements(with.Get()));
    EXPECT_FALSE(HasEditionAchievements(without.Get()));
    EXPECT_TRUE(with.Get()->HasAchievements());
    EXPECT_FALSE(without.Get()->HasAchievements());
    std::vector<AchievementTrack> tracks;
    EXPECT_FALSE(without.Get()->GetAchievementTracks(tracks));
    Config listed(Edition("", "<achievements><track id='3' name='Alp'/><track name='NoId'/><track id='4'/>"
                              "</achievements>"));
    EXPECT_TRUE(listed.Get()->GetAchievementTracks(tracks));
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].id, 3);
    EXPECT_EQ(Text(tracks[0].name), "Alp");
    EXPECT_TRUE(tracks[1].name.IsEmpty());
    EXPECT_EQ(tracks[2].id, 4);
}

TEST(EditionReaders, AchievementDefinitionsAreReadOncePerKindWhileFound)
{
    Config config(Edition("", "<achievements><collectible id='1' icon='a.png'/><collectible id='2' icon='b.png' "
                              "weather='3' rating='5'/><level id='9' icon='l.png'/></achievements>"));
    const std::vector<AchievementDefinition>& collectible = config->GetCollectibleIconMappings();
    ASSERT_EQ(collectible.size(), 2u);
    EXPECT_EQ(collectible[0].weather, 0);
    EXPECT_EQ(collectible[0].rating, -1);
    EXPECT_EQ(Text(collectible[1].icon), "b.png");
    EXPECT_EQ(collectible[1].weather, 3);
    EXPECT_EQ(collectible[1].rating, 5);
    EXPECT_EQ(config->GetLevelIconMappings().size(), 1u);
    EXPECT_TRUE(config->GetTriggeredIconMappings().empty());
    // Once found, a list is kept: a changed document does not change it.
    TiXmlElement* achievements =
        config->GetConfigRoot()->FirstChildElement("editions")->LastChild("edition")->FirstChildElement(
            "achievements");
    TiXmlElement extra("collectible");
    extra.SetAttribute("id", 3);
    extra.SetAttribute("icon", "c.png");
    achievements->InsertEndChild(extra);
    TiXmlElement triggered("triggered");
    triggered.SetAttribute("id", 7);
    triggered.SetAttribute("icon", "t.png");
    achievements->InsertEndChild(triggered);
    EXPECT_EQ(config->GetCollectibleIconMappings().size(), 2u);
    // An empty list is read again.
    EXPECT_EQ(config->GetTriggeredIconMappings().size(), 1u);
}

const char* const kTrack =
    "<track id='2' name='Alp' startposition='10' benchmarkposition='20' loddistance='5' enabled='1'>"
    "<checkpoints><checkpoint id='2' position='200'/><checkpoint id='1' position='100'/></checkpoints>"
    "<trackareas><trackarea weather='sun' qualify='qs' tournament='ts'/>"
    "<trackarea weather='snow' qualify='qn' tournament='tn'/><trackarea qualify='qa' tournament='ta'/>"
    "</trackareas></track>";

TEST(TrackReaders, TrackDefinitionTakesTheOneMatchingArea)
{
    struct Case {
        int32_t weather;
        bool expected;
        const char* qualify;
    };
    // "default" matches only the area without a weather; "sun" matches it too.
    const Case cases[] = {{1, true, "qa"}, {3, false, ""}, {4, false, ""}};
    for (const Case& c : cases) {
        LogCapture log;
        Config config(Tracks(kTrack));
        String name;
        String qualify;
        String tournament;
        int32_t start = 0;
        int32_t benchmark = 0;
        std::vector<int32_t> checkpoints;
        EXPECT_EQ(ReadTrackDefinition(config.Get(), 2, c.weather, name, qualify, tournament, start, checkpoints,
                                      benchmark),
                  c.expected)
            << c.weather;
        EXPECT_EQ(Text(name), "Alp");
        EXPECT_EQ(start, 10);
        EXPECT_EQ(benchmark, 20);
        EXPECT_EQ(checkpoints, (std::vector<int32_t> {200, 100}));
        EXPECT_EQ(Text(qualify), c.qualify);
        EXPECT_EQ(log.Contains("found no appropriate trackarea for track Alp"), !c.expected) << c.weather;
    }
}

TEST(TrackReaders, TrackDefinitionReportsMissingParts)
{
    Config config(Tracks("<track id='1' name='Bare' startposition='1' benchmarkposition='2'/>"));
    LogCapture log;
    String name;
    String qualify;
    String tournament;
    int32_t start = 0;
    int32_t benchmark = 0;
    std::vector<int32_t> checkpoints;
    EXPECT_FALSE(ReadTrackDefinition(config.Get(), 1, 1, name, qualify, tournament, start, checkpoints, benchmark));
    EXPECT_TRUE(log.Contains("missing checkpoints for track Bare"));
    EXPECT_TRUE(log.Contains("missing trackareas for track Bare"));
    EXPECT_FALSE(ReadTrackDefinition(config.Get(), 9, 1, name, qualify, tournament, start, checkpoints, benchmark));
}

TEST(TrackReaders, StartHouseCameraAndEnabled)
{
    Config config(Tracks("<track id='1' name='A' enabled='0'><starthousecam rotate='1.5' height='2' back='3'/>"
                         "</track><track id='2' name='B'><starthousecam rotate='1'/></track><track id='3' name='C'/>"));
    float rotate = 0;
    float height = 0;
    float back = 0;
    EXPECT_TRUE(ReadStartHouseCamera(config.Get(), 1, rotate, height, back));
    EXPECT_FLOAT_EQ(rotate, 1.5f);
    EXPECT_FLOAT_EQ(back, 3.0f);
    EXPECT_FALSE(ReadStartHouseCamera(config.Get(), 2, rotate, height, back));
    LogCapture log;
    EXPECT_FALSE(ReadStartHouseCamera(config.Get(), 3, rotate, height, back));
    EXPECT_TRUE(log.Contains("missing starthousecam for track 3"));
    EXPECT_FALSE(IsTrackEnabled(config.Get(), 1));
    EXPECT_TRUE(IsTrackEnabled(config.Get(), 2));
    EXPECT_FALSE(IsTrackEnabled(config.Get(), 7));
}

class Preset : public SkiPresetTarget {
public:
    String track;
    int32_t weather = 0;
    int32_t carve = -9;
    int32_t grip = -9;
    int32_t speed = -9;
    bool locked = false;
    String GetPresetTrackName() override { return track; }
    int32_t GetPresetWeatherId() override { return weather; }
    void ApplyPreset(int32_t c, int32_t g, int32_t s, bool l) override
    {
        carve = c;
        grip = g;
        speed = s;
        locked = l;
    }
};

TEST(TrackReaders, SkiPresetOfTheTrackAndWeather)
{
    Config config(Tracks("<track id='1' name='A'><skipreset><sun carve='1' grip='2' speed='3' locked='1'/>"
                         "<snow carve='4' grip='5'/><ice carve='7' grip='8' speed='9'/></skipreset></track>"));
    Preset sun;
    sun.track = "A";
    sun.weather = 3;
    EXPECT_TRUE(ReadSkiPreset(config.Get(), &sun));
    EXPECT_EQ(sun.speed, 3);
    EXPECT_TRUE(sun.locked);
    Preset ice;
    ice.track = "A";
    ice.weather = 2;
    EXPECT_TRUE(ReadSkiPreset(config.Get(), &ice));
    EXPECT_EQ(ice.carve, 7);
    EXPECT_FALSE(ice.locked);
    Preset snow;
    snow.track = "A";
    snow.weather = 4;
    EXPECT_FALSE(ReadSkiPreset(config.Get(), &snow));
    EXPECT_EQ(snow.carve, -9);
    Preset unknown;
    unknown.track = "Z";
    unknown.weather = 3;
    EXPECT_FALSE(ReadSkiPreset(config.Get(), &unknown));
    EXPECT_FALSE(ReadSkiPreset(config.Get(), nullptr));
}

TEST(TrackReaders, SplitDistanceIsAHundredUnlessPositive)
{
    struct Case {
        const char* attribute;
        int32_t expected;
    };
    const Case cases[] = {{"splittimeDistance='0'", 100}, {"", 100}, {"splittimeDistance='250'", 250},
                          {"splittimeDistance='-5'", 100}};
    for (const Case& c : cases) {
        Config config(Tracks(std::string("<track id='1' name='A' other='x' ") + c.attribute + "/>"));
        int32_t distance = 0;
        EXPECT_TRUE(ReadTrackSplitTimeDistance(config.Get(), "A", distance)) << c.attribute;
        EXPECT_EQ(distance, c.expected) << c.attribute;
    }
    Config config(Tracks("<track id='1' name='A'/>"));
    int32_t distance = 0;
    EXPECT_FALSE(ReadTrackSplitTimeDistance(config.Get(), "B", distance));
}

TEST(TrackReaders, PositionsReadOnlyTheFlagCullDistance)
{
    Config config(Tracks("<track id='1' name='A' flagculldistance='44.5' startposition='3'/><track id='2' name='B'/>"));
    float distance = 7.0f;
    EXPECT_TRUE(ReadTrackPositions(config.Get(), 2, distance));
    EXPECT_FLOAT_EQ(distance, 7.0f);
    EXPECT_TRUE(ReadTrackPositions(config.Get(), 1, distance));
    EXPECT_FLOAT_EQ(distance, 44.5f);
}

TEST(TrackReaders, ColourComponentsAreFractionsOf255)
{
    struct Case {
        const char* look;
        bool expected;
        float red;
    };
    const Case cases[] = {{"<sunny r='255' g='0' b='51' a='255'/>", true, 1.0f},
                          {"<sunny r='256' g='0' b='51' a='255'/>", false, 0.0f},
                          {"<sunny r='255' g='0' b='51'/>", false, 0.0f},
                          {"<icy r='1' g='1' b='1' a='1'/>", false, 0.0f}};
    for (const Case& c : cases) {
        Config config(Tracks(std::string("<track id='1' name='A'><fog>") + c.look + "</fog></track>"));
        ColorRGBA colour;
        EXPECT_EQ(ReadTrackColor(config.Get(), 1, colour, "fog", "sunny"), c.expected) << c.look;
        EXPECT_FLOAT_EQ(colour.r, c.red) << c.look;
        if (c.expected) {
            EXPECT_FLOAT_EQ(colour.b, 0.2f);
            EXPECT_FLOAT_EQ(colour.a, 1.0f);
        }
    }
    Config config(Tracks("<track id='1' name='A'/>"));
    LogCapture log;
    ColorRGBA colour;
    EXPECT_FALSE(ReadTrackColor(config.Get(), 1, colour, "fog", "sunny"));
    EXPECT_TRUE(log.Contains("missing 'sunny' in 'fog' for track 1"));
}

TEST(TrackReaders, MeshListsTextureCopiesAndLensFlares)
{
    Config config(Tracks(
        "<track id='1' name='A'><meshes><cull name='a' max='5'/><other name='o'/><cull max='2'/></meshes>"
        "<texturecopy><texture src='s1' dst='d1'/><texture src='s2' dst='d2'/></texturecopy>"
        "<lensflares stretch='1.5'><flare name='f' position='0.5' size='2'/><glow name='g' position='1' size='1'/>"
        "</lensflares></track><track id='2' name='B'><lensflares stretch='4'/></track>"));
    std::vector<String> names;
    EXPECT_FALSE(ReadTrackMeshList(config.Get(), 1, "cull", names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Text(names[0]), "a");
    EXPECT_TRUE(names[1].IsEmpty());
    std::vector<String> meshNames;
    std::vector<float> values;
    EXPECT_FALSE(ReadTrackMeshNames(config.Get(), 1, "cull", meshNames, values));
    EXPECT_EQ(values, (std::vector<float> {5.0f, 2.0f}));
    std::vector<String> sources;
    std::vector<String> destinations;
    EXPECT_TRUE(ReadTextureCopies(config.Get(), 1, sources, destinations));
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_EQ(Text(destinations[1]), "d2");
    float stretch = 0.0f;
    std::vector<LensFlare> flares;
    EXPECT_TRUE(ReadLensFlares(config.Get(), stretch, flares, 1));
    EXPECT_FLOAT_EQ(stretch, 1.5f);
    ASSERT_EQ(flares.size(), 2u);
    EXPECT_EQ(Text(flares[1].name), "g");
    EXPECT_FALSE(ReadLensFlares(config.Get(), stretch, flares, 2));
    EXPECT_FALSE(ReadTextureCopies(config.Get(), 2, sources, destinations));
}

const char* const kEco =
    "<config><ecosystems>"
    "<eco edition='GOLD' track='Al'><system id='trees' type='t' modelfile='m' loddistances='100|400||250'/>"
    "<system id='rocks' type='r'/></eco>"
    "<eco edition='silver'><system id='silver' type='s' modelfile='m'/></eco>"
    "<eco><system id='all' type='a' modelfile='m' mincount='2' attach_to_group='g'/></eco>"
    "</ecosystems>"
    "<uvreplacements><replacementgroup><mesh id='any' from='f1' to='t1'/></replacementgroup>"
    "<replacementgroup edition='gold' weather='3'><mesh from='f2'/></replacementgroup>"
    "<replacementgroup track='Other'><mesh from='f3'/></replacementgroup></uvreplacements></config>";

TEST(EcoReaders, SystemsOfTheMatchingGroups)
{
    Config config(kEco);
    const std::vector<String> ids = ReadEcoSystemIds(config.Get(), "gold", "Alp");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(Text(ids[0]), "trees");
    EXPECT_EQ(Text(ids[2]), "all");
    EXPECT_EQ(ReadEcoSystemList(config.Get(), "silver", "Alp").size(), 2u);
    Config none("<config/>");
    EXPECT_TRUE(ReadEcoSystemList(none.Get(), "gold", "Alp").empty());
}

TEST(EcoReaders, SystemByIdSortsItsDistancesLargestFirst)
{
    Config config(kEco);
    EcoSystemDefinition trees;
    EXPECT_TRUE(ReadEcoSystemById(config.Get(), trees, "gold", "Alp", "trees"));
    EXPECT_EQ(trees.lodDistances, (std::vector<float> {400.0f, 250.0f, 100.0f}));
    EXPECT_EQ(Text(trees.id), "trees");
    EcoSystemDefinition all;
    EXPECT_TRUE(ReadEcoSystemById(config.Get(), all, "gold", "Alp", "all"));
    EXPECT_EQ(all.minCount, 2);
    EXPECT_EQ(Text(all.attachToGroup), "g");
    EcoSystemDefinition rocks;
    EXPECT_FALSE(ReadEcoSystemById(config.Get(), rocks, "gold", "Alp", "rocks"));
    EcoSystemDefinition missing;
    EXPECT_FALSE(ReadEcoSystemById(config.Get(), missing, "gold", "Alp", "nothing"));
    Config none("<config/>");
    EXPECT_FALSE(ReadEcoSystemById(none.Get(), missing, "gold", "Alp", "trees"));
}

// The race reads an entry's fog distance with its own reader; the track's
// reading of the same entry knows the attribute and reports nothing.
TEST(EcoReaders, SystemByIdKnowsTheFogDistance)
{
    Config config("<config><ecosystems><eco><system id='trees' type='simple' modelfile='m' alphafogdistance='40'"
                  " map='p' mapmesh='mm' mincount='1' maxcount='2' tmpinstancearea='1' cellsize='60'"
                  " attach_to_group='root' other='1'/></eco></ecosystems></config>");
    LogCapture log(gLogXml, LOG_WARNING);
    EcoSystemDefinition trees;
    EXPECT_TRUE(ReadEcoSystemById(config.Get(), trees, "demo", "demo", "trees"));
    EXPECT_FALSE(log.Contains("\"alphafogdistance\""));
    // An attribute no entry has is still reported.
    EXPECT_TRUE(log.Contains("undefined Attribute. \"other\""));
}

TEST(EcoReaders, DefinitionReadsOnlyTheGivenOutputs)
{
    TiXmlElement system("system");
    system.SetAttribute("id", "s");
    system.SetAttribute("type", "t");
    system.SetAttribute("modelfile", "m");
    system.SetAttribute("map", "p");
    system.SetAttribute("mapmesh", "mm");
    system.SetAttribute("mincount", "1");
    system.SetAttribute("maxcount", "2");
    system.SetAttribute("tmpinstancearea", "3");
    system.SetAttribute("alphafogdistance", "4");
    String id;
    String attach;
    float fog = 0.0f;
    EXPECT_TRUE(ReadEcoSystemDefinition(&system, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &fog, nullptr, &attach));
    EXPECT_EQ(Text(id), "s");
    EXPECT_FLOAT_EQ(fog, 4.0f);
    EXPECT_EQ(Text(attach), "root");
    int32_t minCount = 0;
    system.RemoveAttribute("mincount");
    EXPECT_FALSE(ReadEcoSystemDefinition(&system, nullptr, nullptr, nullptr, nullptr, nullptr, &minCount, nullptr,
                                         nullptr, nullptr, nullptr, nullptr));
}

TEST(EcoReaders, GroupsAcceptOnlyGroupChildren)
{
    TiXmlElement parent("p");
    parent.InsertEndChild(TiXmlElement("group"));
    parent.InsertEndChild(TiXmlElement("group"));
    std::vector<TiXmlElement*> groups;
    EXPECT_TRUE(ReadEcoSystemGroup(&parent, groups));
    EXPECT_EQ(groups.size(), 2u);
    parent.InsertEndChild(TiXmlElement("other"));
    groups.clear();
    EXPECT_FALSE(ReadEcoSystemGroup(&parent, groups));
    EXPECT_EQ(groups.size(), 2u);
}

TEST(EcoReaders, UvReplacementsOfUnfilteredGroupsApplyEverywhere)
{
    struct Case {
        const char* edition;
        const char* track;
        int32_t weather;
        std::vector<std::string> from;
    };
    const Case cases[] = {
        {"gold", "Alp", 3, {"f1", "f2"}},
        {"gold", "Alp", 4, {"f1"}},
        {"silver", "Other", 3, {"f1", "f3"}},
    };
    for (const Case& c : cases) {
        Config config(kEco);
        const std::vector<UvReplacement> list = ReadUvReplacements(config.Get(), c.edition, c.track, c.weather);
        ASSERT_EQ(list.size(), c.from.size()) << c.edition << c.track << c.weather;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(Text(list[i].from), c.from[i]);
    }
    Config config(kEco);
    EXPECT_EQ(Text(ReadUvReplacements(config.Get(), "x", "y", 1)[0].to), "t1");
    Config none("<config/>");
    EXPECT_TRUE(ReadUvReplacements(none.Get(), "gold", "Alp", 3).empty());
}

} // namespace ConfigReadersTestLocal
