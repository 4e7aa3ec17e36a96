/*
 * Checks how the application gets from its command line to its open modes. The tests of PreStartup
 * write files into a temporary folder, pass a command line and judge the result by return value,
 * captured log and getters. The tests that open modes install factories for journal-writing modes,
 * let a TestSystem adopt the application, call Startup and then read the order of modes from the
 * mode list or the shared journal. Initial mode names, resolutions and screen ratios are checked
 * straight against their parsers with tables of cases.
 */
#include "app/application/Application.h"
#include "app/application/DisplayModeChoice.h"
#include "app/application/InitialModeTable.h"
#include "app/application/ServiceFactories.h"
#include "app/config/SystemConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/startup/CommandLineOptions.h"
#include "app/text/StringTable.h"
#include "app/application/ApplicationTestDoubles.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ServiceFactoriesScope.h"
#include "app/system/SystemTestDouble.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace ApplicationStartupTestLocal {

using namespace Ro3Test;
using Ro3::String;

namespace {

// Gold is the sole edition here, so a command line with another edition has to fail. There is no
// chat element, which leaves it to xmpp/xmppconfig.xml to bring one in.
const char* const kAppConfig = R"(<appconfig>
  <editions><edition id="gold"/></editions>
  <systemconfig/>
</appconfig>)";

// Content files in a folder the file access searches.
struct Content {
    // The folder is constructed before the body runs, because members are built ahead of it, so
    // its path can be registered as a search path first and the file written afterwards.
    Content() : files(new Ro3::FileIO())
    {
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        folder.Write("AppConfig.xml", kAppConfig);
    }
    // Gives a command line with all the options PreStartup insists on, so a test adds just the one
    // it is about. The extra text goes last, after a space. The folder path and the file name are
    // joined without a separator, so Path() has to end in one. No ProfileConfig.xml is written by
    // this struct, and PreStartup is still expected to succeed.
    std::string Options(const std::string& extra = "") const
    {
        return "game.exe -game Ski -edition gold -language en -omrapath omra -profileconfig " + folder.Path() +
               "ProfileConfig.xml " + extra;
    }

    // Declared before the file access, so it is destroyed after this struct has let go of its
    // pointer to that object.
    TempFolder folder;
    Ro3::Ptr<Ro3::FileIO> files;
};

// Lists the open modes from index 0 upwards, so the last name is the top mode. The cast is
// unchecked: it holds only while the open modes are JournalMode objects, which is why tests supply
// their modes through factories or as locals of that type.
std::vector<std::string> ModeNames(const Ro3::Application& app)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < app.GetOpenModeCount(); ++i)
        names.push_back(static_cast<JournalMode*>(app.GetOpenMode(i))->name);
    return names;
}

} // namespace

