/*
 * Checks an Application over its lifetime: loading configuration and GUI files, taking its version
 * hash, playing menu music, showing console pages, and storing statistics and dropping its
 * resource manager at the end. The tests write small files to temporary folders, start the
 * application on them with a command line, and read the results from a Journal, a captured log or
 * the application's own getters. Several build the application in an inner block, because what
 * they check happens on its destruction or because a global factory or host may be withdrawn only
 * afterwards.
 */
#include "app/application/Application.h"
#include "app/application/ConsoleCycling.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SessionErrors.h"
#include "app/application/SoundChannelAccess.h"
#include "app/console/ConsolePage.h"
#include "app/console/PropertyContainer.h"
#include "app/modes/ModeHost.h"
#include "app/resources/Resource.h"
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "app/application/ApplicationTestDoubles.h"
#include "app/system/SystemTestDouble.h"
#include "app/watchdog/Watchdog.h"
#include "core/files/FileIO.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ServiceFactoriesScope.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ApplicationLifeTestLocal {

using namespace Ro3Test;
using Ro3::String;

namespace {

// Keeps each text as "id=text" in call order, so one comparison covers ids, contents and sequence.
// The id is widened one char at a time, which is right for plain ASCII ids only.
class RecordingDialog : public Ro3::GuiDialogAccess {
public:
    void SetElementText(const String& elementId, const std::wstring& text) override
    {
        texts.push_back(std::wstring(elementId.GetText(), elementId.GetText() + elementId.GetLength()) + L"=" + text);
    }
    std::vector<std::wstring> texts;
};

// A stack whose "console" dialog records its element texts.
class DialogStack : public TokenStack {
public:
    explicit DialogStack(Journal& journal) : journal(journal) {}
    Ro3::GuiDialogAccess* OpenDialog(const String& name) override
    {
        journal.push_back(std::string("opendialog:") + name.GetText());
        // Any other name gets nullptr, as if no such dialog existed. The dialog is a member of the
        // stack, so the returned pointer is valid only as long as the stack is.
        return std::strcmp(name.GetText(), "console") == 0 ? &dialog : nullptr;
    }
    void CloseDialog(Ro3::GuiDialogAccess* closed) override
    {
        journal.push_back(closed == &dialog ? "closedialog:console" : "closedialog:?");
    }
    Journal& journal;
    RecordingDialog dialog;
};

class DialogHost : public Ro3::ModeHost {
public:
    explicit DialogHost(Journal& journal) : journal(journal) {}
    Ro3::ModeGuiStack* CreateGuiStack(const String&, Ro3::RttiObject*) override
    {
        // The caller receives the new stack, while the host keeps a plain pointer to the latest
        // one so that a test can look into its dialog.
        last = new DialogStack(journal);
        return last;
    }
    float GetScreenRatio() override { return 1.0f; }
    Journal& journal;
    DialogStack* last = nullptr;
};

// Answers only GetParameter, from a fixed value.
class ParameterWatchdog : public Ro3::Watchdog {
public:
    void SetTimeout(int32_t) override {}
    void SetParameter(const String&, const String&) override {}
    // The value is read at the time of the call, so a test may set it after construction. Other
    // names get empty text.
    String GetParameter(const String& name) override { return name == "versionhash" ? value.c_str() : ""; }
    String GetParameters() override { return ""; }
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String&, bool&, int32_t&) override { return false; }
    void OpenHelpCMS(String) override {}
    void Poll() override {}
    void LogToConsole(const std::wstring&) override {}
    int32_t SendRequest(const String&, const String&, const Ro3::Array<String>&) override { return -1; }
    bool GetResponse(int32_t, bool&, Ro3::Array<String>&) override { return false; }
    bool IsStandalone() override { return false; }
    std::string value;
};

class RecordingChannel : public Ro3::SoundChannelAccess {
public:
    explicit RecordingChannel(Journal& journal) : journal(journal) {}
    void SetPlayFlag(bool play) override { journal.push_back(play ? "play" : "stop"); }
    // std::to_string prints six decimals, and the first four characters are kept: 0.4 gives
    // "0.400000" and is recorded as "volume:0.40".
    void SetVolume(float volume) override { journal.push_back("volume:" + std::to_string(volume).substr(0, 4)); }
    Journal& journal;
};

