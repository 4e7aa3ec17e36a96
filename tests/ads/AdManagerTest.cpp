/*
 * Exercises the ad manager as the hub between shown ads, player profiles and the texts that store
 * or send what was counted. Time passes through Update calls with made-up clock values; counts
 * gather for the current profile and move into its collection when the profile changes or a text
 * is requested. Records are separated by semicolons and their fields by commas, which is why names
 * holding those characters get tests of their own. The second half adds a renderer and scene
 * meshes, where banners replace textures and are counted through a camera.
 */
#include "ads/AdManager.h"

#include "ads/AdIdRecord.h"
#include "ads/AdManagerHost.h"
#include "ads/AdTestSupport.h"
#include "ads/world/AdSceneFiles.h"
#include "ads/world/AdSceneTestSupport.h"
#include "app/tasks/TaskManager.h"
#include "render/NullRenderer.h"
#include "scene/Node.h"
#include "support/StubTextureManager.h"
#include "support/TempFolder.h"
#include "core/codecs/Base64.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace AdManagerTestLocal {

using Ro3::AdManager;
using Ro3::String;

// Stands in for the application around the manager. Its answers are plain fields that a test can
// change between calls, and it records what the manager asks of it: the number of emergency log
// requests and the GUI ad provider last handed over.
class FakeHost : public Ro3::AdManagerHost {
public:
    Ro3::String GetGameId() override { return String("ski"); }
    Ro3::String GetEditionId() override { return String(edition.c_str()); }
    Ro3::String GetInstallationId() override { return String(installation.c_str()); }
    bool IsDeveloper() override { return developer; }
    int32_t GetOmraMode() override { return omraMode; }
    double GetTime() override { return time; }
    void RequestEmergencyLog() override { ++emergencyRequests; }
    void ServeGuiAds(Ro3::GuiAdProvider* provider) override { served = provider; }

    std::string edition = "de";
    std::string installation = "inst-1";
    bool developer = false;
    int32_t omraMode = 0;
    double time = 0.0;
    int emergencyRequests = 0;
    Ro3::GuiAdProvider* served = nullptr;
};

// Keeps empty parts, so the number of parts is the number of separators plus one: "p1,x," gives
// "p1", "x" and "". Tests rely on that to tell an empty last field from a missing one. Quotes have
// no meaning here, so a quoted name holding a separator would be cut apart.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string Decoded(const std::string& text)
{
    const Ro3::Array<uint8_t> bytes = Ro3::Base64Decode(String(text.c_str()));
    return std::string(reinterpret_cast<const char*>(bytes.GetElements()), static_cast<size_t>(bytes.GetQuantity()));
}

// A manager with GUI and mesh definitions but no profile file. The host is declared before the
// manager because members are destroyed in reverse order, and the manager keeps a pointer to it.
struct Fixture {
    FakeHost host;
    std::unique_ptr<AdManager> manager;

    Fixture()
    {
        // Handed to the manager and not deleted here, since a resource goes away with its last
        // handle.
        auto* resource = new Ro3::AdResource();
        AdTest::Definitions definitions(AdTest::GuiAndMeshConfig(), AdTest::GuiAndMeshBanners());
        definitions.Initialize(*resource);
        manager = std::make_unique<AdManager>(resource, nullptr, &host);
    }

    // Shows GUI slot 1 for two and a half seconds: a stopped ad still counts its last frame.
    void ShowSlot(double from)
    {
        manager->GetGuiStats()->GuiAdBegin(1, 1.0f, 1.0f);
        // The first update after the start sets the clock and adds nothing; the following steps of
        // 2.0 and 0.5 seconds make up the 2.5.
        manager->Update(from);
        manager->Update(from + 2.0);
        manager->GetGuiStats()->AdStop(1);
        manager->Update(from + 2.5);
    }
};