TEST(ApplicationStartup, RequiredOptionsAreReadInOrder)
{
    // Each row adds one option to the row before and expects the complaint to move on to the next
    // missing one. The edition shows up in the log from the third row on, so it is logged before
    // the language is asked for.
    struct Case {
        const char* commandLine;
        const char* error;
        bool editionLogged;
    } cases[] = {
        {"game.exe", "missing -game", false},
        {"game.exe -game Ski", "missing -edition", false},
        {"game.exe -game Ski -edition gold", "missing -language", true},
        {"game.exe -game Ski -edition gold -language en", "missing -omrapath", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        LogCapture log;
        Journal journal;
        TestApplication app(journal);
        Ro3::CommandLineOptions options(c.commandLine);
        // A null file access is enough here, as the start is expected to stop at a missing option
        // in these cases.
        EXPECT_FALSE(app.PreStartup(nullptr, &options));
        EXPECT_TRUE(log.Contains(c.error));
        EXPECT_EQ(log.Contains("Edition=gold"), c.editionLogged);
    }
}

TEST(ApplicationStartup, PreStartupLoadsTheConfigurationsAndGoesOnWithoutChatFiles)
{
    Content content;
    LogCapture log;
    Journal journal;
    TestApplication app(journal);
    // The branding is given with an XML entity and has to arrive decoded: a&amp;b on the command
    // line becomes a&b in the properties.
    Ro3::CommandLineOptions options(content.Options("-developer 1 -branding a&amp;b").c_str());
    ASSERT_TRUE(app.PreStartup(content.files, &options));
    EXPECT_TRUE(log.Contains("!!!DEVELOPER MODE!!!"));
    // The chat configuration was not written to the folder. Its absence is logged and remembered
    // in the chat flag, but PreStartup still returns true.
    EXPECT_TRUE(log.Contains("Application::PreStartup: failed to load 'xmpp/xmppconfig.xml'"));
    EXPECT_FALSE(app.AreChatFilesLoaded());
    ASSERT_NE(app.GetAppConfig(), nullptr);
    ASSERT_NE(app.GetProfileConfig(), nullptr);
    // The path is put together from the option and the edition in capitals: omra, then GOLD, with
    // a slash after both.
    EXPECT_STREQ(app.GetOmraPath().GetText(), "omra/GOLD/");
    Ro3::PropertyContainer* properties = app.GetProperties();
    EXPECT_STREQ(properties->GetString("game").GetText(), "Ski");
    EXPECT_STREQ(properties->GetString("language").GetText(), "en");
    EXPECT_STREQ(properties->GetString("versionhash").GetText(), "developer.1.developer");
    EXPECT_STREQ(properties->GetString("branding").GetText(), "a&b");
}

TEST(ApplicationStartup, AChatConfigurationIsMergedIn)
{
    Content content;
    // Has to be written before PreStartup, which looks for the file under this default name. Its
    // presence is what turns the chat flag to true, compared with the test above.
    content.folder.Write("xmpp/xmppconfig.xml", "<appconfig><chat id=\"c\"/></appconfig>");
    Journal journal;
    TestApplication app(journal);
    Ro3::CommandLineOptions options(content.Options().c_str());
    ASSERT_TRUE(app.PreStartup(content.files, &options));
    EXPECT_TRUE(app.AreChatFilesLoaded());
}

TEST(ApplicationStartup, AnUnknownEditionOrAMissingConfigurationStopsTheStart)
{
    Content content;
    {
        LogCapture log;
        Journal journal;
        TestApplication app(journal);
        // The other required options are present, so the unknown edition is what stops the start.
        // The profile configuration named here does not exist either, but the edition message is
        // the one expected.
        Ro3::CommandLineOptions options(
            ("game.exe -game Ski -edition silver -language en -omrapath o -profileconfig " + content.folder.Path() +
             "p.xml")
                .c_str());
        EXPECT_FALSE(app.PreStartup(content.files, &options));
        EXPECT_TRUE(log.Contains("Edition 'silver' not found in appconfig!"));
    }
    {
        LogCapture log;
        Journal journal;
        TestApplication app(journal);
        // The edition is valid this time, but the option points away from the AppConfig.xml in the
        // folder to a name that was not written.
        Ro3::CommandLineOptions options(content.Options("-appconfig Missing.xml").c_str());
        EXPECT_FALSE(app.PreStartup(content.files, &options));
        EXPECT_TRUE(log.Contains("Application::PreStartup(): could not load application configuration"));
    }
}

TEST(ApplicationStartup, TheStringTableTakesTheNamedChatStrings)
{
    Content content;
    content.folder.Write("strings.xml", "<strings><group><s id=\"a\">main</s></group></strings>");
    content.folder.Write("chat/mine.xml", "<strings><group><s id=\"b\">chat</s></group></strings>");
    Journal journal;
    TestApplication app(journal);
    // Names a chat string file in place of the default xmpp/xmppstrings.xml. Ids from both files
    // must then be found in one table: a from strings.xml and b from chat/mine.xml.
    Ro3::CommandLineOptions options(content.Options("-xmppstrings chat/mine.xml").c_str());
    ASSERT_TRUE(app.PreStartup(content.files, &options));
    // The caller owns the table that CreateStringTable returns, hence the unique_ptr.
    std::unique_ptr<Ro3::StringTable> table(app.CreateStringTable(content.files, &options));
    std::wstring text;
    EXPECT_TRUE(table->GetString(text, "a"));
    EXPECT_EQ(text, L"main");
    EXPECT_TRUE(table->GetString(text, "b"));
    EXPECT_EQ(text, L"chat");

    // Started only now, so the message checked below comes from the second table and not from the
    // first or from PreStartup.
    LogCapture log;
    // Without the option the default chat file name is tried. That file is not in the folder, so
    // the failure is logged, yet a table is still built.
    Ro3::CommandLineOptions withoutChat(content.Options().c_str());
    std::unique_ptr<Ro3::StringTable> plain(app.CreateStringTable(content.files, &withoutChat));
    EXPECT_TRUE(log.Contains("Application::CreateStringTable: failed to load 'xmpp/xmppstrings.xml'"));
    EXPECT_FALSE(app.AreChatFilesLoaded());
}

TEST(ApplicationStartup, TheChatModeStaysOnTopWithTheCommonModeBelowIt)
{
    ServiceFactoriesScope services;
    Journal journal;
    Ro3::ServiceFactories& factories = Ro3::GetServiceFactories();
    // The factories capture the local journal by reference, so they must not be called after this
    // test has ended. Clear() at the end drops them.
    factories.menuMode = [&] { return new JournalMode(journal, "menu"); };
    factories.commonMode = [&] { return new JournalMode(journal, "common"); };
    factories.xmppMode = [&] { return new JournalMode(journal, "chat"); };
    {
        // The inner block makes the application and the system go away before the factories are
        // cleared. The system is declared first and so outlives the application it adopted.
        TestSystem system;
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        ASSERT_TRUE(app.Startup(nullptr));
        // These two modes live on the stack and are destroyed before the application, so they must
        // be closed by then.
        JournalMode race(journal, "race");
        JournalMode other(journal, "other");

        // The chat mode is opened first on purpose: the common mode opened after it must still be
        // placed below it.
        app.OpenMode(app.GetXmppMode(), nullptr);
        app.OpenMode(app.GetCommonMode(), nullptr);
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"common", "chat"}));
        app.OpenMode(app.GetMenuMode(), nullptr);
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"menu", "common", "chat"}));
        // A newly opened ordinary mode goes above the earlier ordinary ones but under the common
        // mode: menu, race, common, chat.
        app.OpenMode(&race, nullptr);
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"menu", "race", "common", "chat"}));

        LogCapture log;
        // Opening a mode that is already in the list, or closing one that is not, is refused with
        // a log message.
        app.OpenMode(&race, nullptr);
        EXPECT_TRUE(log.Contains("Application::OpenMode failed, mode already open"));
        app.CloseMode(&other);
        EXPECT_TRUE(log.Contains("Application::CloseMode failed, passed mode not found"));

        // Drops the entries from the openings, so the comparison below sees the closing order
        // alone. It runs from the top mode down to the bottom one.
        journal.clear();
        app.CloseAllModes();
        EXPECT_EQ(journal, (Journal{"close:chat", "close:common", "close:race", "close:menu"}));
        EXPECT_EQ(app.GetOpenModeCount(), 0);

        // Without the chat mode the common mode is the top one.
        app.OpenMode(app.GetCommonMode(), nullptr);
        // With no chat mode in the list, the order still depends on the common mode: other is
        // opened later but ends up below it.
        app.OpenMode(&other, nullptr);
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"other", "common"}));
        app.CloseAllModes();
    }
    factories.Clear();
}