// Runs the test in a fresh current folder, for files the application reads
// from the current folder.
class CurrentFolder {
public:
    // The old path is saved by the initializer, before the body changes it. The destructor body
    // changes back before the members are destroyed, so the temporary folder is no longer the
    // current one when it goes.
    CurrentFolder() : mOld(std::filesystem::current_path()) { std::filesystem::current_path(folder.Path()); }
    ~CurrentFolder() { std::filesystem::current_path(mOld); }
    TempFolder folder;

private:
    std::filesystem::path mOld;
};

} // namespace

TEST(ApplicationConsole, PagesCycleInRegistrationOrderAndThenClose)
{
    Ro3::GetConsolePage("First", 10, 2);
    Ro3::GetConsolePage("Second", 10, 2);
    Ro3::SetCurrentConsolePage(nullptr);
    // Other tests in the process may have registered pages too, so the loop runs over the actual
    // count and does not assume two.
    const int32_t count = Ro3::GetConsolePageCount();
    ASSERT_GE(count, 2);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(Ro3::CycleConsolePage(), Ro3::GetConsolePageAt(i));
    // The step after the last page yields no page at all, which closes the console; it does not
    // wrap round to the first.
    EXPECT_EQ(Ro3::CycleConsolePage(), nullptr);
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), nullptr);

    // A page that is not in the list has no successor, so cycling stays on it. The page is a
    // local, so it must stop being the current one before the test ends.
    Ro3::ConsolePage unregistered("Loose", 4, 1);
    Ro3::SetCurrentConsolePage(&unregistered);
    EXPECT_EQ(Ro3::CycleConsolePage(), &unregistered);
    Ro3::SetCurrentConsolePage(nullptr);
}

TEST(ApplicationConsole, TheConsoleDialogShowsTheCurrentPage)
{
    Journal journal;
    DialogHost host(journal);
    // The host has to be set before the mode is opened, because opening the mode asks it for the
    // GUI stack that the test inspects. It is withdrawn only after the block, when the application
    // and the mode are gone.
    Ro3::SetModeHost(&host);
    {
        TestSystem system;
        TestApplication app(journal);
        ASSERT_TRUE(system.Adopt(&app));
        JournalMode mode(journal, "mode");
        app.OpenMode(&mode, nullptr);
        ASSERT_NE(host.last, nullptr);

        // The page has 3 columns and 2 rows, so its buffer takes exactly 6 characters. Console()
        // cuts them into "abc" and "def" and ends each row with a break, the last one included.
        Ro3::ConsolePage* page = Ro3::GetConsolePage("Tiny", 3, 2);
        std::memcpy(page->GetText(), "abcdef", 6);
        Ro3::SetCurrentConsolePage(page);
        journal.clear();
        app.Console();
        EXPECT_EQ(journal, (Journal{"opendialog:console"}));
        EXPECT_EQ(host.last->dialog.texts, (std::vector<std::wstring>{L"title=Tiny", L"message=abc<br/>def<br/>"}));

        // Without a page the dialog closes on the top mode's stack.
        Ro3::SetCurrentConsolePage(nullptr);
        journal.clear();
        app.Console();
        EXPECT_EQ(journal, (Journal{"closedialog:console"}));
        EXPECT_EQ(app.GetConsoleDialog(), nullptr);
        app.CloseAllModes();
    }
    Ro3::SetModeHost(nullptr);
}