TEST(AdManager, StoredTextListsEveryProfileAndEndsWithTheAdId)
{
    Fixture f;
    EXPECT_EQ(f.host.served, f.manager.get()) << "the definitions have GUI ads";
    f.manager->SetProfile(String("p1"));
    f.ShowSlot(1.0);
    f.manager->GetPlayerStatistics()->AddRaceResult(3, 0, 0, 1, 100, 50, 1, 1, 1, 10, 5, 0);
    f.manager->SetProfile(String("p2"));
    const std::string text = f.manager->GetStatisticsText().GetText();
    const std::vector<std::string> records = Split(text, ';');
    // One record each for the empty profile the manager starts with, p1 and p2, then the ad id.
    ASSERT_EQ(records.size(), 4u) << text;
    const std::vector<std::string> empty = Split(records[0], ',');
    const std::vector<std::string> p1 = Split(records[1], ',');
    const std::vector<std::string> p2 = Split(records[2], ',');
    ASSERT_EQ(p1.size(), 3u);
    ASSERT_EQ(p2.size(), 3u);
    EXPECT_EQ(empty[0], "");
    EXPECT_EQ(p1[0], "p1");
    Ro3::AdCollection collection(String("p1"), String(p1[1].c_str()));
    ASSERT_EQ(collection.GetItemCount(), 1);
    EXPECT_EQ(collection.GetItems()[0]->GetTime(4), 2.5f) << "switching moved the GUI counts to p1";
    EXPECT_EQ(Decoded(p1[2]), "track=3;tournament=0;weather=0;mode=1;time=100;meters=50;starts=1;finishes=1;"
                              "laps=1;topspeed=10;maxjumpdist=5;crashes=0");
    EXPECT_EQ(p2[0], "p2");
    EXPECT_EQ(p2[2], "") << "a profile without race records ends in a comma";
    EXPECT_EQ(records[3], Ro3::AdIdRecord::Encode(String("ski"), String("de"), String("inst-1")).GetText());

    Fixture reloaded;
    reloaded.manager->LoadStatisticsText(String(text.c_str()));
    ASSERT_NE(reloaded.manager->FindCollection(String("p1")), nullptr);
    EXPECT_EQ(reloaded.manager->FindCollection(String("p1"))->GetItemCount(), 1);
    EXPECT_EQ(reloaded.host.emergencyRequests, 0);
    // Loading does not replace what is there: the same 2.5 seconds arrive a second time and the
    // existing item grows to 5.0, so a caller that loads twice counts twice.
    reloaded.manager->LoadStatisticsText(String(text.c_str()));
    EXPECT_EQ(reloaded.manager->FindCollection(String("p1"))->GetItems()[0]->GetTime(4), 5.0f)
        << "loading into an existing profile appends";
}