TEST(ApplicationStartup, OpenMenuOpensMenuChatAndCommonModes)
{
    ServiceFactoriesScope services;
    Journal journal;
    Ro3::ServiceFactories& factories = Ro3::GetServiceFactories();
    factories.menuMode = [&] { return new JournalMode(journal, "menu"); };
    factories.commonMode = [&] { return new JournalMode(journal, "common"); };
    factories.xmppMode = [&] { return new JournalMode(journal, "chat"); };
    {
        TestSystem system;
        // Raised beforehand so that the check below can show OpenInitialMode lowering it.
        system.SetSharedFlag(true);
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        ASSERT_TRUE(app.Startup(nullptr));
        // PostStartup is not called in this test, so no initial mode has been chosen from a
        // command line. That default case opens the menu together with the common and chat modes.
        app.OpenInitialMode();
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"menu", "common", "chat"}));
        EXPECT_FALSE(system.GetSharedFlag());
        app.CloseAllModes();
    }
    factories.Clear();
}

TEST(ApplicationStartup, InitialModeNamesIgnoreCase)
{
    struct Case {
        const char* value;
        int32_t mode;
    } cases[] = {{"menumode", 2}, {"MENUMODE", 2}, {"ValidationMode", 3}, {"benchmarkmode", 4},
                 {"tvmode", 7},   {"ecotestmode", 9}, {"conversionmode", 10}, {"splashmode", 0},
                 {"nomode", 0},   {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Ro3::InitialModeTable::Find(c.value), c.mode);
    }
}

