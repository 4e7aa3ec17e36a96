#include "app/application/ApplicationConfigHost.h"

#include "app/application/Application.h"
#include "app/application/ApplicationTestDoubles.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemTestDouble.h"
#include "core/files/FileIO.h"
#include "support/ServiceFactoriesScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApplicationConfigHostTestLocal {

using namespace Ro3Test;
using Ro3::String;

namespace {

const char* const kConfig = R"(<appconfig><editions><edition id="gold"/></editions><tracks>
  <track id="1" name="hill"/><track id="2" name="valley"/><track id="3" name="glacier"/>
  <track id="4" name="ridge" hasActiveTournament="0"/><track id="5" name="peak"/>
</tracks></appconfig>)";

// An application started as the program starts it, on a configuration with
// five tracks, and a menu mode that is not open yet.
struct StartedApplication {
    ServiceFactoriesScope services;
    StartedApplication() : app(journal), menu(journal, "menu")
    {
        EXPECT_TRUE(system.Adopt(&app));
        folder.Write("AppConfig.xml", kConfig);
        files = new Ro3::FileIO();
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        Ro3::CommandLineOptions options(
            ("game.exe -game Ski -edition gold -language en -omrapath o -profileconfig " + folder.Path() + "p.xml")
                .c_str());
        started = app.PreStartup(files, &options);
    }
    ~StartedApplication()
    {
        app.CloseAllModes();
        Ro3::GetServiceFactories().Clear();
    }
    TestProfile& Profile() { return static_cast<TestProfileConfig*>(app.GetProfileConfig())->profile; }
    std::vector<std::string> Neighbours()
    {
        String before2 = "x", before1 = "x", after1 = "x", after2 = "x";
        app.GetAppConfig()->GetNeighbourTracks(&before2, &before1, &after1, &after2);
        return {before2.GetText(), before1.GetText(), after1.GetText(), after2.GetText()};
    }

    Journal journal;
    TestSystem system;
    TempFolder folder;
    Ro3::Ptr<Ro3::FileIO> files;
    TestApplication app;
    MenuJournalMode menu;
    bool started = false;
};

} // namespace

TEST(ApplicationConfigHost, TheStartedConfigurationFindsTheProfilesTrackAndTheOpenMenusTournaments)
{
    StartedApplication s;
    ASSERT_TRUE(s.started);
    s.Profile().selectedTrack = "glacier";
    s.Profile().selectedRaceType = 1;
    // Race type 1 takes every track: the selection comes from the active profile.
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"hill", "valley", "ridge", "peak"}));

    // A tournament race type asks the menu, and no menu is open yet.
    s.Profile().selectedRaceType = 2;
    s.menu.tournaments = {{1, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}};
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"", "", "", ""}));

    s.app.OpenMode(&s.menu, nullptr);
    // Valley's tournament is of kind 3; ridge has no active tournament.
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"", "hill", "peak", ""}));
    s.Profile().selectedRaceType = 4;
    s.Profile().selectedTrack = "valley";
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"", "", "", ""}));
    s.menu.tournaments.insert({1, 3});
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"", "hill", "", ""}));

    // Once the menu is closed, its table is not asked any more.
    s.app.CloseMode(&s.menu);
    EXPECT_EQ(s.Neighbours(), (std::vector<std::string>{"", "", "", ""}));
}

TEST(ApplicationConfigHost, WithoutAnActiveProfileThereIsNoSelection)
{
    Journal journal;
    TestApplication app(journal);
    Ro3::ApplicationConfigHost host(app);
    String track = "kept";
    int32_t raceType = 7;
    EXPECT_FALSE(host.GetSelectedTrack(track, raceType));
    EXPECT_EQ(track, String("kept"));
    EXPECT_EQ(raceType, 7);
    // Every configured track is offered as it is named.
    int32_t id = 9;
    String name = "hill";
    EXPECT_TRUE(host.CheckTrackScene(id, name, "hill_dir"));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(name, String("hill"));
    EXPECT_FALSE(host.FindTournament(1, 2));
}

} // namespace ApplicationConfigHostTestLocal