TEST(AdManager, LoadingChecksRecordShapesAndTheAdId)
{
    Fixture source;
    source.manager->SetProfile(String("p1"));
    source.ShowSlot(1.0);
    const std::string collection = Split(Split(source.manager->GetStatisticsText().GetText(), ';')[1], ',')[1];
    const std::string goodId = Ro3::AdIdRecord::Encode(String("ski"), String("de"), String("other")).GetText();
    const std::string otherEdition = Ro3::AdIdRecord::Encode(String("ski"), String("at"), String("inst-1")).GetText();
    struct Case {
        std::string text;
        bool p1Loaded;
        bool p3Loaded;
        bool severe;
        const char* message;
    };
    // A foreign installation is logged and still loads, but a foreign edition rejects the whole
    // text and counts as a severe error. A record with the wrong number of fields, here the four
    // of "p1,...,a,b", is skipped alone, and p3 after it loads although it has just two. A text
    // without an ad id at the end is accepted.
    const Case cases[] = {
        {"p1," + collection + ",;" + goodId, true, false, false, "AdID, wrong installationID found"},
        {"p1," + collection + ",;" + otherEdition, false, false, true,
         "AdManager::LoadStatisticsData: ERROR, failed ID check!"},
        {"p1," + collection + ",a,b;p3," + collection + ";" + goodId, false, true, false,
         "AdManager::LoadStatisticsData: ERROR, wrong data format"},
        {"p1," + collection, true, false, false, "loading statistics for 1 profiles"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The capture goes down to info level because the last case looks for a message that is
        // not an error.
        LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_INFO);
        f.manager->LoadStatisticsText(String(c.text.c_str()));
        Ro3::AdCollection* p1 = f.manager->FindCollection(String("p1"));
        Ro3::AdCollection* p3 = f.manager->FindCollection(String("p3"));
        EXPECT_EQ(p1 != nullptr && p1->GetItemCount() == 1, c.p1Loaded) << c.message;
        EXPECT_EQ(p3 != nullptr && p3->GetItemCount() == 1, c.p3Loaded) << c.message;
        EXPECT_EQ(f.host.emergencyRequests, c.severe ? 1 : 0) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
}

TEST(AdManager, NetworkTextIsDueEveryTenMinutesUnlessForced)
{
    Fixture f;
    f.host.time = 0.0;
    f.ShowSlot(1.0);
    EXPECT_FALSE(f.manager->GetNetworkText(false).IsEmpty()) << "the first text is due at once";
    f.host.time = 1000.0;
    // Clearing restarts the interval at the host's current time, so the next unforced text is due
    // at 1000 + 600 = 1600. Without this the interval would still run from the first text at time
    // 0 and 1599 would already be due.
    f.manager->ClearStatisticsData();
    EXPECT_EQ(f.manager->GetProfileEntryCount(), 1);
    f.ShowSlot(1001.0);
    struct Case {
        double time;
        bool force;
        bool expectData;
    };
    // The order of the rows matters. The forced text at 1599 neither uses up the counts nor moves
    // the due time, otherwise the unforced one at 1600 would come back empty.
    const Case cases[] = {{1599.0, false, false}, {1599.0, true, true}, {1600.0, false, true}};
    for (const Case& c : cases) {
        f.host.time = c.time;
        EXPECT_EQ(!f.manager->GetNetworkText(c.force).IsEmpty(), c.expectData) << c.time << " " << c.force;
    }
}

TEST(AdManager, NetworkRecordsNameTheInstallationForTheEmptyProfileAndSkipEmptyOnes)
{
    Fixture f;
    f.ShowSlot(1.0);
    f.manager->SetProfile(String("quiet"));
    f.manager->SetProfile(String("racer"));
    f.manager->GetPlayerStatistics()->AddRaceResult(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const std::string text = f.manager->GetNetworkText(true).GetText();
    const std::vector<std::string> records = Split(text, ';');
    // Three profiles exist, but "quiet" has neither ads nor races and gets no record.
    ASSERT_EQ(records.size(), 2u) << text;
    const std::vector<std::string> anonymous = Split(records[0], ',');
    ASSERT_EQ(anonymous.size(), 5u);
    // The empty profile has no name to send, so the installation id takes its place and the second
    // field is 0; a named profile has 1 there.
    EXPECT_EQ(anonymous[0], "inst-1");
    EXPECT_EQ(anonymous[1], "0");
    EXPECT_EQ(Ro3::AdCollection(String(), String(anonymous[2].c_str())).GetItemCount(), 1);
    EXPECT_EQ(anonymous[3], "");
    EXPECT_EQ(anonymous[4], "2");
    const std::vector<std::string> racer = Split(records[1], ',');
    ASSERT_EQ(racer.size(), 5u);
    EXPECT_EQ(racer[0], "racer");
    EXPECT_EQ(racer[1], "1");
    // The network form carries the twelve race values bare and in order, where the stored text
    // writes each with its key.
    EXPECT_EQ(Decoded(racer[3]), "1;2;3;4;5;6;7;8;9;10;11;12");
    EXPECT_EQ(racer[4], "2");

    Fixture idle;
    EXPECT_TRUE(idle.manager->GetNetworkText(true).IsEmpty());
}

TEST(AdManager, DevelopersStatisticsAreThrownAway)
{
    struct Case {
        bool developer;
        int32_t omraMode;
        bool sent;
    };
    // A developer's counts are kept just when the omra mode is set; for other players mode 0 is
    // enough.
    const Case cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.host.developer = c.developer;
        f.host.omraMode = c.omraMode;
        f.ShowSlot(1.0);
        EXPECT_EQ(!f.manager->GetNetworkText(true).IsEmpty(), c.sent) << c.developer << c.omraMode;
        // Refusing to send also empties the collection. The entry itself stays, so looking it up
        // must still succeed.
        Ro3::AdCollection* collection = f.manager->FindCollection(String());
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(collection->GetItemCount(), c.sent ? 1 : 0);
    }
}

TEST(AdManager, SevereErrorsDropEveryProfileAndAskForTheLogOutsideDeveloperMode)
{
    for (bool developer : {false, true}) {
        Fixture f;
        f.host.developer = developer;
        f.ShowSlot(1.0);
        // Switching away moves the slot's time into the empty profile's collection, so the check
        // below shows that profiles other than the current one are cleared too. Developers lose
        // their data in the same way; they are merely spared the log message and the emergency
        // request.
        f.manager->SetProfile(String("p"));
        LogCapture log;
        f.manager->ReportSevereError();
        EXPECT_EQ(f.manager->FindCollection(String())->GetItemCount(), 0);
        EXPECT_EQ(f.host.emergencyRequests, developer ? 0 : 1);
        EXPECT_EQ(log.Contains("A severe ERROR has occured in the OMRA system"), !developer);
    }
}

TEST(AdManager, FindGuiAdServesTheCurrentPlayersBanners)
{
    Fixture f;
    Ro3::GuiAdAccess* ad = f.manager->FindGuiAd(String("menu_ad_top"));
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->GetSlotId(), 1);
    EXPECT_STREQ(ad->GetImageFile().GetText(), "top.png");
    // The mesh target exists in the definitions, but a lookup by GUI name must not find it.
    EXPECT_EQ(f.manager->FindGuiAd(String("board")), nullptr);
    EXPECT_STREQ(f.manager->GetAdSystemPath().GetText(), "ads/");
    // Destroy takes the provider back from the host, which would otherwise go on holding a pointer
    // to a manager that is gone.
    f.manager->Destroy();
    EXPECT_EQ(f.host.served, nullptr);
}