TEST(ApplicationStartup, PostStartupChoosesTheInitialMode)
{
    struct Case {
        const char* options;
        int32_t mode;
        int32_t fps;
    } cases[] = {
        {"-initialmode MenuMode", 2, 0},
        {"-initialmode unknown", 0, 0},
        {"-initialmode benchmarkmode -fps 30", 4, 30},
        {"-initialmode menumode -privatetournament 12 -nickname Ann", 8, 0},
        {"-privatetournament 12", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Journal journal;
        TestSystem system;
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        Ro3::CommandLineOptions options((std::string("game.exe ") + c.options).c_str());
        EXPECT_TRUE(app.PostStartup(&options));
        // The start is visible in two ways, through the application object and through the static
        // IsStarted(), and both must be set after PostStartup.
        EXPECT_TRUE(app.IsStartedFlag());
        EXPECT_TRUE(Ro3::Application::IsStarted());
        EXPECT_EQ(app.GetInitialMode(), c.mode);
        EXPECT_EQ(app.GetBenchmarkFps(), c.fps);
    }
}

TEST(ApplicationStartup, DisplayModeTextsAreParsed)
{
    struct Resolution {
        const char* text;
        bool parsed;
        int32_t width;
        // Empty parts between the separators are skipped, so 800xx600 still yields two numbers and
        // is accepted. One part, as in 1024, or three, as in 1x2x3, is refused.
        int32_t height;
    } resolutions[] = {{"1024x768", true, 1024, 768}, {"800xx600", true, 800, 600}, {"1024", false, 0, 0},
                       {"1x2x3", false, 0, 0},        {"", false, 0, 0}};
    for (const Resolution& c : resolutions) {
        SCOPED_TRACE(c.text);
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(Ro3::DisplayModeChoice::ParseResolution(c.text, width, height), c.parsed);
        // On a refused text only the return value is checked, so callers should not rely on what
        // width and height hold then.
        if (c.parsed) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
    struct Ratio {
        const char* text;
        // Zero means the text was refused. 1:1 and 27:10 (2.7) are accepted while 1:2 (0.5) and
        // 3:1 are not, so the limits lie between 0.5 and 1 and between 2.7 and 3. A zero divisor,
        // as in 5:0, and a missing second number also give zero.
        float ratio;
    } ratios[] = {{"16:9", 16.0f / 9.0f}, {"4:3", 4.0f / 3.0f}, {"3:1", 0.0f}, {"1:2", 0.0f},
                  {"5:0", 0.0f},          {"16", 0.0f},         {"1:1", 1.0f}, {"27:10", 2.7f}};
    for (const Ratio& c : ratios) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(Ro3::DisplayModeChoice::ParseScreenRatio(c.text), c.ratio);
    }
}

TEST(ApplicationStartup, TheDisplayModeComesFromTheSystemConfiguration)
{
    // The first row sets everything. In the second, a missing resolution falls back to 640x480, -1
    // becomes 32 bits and 60 for the refresh rate, and the ratio is taken from
    // developer_screenratio because there is no screenratio.
    struct Case {
        const char* selections;
        int32_t width;
        int32_t height;
        int32_t bits;
        bool fullScreen;
        int32_t refresh;
        float ratio;
    } cases[] = {
        {R"(<attribute id="resolution" selected="1280x1024"/><attribute id="colordepth" selected="16"/>
            <attribute id="fullscreen" selected="on"/><attribute id="refresh" selected="75"/>
            <attribute id="screenratio" selected="16:9"/>)",
         1280, 1024, 16, true, 75, 16.0f / 9.0f},
        {R"(<attribute id="colordepth" selected="-1"/><attribute id="refresh" selected="-1"/>
            <attribute id="fullscreen" selected="off"/><attribute id="developer_screenratio" selected="4:3"/>)",
         640, 480, 32, false, 60, 4.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selections);
        TiXmlDocument* document = new TiXmlDocument("SystemConfig.xml");
        // The rows hold bare attribute elements, so they are wrapped in a root element to make one
        // document.
        document->Parse((std::string("<systemconfig>") + c.selections + "</systemconfig>").c_str());
        Ro3::SystemConfig config(document, nullptr);
        const Ro3::DisplaySettings settings = Ro3::DisplayModeChoice::Read(config);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(settings.bitsPerPixel, c.bits);
        EXPECT_EQ(settings.fullScreen, c.fullScreen);
        EXPECT_EQ(settings.refreshRate, c.refresh);
        EXPECT_FLOAT_EQ(settings.screenRatio, c.ratio);
    }
}