TEST(ApplicationGui, TheGuiFilesAreMergedAndTheGuiSystemInitialised)
{
    ServiceFactoriesScope services;
    TempFolder folder;
    folder.Write("gui/gui.xml", "<gui><dialog id=\"main\"/></gui>");
    folder.Write("xmpp/xmppgui.xml", "<gui><dialog id=\"chat\"/></gui>");
    Ro3::Ptr<Ro3::FileIO> files = new Ro3::FileIO();
    files->AddSearchPath(String(folder.Path().c_str()), false, false);
    Journal journal;
    // The factory reads this flag by reference on each call, so one factory serves both the
    // succeeding and the failing start.
    bool initializes = true;
    Ro3::GetServiceFactories().guiSystem = [&] {
        auto* gui = new JournalGui(journal);
        gui->initializes = initializes;
        return gui;
    };
    {
        TestApplication app(journal);
        // The caller owns the returned GUI system, hence the unique_ptr.
        std::unique_ptr<Ro3::GuiSystemAccess> gui(app.InitGuiSystem(files));
        ASSERT_NE(gui, nullptr);
        ASSERT_NE(app.GetGuiDocument(), nullptr);
        TiXmlElement* root = app.GetGuiDocument()->RootElement();
        ASSERT_NE(root->FirstChildElement("dialog"), nullptr);
        // The chat dialog follows the main one under the same root, so the second file's children
        // were added to the first document.
        EXPECT_STREQ(root->FirstChildElement("dialog")->NextSiblingElement("dialog")->Attribute("id"), "chat");
        EXPECT_TRUE(app.AreChatFilesLoaded());

        LogCapture log;
        initializes = false;
        // If the GUI system fails to initialise, the result is nullptr although both files were
        // loaded.
        EXPECT_EQ(app.InitGuiSystem(files), nullptr);
        EXPECT_TRUE(log.Contains("could not init GuiSystem"));
    }
    {
        // The files are removed step by step, so the order of the blocks matters. Without the chat
        // file the GUI still starts, and only a log line and the flag tell of it; without the main
        // file, in the next block, there is no GUI at all.
        std::filesystem::remove(folder.Path() + "xmpp/xmppgui.xml");
        initializes = true;
        LogCapture log;
        TestApplication app(journal);
        std::unique_ptr<Ro3::GuiSystemAccess> gui(app.InitGuiSystem(files));
        EXPECT_NE(gui, nullptr);
        EXPECT_TRUE(log.Contains("Application::InitGuiSystem: failed to load 'xmpp/xmppgui.xml'"));
        EXPECT_FALSE(app.AreChatFilesLoaded());
    }
    {
        std::filesystem::remove(folder.Path() + "gui/gui.xml");
        LogCapture log;
        TestApplication app(journal);
        EXPECT_EQ(app.InitGuiSystem(files), nullptr);
        EXPECT_TRUE(log.Contains("could not load gui xml"));
    }
    Ro3::GetServiceFactories().Clear();
}

TEST(ApplicationSystemConfig, AMissingFileMeansTheFirstStart)
{
    // LoadSystemConfig takes no path and reads from the current folder, so the test works in a
    // fresh one where the file is surely absent.
    CurrentFolder current;
    Journal journal;
    {
        TestApplication app(journal);
        // A missing file is no failure: the call succeeds, a configuration object exists, and the
        // first-start flag is the only difference.
        ASSERT_TRUE(app.LoadSystemConfig());
        EXPECT_TRUE(app.IsFirstStart());
        EXPECT_NE(app.GetSystemConfig(), nullptr);
    }
    current.folder.Write("SystemConfig.xml", "<systemconfig><attribute id=\"sound\" selected=\"2\"/></systemconfig>");
    // A new application is used for the second load, so the flag cannot be left over from the
    // first.
    TestApplication app(journal);
    ASSERT_TRUE(app.LoadSystemConfig());
    EXPECT_FALSE(app.IsFirstStart());
}

TEST(ApplicationVersionHash, TheHostsVersionHashIsTakenAndAnInvalidVersionClearsIt)
{
    Journal journal;
    ParameterWatchdog services;
    // The hash is set before PostStartup, which asks the host for it.
    services.value = "1.2.abc";
    TestSystem system;
    TestApplication app(journal);
    Ro3::CommandLineOptions options("game.exe -installation 00112233445566778899aabbccddeeff");
    ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, &services, &app));
    LogCapture log;
    ASSERT_TRUE(app.PostStartup(&options));
    EXPECT_TRUE(log.Contains("got versionhash 1.2.abc"));
    EXPECT_STREQ(app.GetVersionHashName().GetText(), "1.2.abc");

    TokenStack stack;
    String dialog;
    // Code 3 is ERROR_INVALIDVERSION. Besides reporting it, the handler finds the application
    // through the system and empties the stored hash, so the refused version is not kept.
    Ro3::HandleSessionError(&stack, 3, dialog, L"");
    EXPECT_STREQ(app.GetVersionHashName().GetText(), "");
}