TEST(AdManager, NicknamesHoldingSeparatorsSurviveTheStoredText)
{
    struct Case {
        const char* name;
        bool kept;
    };
    // A separator, an apostrophe inside the name or double quotes can be stored. A name starting
    // with an apostrophe, or one mixing both kinds of quote with a separator, is lost on the way.
    const Case cases[] = {{"plain", true}, {"a,b", true}, {"semi;colon", true}, {"it's", true},
                          {"say \"hi\"", true},
                          {"'lead", false}, {"both'\";", false}};
    for (const Case& c : cases) {
        Fixture source;
        source.manager->SetProfile(String(c.name));
        source.ShowSlot(1.0);
        source.manager->SetProfile(String("after"));
        source.ShowSlot(5.0);
        const String text = source.manager->GetStatisticsText();
        Fixture reloaded;
        LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_ERROR);
        reloaded.manager->LoadStatisticsText(text);
        Ro3::AdCollection* named = reloaded.manager->FindCollection(String(c.name));
        EXPECT_EQ(named != nullptr && named->GetItemCount() == 1, c.kept) << c.name << ": " << text.GetText();
        // A name that cannot be kept must cost no more than its own record: the profile written
        // after it still loads, with no format error and no emergency request.
        Ro3::AdCollection* after = reloaded.manager->FindCollection(String("after"));
        ASSERT_NE(after, nullptr) << c.name;
        EXPECT_EQ(after->GetItemCount(), 1) << c.name;
        EXPECT_FALSE(log.Contains("wrong data format")) << c.name;
        EXPECT_EQ(reloaded.host.emergencyRequests, 0) << c.name;
    }
}