TEST(ApplicationStartup, PathsAndNames)
{
    Journal journal;
    TestSystem system;
    TestApplication app(journal);
    // The game name is given in mixed case and comes back in lower case in the scene file names
    // further down.
    ASSERT_TRUE(system.Adopt(&app, "game.exe -game SkiGame"));
    // A missing slash is added at the end, but an empty path stays empty, so it does not turn into
    // the root folder.
    app.SetOmraPath("content/ads");
    EXPECT_STREQ(app.GetOmraPath().GetText(), "content/ads/");
    app.SetOmraPath("");
    EXPECT_STREQ(app.GetOmraPath().GetText(), "");
    // The path already ends in a slash, and no second one is added before the edition, which is
    // put in capitals.
    app.SetOmraPathForEdition("ads/", "gold");
    EXPECT_STREQ(app.GetOmraPath().GetText(), "ads/GOLD/");
    String name;
    // The name is made of scene folder, part and game name: hill, terrain and SkiGame give
    // scene/hill/terrain_skigame. The last argument decides whether the .wmof extension follows.
    app.BuildSceneFileName(name, "hill", "terrain", true);
    EXPECT_STREQ(name.GetText(), "scene/hill/terrain_skigame.wmof");
    app.BuildSceneFileName(name, "hill", "terrain", false);
    EXPECT_STREQ(name.GetText(), "scene/hill/terrain_skigame");
    EXPECT_EQ(app.GetSession(0), nullptr);
}

TEST(ApplicationStartup, CloseSplashOpensTheLoadingMode)
{
    ServiceFactoriesScope services;
    Journal journal;
    Ro3::GetServiceFactories().splashMode = [&] { return new JournalMode(journal, "splash"); };
    {
        TestSystem system;
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        ASSERT_TRUE(app.Startup(nullptr));
        app.OpenMode(app.GetSplashMode(), nullptr);
        // Removes the entry for opening the splash mode, leaving only what CloseSplash causes.
        journal.clear();
        app.CloseSplash();
        // The splash mode is closed before the loading mode opens. The loading mode comes from
        // TestApplication::CreateLoadingMode, so no factory is set for it.
        EXPECT_EQ(journal, (Journal{"close:splash", "open:loading"}));
        EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"loading"}));
        app.CloseAllModes();
    }
    Ro3::GetServiceFactories().Clear();
}

TEST(ApplicationStartup, TheValidationModeNeedsATrackAndWeatherOrATournament)
{
    ServiceFactoriesScope services;
    Journal journal;
    std::vector<std::string> created;
    Ro3::ServiceFactories& factories = Ro3::GetServiceFactories();
    factories.commonMode = [&] { return new JournalMode(journal, "common"); };
    factories.raceMode = [&] { return new JournalMode(journal, "race"); };
    // Writes the arguments down as one text, so a row can compare all of them at once: track,
    // weather, tournament, armed or not, and whether a race mode was passed.
    factories.validationMode = [&](Ro3::Mode* race, int32_t track, int32_t weather, int32_t tournament, bool armed) {
        created.push_back(std::to_string(track) + "," + std::to_string(weather) + "," + std::to_string(tournament) +
                          "," + (armed ? "armed" : "unarmed") + (race != nullptr ? ",race" : ""));
        return new JournalMode(journal, "validation");
    };
    struct Case {
        const char* options;
        const char* created;
    } cases[] = {
        {"-trackid 4 -weatherid 2", "4,2,-1,armed,race"},
        {"-tournamentid 9 -armed 0", "0,0,9,unarmed,race"},
        {"-trackid 4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        created.clear();
        LogCapture log;
        TestSystem system;
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        Ro3::CommandLineOptions options((std::string("game.exe -game Ski -initialmode validationmode ") + c.options).c_str());
        // OpenInitialMode takes no arguments, so the options are also made available through the
        // system. It is given a plain pointer, so they must stay alive while the modes are opened.
        system.options = &options;
        ASSERT_TRUE(app.Startup(&options));
        ASSERT_TRUE(app.PostStartup(&options));
        app.OpenInitialMode();
        if (c.created != nullptr) {
            EXPECT_EQ(created, (std::vector<std::string>{c.created}));
            // No chat factory is installed here, so the common mode is the top one, above the
            // validation mode.
            EXPECT_EQ(ModeNames(app), (std::vector<std::string>{"validation", "common"}));
        } else {
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(log.Contains("can not open validation mode, missing parameter trackid or weatherid"));
            // A refused validation mode must not leave a common mode open on its own.
            EXPECT_EQ(app.GetOpenModeCount(), 0);
        }
        app.CloseAllModes();
    }
    factories.Clear();
}

} // namespace ApplicationStartupTestLocal