// A TV game sends the version its host or its command line handed it, as
// every game does (a server that takes only the current version refused the
// developers' text); only without one does it send the developers' text.
TEST(ApplicationVersionHash, ATvGameSendsTheVersionItWasHanded)
{
    struct Case {
        const char* options;
        const char* hostHash;
        const char* sent;
    };
    // The rows show the precedence: a host's hash is sent with or without TV mode, the command
    // line's hash serves when the host has none, and the developers' text appears only when a TV
    // game has neither.
    const Case cases[] = {
        {"-tvmode 1", "Ski.4", "Ski.4"},
        {"-tvmode 1 -versionhash Ski.7", "", "Ski.7"},
        {"-tvmode 1", "", "developer.1.developer"},
        {"", "Ski.4", "Ski.4"},
    };
    for (const Case& c : cases) {
        Journal journal;
        ParameterWatchdog services;
        services.value = c.hostHash;
        TestSystem system;
        TestApplication app(journal);
        Ro3::CommandLineOptions options((std::string("game.exe -installation 00112233445566778899aabbccddeeff "
                                                     "-game Ski -edition demo -language en -omrapath o ") +
                                         c.options)
                                            .c_str());
        ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, &services, &app)) << c.options;
        // Stops for want of the application's configuration, after the flags and the properties.
        app.PreStartup(nullptr, &options);
        ASSERT_TRUE(app.PostStartup(&options)) << c.options;
        // Confirms that the flag was read although PreStartup stopped early; otherwise the TV rows
        // would prove nothing.
        EXPECT_EQ(app.IsTvModeOn(), std::string(c.options).find("-tvmode 1") != std::string::npos) << c.options;
        EXPECT_STREQ(app.GetVersionHashName().GetText(), c.sent) << c.options << " / " << c.hostHash;
    }
}

TEST(ApplicationVersionHash, WithoutAnyVersionHashThePropertyIsEmptied)
{
    Journal journal;
    ParameterWatchdog services;
    TestSystem system;
    TestApplication app(journal);
    Ro3::CommandLineOptions options("game.exe -installation 00112233445566778899aabbccddeeff");
    ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, &services, &app));
    LogCapture log;
    ASSERT_TRUE(app.PostStartup(&options));
    EXPECT_TRUE(log.Contains("got no versionhash"));
    // The property is set to empty text and is not left out, so a lookup finds it.
    EXPECT_TRUE(app.GetProperties()->Has("versionhash"));
    EXPECT_STREQ(app.GetVersionHashName().GetText(), "");
}

TEST(ApplicationMusic, TheMenuMusicPlaysAtHalfTheProfilesVolumeOnce)
{
    ServiceFactoriesScope services;
    TempFolder folder;
    folder.Write("AppConfig.xml", R"(<appconfig><editions><edition id="gold"><music>
        <track id="menu" file="music/menu.ogg"/></music></edition></editions></appconfig>)");
    Ro3::Ptr<Ro3::FileIO> files = new Ro3::FileIO();
    files->AddSearchPath(String(folder.Path().c_str()), false, false);
    Journal journal;
    // Records the file name when a channel is made, so a second channel would show up as a second
    // entry.
    Ro3::GetServiceFactories().musicChannel = [&](const String& file) {
        journal.push_back(std::string("channel:") + file.GetText());
        return new RecordingChannel(journal);
    };
    {
        TestApplication app(journal);
        Ro3::CommandLineOptions options(("game.exe -game Ski -edition gold -language en -omrapath o -profileconfig " +
                                         folder.Path() + "p.xml")
                                            .c_str());
        ASSERT_TRUE(app.PreStartup(files, &options));
        app.StartMenuMusic();
        // The repeated call must change nothing: the journal compared at the end holds one
        // channel, one play and one volume.
        app.StartMenuMusic();
        EXPECT_NE(app.GetMenuMusic(), nullptr);
    }
    Ro3::GetServiceFactories().Clear();
    // Half of a profile volume of 0.8 gives the 0.40 expected here. The comparison comes after the
    // application is gone, so it also shows that its destruction adds no entry.
    EXPECT_EQ(journal, (Journal{"channel:music/menu.ogg", "play", "volume:0.40"}));
}