TEST(AdManager, NetworkRecordsQuoteNamesHoldingSeparators)
{
    Fixture f;
    f.manager->SetProfile(String("a,b"));
    f.ShowSlot(1.0);
    f.manager->SetProfile(String("both'\";"));
    f.ShowSlot(5.0);
    f.manager->SetProfile(String("c"));
    f.ShowSlot(9.0);
    LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_ERROR);
    const std::string text = f.manager->GetNetworkText(true).GetText();
    const std::vector<std::string> records = Split(text, ';');
    ASSERT_EQ(records.size(), 2u) << text;
    // A name with a comma goes into single quotes and the whole record into double quotes; the
    // rfind at position 0 is a test for the prefix. Plain names such as "c" are sent without
    // quotes.
    EXPECT_EQ(records[0].rfind("\"'a,b',1,", 0), 0u) << records[0];
    EXPECT_EQ(records[0].back(), '"');
    EXPECT_EQ(records[1].rfind("c,1,", 0), 0u) << records[1];
    // The third profile with counts is left out of the text and named in the log, which explains
    // two records for three players.
    EXPECT_TRUE(log.Contains("profile name 'both'\";' cannot be sent"));
}

TEST(AdManager, AdLogAndStatisticsComeFromTheProfileFile)
{
    Fixture source;
    source.manager->SetProfile(String("p1"));
    source.ShowSlot(1.0);
    const std::string stored = source.manager->GetStatisticsText().GetText();
    struct Case {
        const char* logGame;
        int emergencyRequests;
    };
    // A log written for another game is a severe error, raised already while the manager is
    // constructed and not when the statistics are loaded later.
    const Case cases[] = {{"ski", 0}, {"snow", 1}};
    for (const Case& c : cases) {
        Ro3::AdLog seeded(String(), String(c.logGame), String("de"));
        // The attributes are in single quotes, so the stored text must not contain any; the plain
        // name p1 needs no quoting.
        const std::string document = "<profiles><adlog data='" + std::string(seeded.Encode().GetText()) +
                                     "'/><as data='" + stored + "'/></profiles>";
        ProfileTest::FakeHost profileHost;
        ProfileTest::TestProfileConfig store(&profileHost);
        store.Load(ProfileTest::ParseDocument(document));

        FakeHost host;
        auto* resource = new Ro3::AdResource();
        AdTest::Definitions definitions(AdTest::GuiAndMeshConfig(), AdTest::GuiAndMeshBanners());
        definitions.Initialize(*resource);
        // Constructed after the store and the host and therefore destroyed before them, as it
        // holds pointers to both.
        AdManager manager(resource, &store, &host);
        EXPECT_EQ(host.emergencyRequests, c.emergencyRequests) << c.logGame;
        Ro3::AdLog written(store.GetAdlogData(), String("ski"), String("de"));
        EXPECT_FALSE(written.IsInvalid()) << "the log is written back with this game's ids";
        // The seeded log held no banners, so these ids come from the definitions: the constructor
        // adds them and writes the log back to the store, even after rejecting the old one.
        EXPECT_EQ(written.GetBannerIds(), (std::vector<int32_t>{501, 502, 503}));

        manager.LoadStatisticsData(&store);
        ASSERT_NE(manager.FindCollection(String("p1")), nullptr) << c.logGame;
        EXPECT_EQ(manager.FindCollection(String("p1"))->GetItemCount(), 1);
    }
}

} // namespace AdManagerTestLocal