TEST(ApplicationShutdown, TheAdStatisticsAreStoredInTheProfileAtTheEnd)
{
    ServiceFactoriesScope services;
    TempFolder folder;
    folder.Write("AppConfig.xml", R"(<appconfig><editions><edition id="gold"/></editions></appconfig>)");
    Ro3::Ptr<Ro3::FileIO> files = new Ro3::FileIO();
    files->AddSearchPath(String(folder.Path().c_str()), false, false);
    Journal journal;
    // Declared outside the block because the profile writes to it while the application is being
    // destroyed, and the test reads it afterwards.
    std::string stored;
    class StoringProfileConfig : public TestProfileConfig {
    public:
        explicit StoringProfileConfig(std::string& stored) : stored(stored) {}
        // Setting replaces the text and Save appends to it, so the final value tells the order.
        // Set then save gives "stored:saved", whereas save then set would leave "stored" alone,
        // and a second save would add another ":saved".
        void SetAdStatistics(const String& text) override { stored = text.GetText(); }
        bool Save() override
        {
            stored += ":saved";
            return true;
        }
        std::string& stored;
    };
    class StoringApplication : public TestApplication {
    public:
        StoringApplication(Journal& journal, std::string& stored) : TestApplication(journal), stored(stored) {}
        // Replaces the profile configuration of the base test application, so the application
        // stores into the test's string.
        Ro3::ProfileConfigAccess* CreateProfileConfig() override { return new StoringProfileConfig(stored); }
        std::string& stored;
    };
    Ro3::GetServiceFactories().adManager = [&](Ro3::AppConfig*, Ro3::ProfileConfigAccess*) {
        return new JournalAdManager(journal);
    };
    {
        StoringApplication app(journal, stored);
        Ro3::CommandLineOptions options(("game.exe -game Ski -edition gold -language en -omrapath o -profileconfig " +
                                         folder.Path() + "p.xml")
                                            .c_str());
        ASSERT_TRUE(app.PreStartup(files, &options));
        ASSERT_TRUE(app.Startup(&options));
        ASSERT_NE(app.GetAdManager(), nullptr);
    }
    Ro3::GetServiceFactories().Clear();
    EXPECT_EQ(stored, "stored:saved");
}

TEST(ApplicationResources, PreStartupMakesTheManagerThatResourcesRegisterWithUntilTheApplicationGoes)
{
    // Empty overrides suffice, because the test looks only at registration, which happens when the
    // resource is constructed.
    class NothingToLoad : public Ro3::Resource {
    public:
        void Prepare() override {}
        void Initialize() override {}
    };
    TempFolder folder;
    folder.Write("AppConfig.xml", R"(<appconfig><editions><edition id="gold"/></editions></appconfig>)");
    Ro3::Ptr<Ro3::FileIO> files = new Ro3::FileIO();
    files->AddSearchPath(String(folder.Path().c_str()), false, false);
    Journal journal;
    {
        TestApplication app(journal);
        // The manager does not exist until PreStartup has run, so a resource made earlier would
        // find none to register with.
        EXPECT_EQ(app.GetResourceManager(), nullptr);
        Ro3::CommandLineOptions options(("game.exe -game Ski -edition gold -language en -omrapath o -profileconfig " +
                                         folder.Path() + "p.xml")
                                            .c_str());
        ASSERT_TRUE(app.PreStartup(files, &options));
        Ro3::ResourceManager* manager = app.GetResourceManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(Ro3::GetResourceHost(), nullptr);
        EXPECT_EQ(Ro3::GetResourceHost()->GetResourceManager(), manager);
        EXPECT_FALSE(Ro3::GetResourceHost()->IsSampleLoaded(1)); // no sound renderer

        Ro3::Ptr<NothingToLoad> resource = new NothingToLoad();
        EXPECT_EQ(resource->GetResourceManager(), manager);
        EXPECT_EQ(manager->GetEntryQuantity(), 1);
        // The resource leaves the manager while the manager still exists; both the manager and the
        // host go with the application at the end of this block.
        resource->Unregister();
    }
    // The host went with the application: a later resource registers nowhere.
    EXPECT_EQ(Ro3::GetResourceHost(), nullptr);
    // Constructing a resource without a host is allowed: it simply has no manager.
    Ro3::Ptr<NothingToLoad> orphan = new NothingToLoad();
    EXPECT_EQ(orphan->GetResourceManager(), nullptr);
}

} // namespace ApplicationLifeTestLocal