namespace AdManagerSceneTestLocal {

using AdSceneTest::MakeMesh;
using AdSceneTest::Quad;
using Ro3::AdManager;
using Ro3::Ptr;
using Ro3::String;

// Adds what scenes need to the plain host: file access, a task manager that may stay null, and a
// count of the sleeps the manager asks for.
class SceneHost : public AdManagerTestLocal::FakeHost {
public:
    Ro3::FileIO* GetFileAccess() override { return files; }
    Ro3::TaskManager* GetTaskManager() override { return tasks; }
    void SleepMilliseconds(int32_t milliseconds) override
    {
        ++sleeps;
        // Still passes the sleep on, so that real time goes by; the load limit test measures it.
        AdManagerTestLocal::FakeHost::SleepMilliseconds(milliseconds);
    }
    Ro3::FileIO* files = nullptr;
    Ro3::TaskManager* tasks = nullptr;
    int sleeps = 0;
};

// A manager over the replacement definitions, a track scene with their meshes
// and an ad folder holding the banner picture.
struct ManagerScene {
    TempFolder folder;
    Ptr<Ro3::FileIO> files;
    SceneHost host;
    std::unique_ptr<AdManager> manager;
    Ptr<Ro3::Node> root{new Ro3::Node()};
    Ro3::NullRenderer renderer{new Ro3Test::StubTextureManager(), nullptr};

    ManagerScene()
    {
        // The picture must be on disk before any scene is added, because AddScene loads it. A
        // constructor cannot use ASSERT macros, which return from the function, hence EXPECT.
        EXPECT_TRUE(AdSceneTest::WritePng(folder.Path() + "ads/board.png", 16, 8, 200, 40, 40));
        files = AdSceneTest::FolderAccess(folder.Path());
        host.files = files.Get();
        auto* resource = new Ro3::AdResource();
        AdTest::Definitions definitions(AdSceneTest::ReplacementConfig(), AdSceneTest::ReplacementBanners());
        EXPECT_TRUE(definitions.Initialize(*resource));
        manager = std::make_unique<AdManager>(resource, nullptr, &host);
        for (const char* name : {"board", "gap"})
            root->AttachChild(MakeMesh(Quad(-5, -5, 5, 5, -10), name, "adUV").Get());
    }
    String TextureOf(const char* name)
    {
        // The cast is unchecked and the child is not tested for null, so the name must be that of
        // a mesh attached in the constructor. "own0" is the mesh's own texture; a banner's file
        // name means it was replaced.
        return static_cast<Ro3::LMesh*>(root->GetChildByName(String(name)))->GetEffect(0)->GetTexture(0)->GetName();
    }
};

TEST(AdManagerScenes, AnActiveSceneCountsItsBannersWithItsCameraAndHandsThemToThePlayerWhenRemoved)
{
    ManagerScene scene;
    scene.manager->SetRenderer(&scene.renderer);
    scene.manager->AddScene(scene.root.Get(), 1);
    ASSERT_EQ(scene.manager->GetSceneCount(), 1);
    EXPECT_STREQ(scene.TextureOf("board").GetText(), "board.png");
    Ro3::AdStatsWorld* stats = scene.manager->FindWorldStats(scene.root.Get());
    ASSERT_NE(stats, nullptr);
    // Two meshes are attached but just the board has a banner, so a single slot is counted.
    ASSERT_EQ(stats->GetSlotQuantity(), 1);
    auto camera = AdSceneTest::LookDownZ();
    scene.manager->SetCamera(nullptr, camera.Get());
    // Not counted before the scene is switched on.
    scene.manager->Update(1.0);
    scene.manager->Update(1.5);
    EXPECT_EQ(stats->GetSlot(0)->GetTimeSum(), 0.0f);
    scene.manager->SetSceneActive(scene.root.Get(), true);
    // 51 updates from 2.00 to 3.00 give 50 steps of 0.02, which is one second. The half second
    // between the last inactive update at 1.5 and the first active one at 2.0 is not added.
    for (int i = 0; i <= 50; ++i)
        scene.manager->Update(2.0 + 0.02 * i);
    EXPECT_NEAR(stats->GetSlot(0)->GetTimeSum(), 1.0f, 1e-3f);
    // Removal hands the counted time to the current player's collection, which is where it is read
    // from now on.
    scene.manager->RemoveScene(scene.root.Get());
    EXPECT_EQ(scene.manager->GetSceneCount(), 0);
    Ro3::AdCollection* collection = scene.manager->FindCollection(String());
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->GetItemCount(), 1);
    EXPECT_EQ(collection->GetItems()[0]->GetSlotId(), 3);
    EXPECT_NEAR(collection->GetItems()[0]->GetTimeSum(), 1.0f, 1e-3f);
}

TEST(AdManagerScenes, NoSceneIsAddedWithoutSceneOrRenderer)
{
    ManagerScene scene;
    LogCapture log;
    scene.manager->AddScene(scene.root.Get(), 1);
    EXPECT_TRUE(log.Contains(std::string("AdManager::AddScene: renderer is null")));
    scene.manager->SetRenderer(&scene.renderer);
    scene.manager->AddScene(nullptr, 1);
    EXPECT_TRUE(log.Contains(std::string("AdManager::AddScene: scene is null")));
    EXPECT_EQ(scene.manager->GetSceneCount(), 0);
    // Neither refused call may have touched the meshes: the board still shows its own texture.
    EXPECT_STREQ(scene.TextureOf("board").GetText(), "own0");
}

TEST(AdManagerScenes, TakingTheRendererAwayRemovesEveryScene)
{
    ManagerScene scene;
    scene.manager->SetRenderer(&scene.renderer);
    Ptr<Ro3::Node> second(new Ro3::Node());
    scene.manager->AddScene(scene.root.Get(), 1);
    scene.manager->AddScene(second.Get(), 1);
    // The same root may be added twice and then counts as two scenes.
    scene.manager->AddScene(scene.root.Get(), 1);
    ASSERT_EQ(scene.manager->GetSceneCount(), 3);
    // Removes both entries of this root at once, taking the count from 3 to 1, and leaves the
    // second scene for the renderer check.
    scene.manager->RemoveScene(scene.root.Get());
    EXPECT_EQ(scene.manager->GetSceneCount(), 1);
    scene.manager->SetRenderer(nullptr);
    EXPECT_EQ(scene.manager->GetSceneCount(), 0);
}

TEST(AdManagerScenes, PicturesThatNeverFinishLoadingAreGivenUpAfterTheLimit)
{
    ManagerScene scene;
    // A task manager that is never started: its loads never run.
    Ro3::TaskManager stalled;
    scene.host.tasks = &stalled;
    scene.manager->SetRenderer(&scene.renderer);
    // Has to be set before AddScene, since the waiting happens inside that call.
    scene.manager->SetSceneLoadLimit(0.3);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    scene.manager->AddScene(scene.root.Get(), 1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took.count(), 0.3);
    // It waits in sleeps of 100 ms and gives up at the limit: at most three of
    // them, however long a busy machine makes each; a manager that waited on
    // past the limit would sleep on.
    EXPECT_GE(scene.host.sleeps, 1);
    EXPECT_LE(scene.host.sleeps, 3);
    EXPECT_TRUE(log.Contains(std::string("AdManager::AddScene: banner pictures not loaded after 0.3 seconds")));
    EXPECT_TRUE(log.Contains(std::string("AdReplacer:: gave up loading replacement texture 'board.png'")));
    // The scene is set up all the same; the board keeps its own texture and
    // the removable mesh without banner is hidden.
    ASSERT_EQ(scene.manager->GetSceneCount(), 1);
    EXPECT_STREQ(scene.TextureOf("board").GetText(), "own0");
    EXPECT_TRUE(scene.root->GetChildByName(String("gap"))->GetForceCull());
}

} // namespace AdManagerSceneTestLocal
