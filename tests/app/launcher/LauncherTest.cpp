/*
 * Drives the launcher dialog from page to page on a recording surface and checks its pages, its
 * results and the settings it leaves behind. A Fixture ties a Launcher to a
 * RecordingControlSurface, a list of display modes, a Runner for the benchmark and a SystemConfig
 * parsed from text. Tests queue commands, list choices, timer ticks and check functions first and
 * then call Run, which works through them in order, so a queued check sees the page that the
 * commands before it led to. Run's result and the config are compared afterwards.
 */
#include "app/launcher/Launcher.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/BenchmarkRunner.h"
#include "platform/window/DisplayModeSource.h"
#include "platform/launcher/RecordingControlSurface.h"
#include "app/images/ImageTestFiles.h"
#include "core/files/FileIO.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using Ro3::CommandLineOptions;
using Ro3::Launcher;
using Ro3::RecordingControlSurface;
using Ro3::ScreenMode;
using Ro3::String;
using Ro3::SystemConfig;
using Kind = RecordingControlSurface::Kind;
using Control = RecordingControlSurface::Control;

namespace LauncherTestLocal {

class ListedModes : public Ro3::DisplayModeSource {
public:
    bool GetDesktopMode(ScreenMode& mode) override
    {
        mode = {1280, 1024, 32, 60};
        return true;
    }
    bool GetMode(int32_t index, ScreenMode& mode) override
    {
        if (index < 0 || index >= static_cast<int32_t>(modes.size()))
            return false;
        mode = modes[index];
        return true;
    }
    bool SetFullscreenMode(const ScreenMode&) override { return true; }
    // Six modes with three different sizes, two depths and two refresh rates. The launcher's lists
    // are expected to show each value once, in order of first appearance: 32 before 16 and 60
    // before 75.
    std::vector<ScreenMode> modes = {{800, 600, 32, 60},   {800, 600, 16, 75},   {1024, 768, 32, 60},
                                     {1024, 768, 32, 75},  {1024, 768, 16, 60},  {1280, 1024, 32, 60}};
};

// Takes the place of the benchmark without starting a program. A test sets finished and failed
// beforehand, and the launcher sees them when it asks; Start and Stop just record that they were
// called.
class Runner : public Ro3::BenchmarkRunner {
public:
    Runner() : BenchmarkRunner(nullptr) {}
    void Start(int32_t frameRate, const String& program) override
    {
        frameRates.push_back(frameRate);
        // GetText is checked for null first, because a std::string must not be built from a null
        // pointer; such a program is recorded as an empty string.
        programs.emplace_back(program.GetText() ? program.GetText() : "");
    }
    bool IsFinished() override { return finished; }
    bool HasFailed() override { return failed; }
    void Stop() override { ++stops; }
    std::vector<int32_t> frameRates;
    std::vector<std::string> programs;
    bool finished = false;
    bool failed = false;
    int stops = 0;
};

// Answers the launcher's questions from public fields that a test can set. It does not own config,
// and LoadSystemConfig only counts its calls and reads nothing, so it cannot undo the settings a
// test looks at afterwards.
class TestApplication : public Ro3::Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    bool IsFirstStart() const override { return firstStart; }
    Ro3::SystemConfig* GetSystemConfig() const override { return config; }
    bool LoadSystemConfig() override
    {
        ++loads;
        return true;
    }
    SystemConfig* config = nullptr;
    bool firstStart = false;
    int loads = 0;
};

// Definitions in which "resolution" is not the second option, and a player's
// file that lists its options in yet another order.
const char* kDefinitions = R"(<appconfig><systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="fullscreen" selected="on"><option id="on"/><option id="off"/></attribute>
  <attribute id="resolution" selected="800 x 600"><option id="800 x 600"/><option id="1024 x 768"/></attribute>
  <attribute id="colordepth" selected="32"><option id="32"/></attribute>
  <attribute id="refresh" selected="60"><option id="60"/></attribute>
  <attribute id="developer_stats" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="shadows" selected="low"><option id="low"/><option id="mid"/><option id="high"/></attribute>
</systemconfig></appconfig>)";

// Renderer, full screen, resolution, developer_stats and shadows differ from the defaults in
// kDefinitions, so a test can tell the player's choice from a default. The entries carry no
// options of their own; the choices come from the definitions.
const char* kPlayer = R"(<systemconfig>
  <attribute id="shadows" selected="mid"/>
  <attribute id="refresh" selected="60"/>
  <attribute id="resolution" selected="1024 x 768"/>
  <attribute id="renderer" selected="1"/>
  <attribute id="colordepth" selected="32"/>
  <attribute id="fullscreen" selected="off"/>
  <attribute id="developer_stats" selected="1"/>
</systemconfig>)";

// Members are built in the order they are declared and destroyed in reverse. The dialog comes last
// because it receives pointers to options, surface and modes, and definitionDocument stands before
// config because config is given an element inside it.
struct Fixture {
    explicit Fixture(const char* commandLine = "game.exe", const char* definitions = kDefinitions)
        : options(commandLine)
        , dialog(&options, &surface, &modes)
    {
        definitionDocument.Parse(definitions);
        const std::string path = folder.Path() + "SystemConfig.xml";
        // The document is given a path below the temporary folder but is filled from kPlayer, so
        // SystemConfig.xml appears on disk only once the settings are saved.
        TiXmlDocument* player = new TiXmlDocument(path.c_str());
        player->Parse(kPlayer);
        config = std::make_unique<SystemConfig>(
            player, definitionDocument.RootElement()->FirstChildElement("systemconfig"));
        application.config = config.get();
    }
    // fileAccess stays null unless a test sets it. A run that is still open when the queue is used
    // up ends with 1, the same result as the exit button.
    int32_t Run(bool requirementsMet = true)
    {
        return dialog.Run(nullptr, nullptr, &application, fileAccess, &runner, requirementsMet);
    }
    std::string Selected(const char* name) { return config->GetSelectedOptionString(name).GetText(); }

    TempFolder folder;
    TiXmlDocument definitionDocument;
    std::unique_ptr<SystemConfig> config;
    ListedModes modes;
    RecordingControlSurface surface;
    CommandLineOptions options;
    Runner runner;
    TestApplication application;
    Ro3::FileIO* fileAccess = nullptr;
    Launcher dialog;
};

// A null text means that the text of that control is not compared, as for lists and sliders.
struct Expected {
    Kind kind;
    int32_t x, y, w, h, id;
    const wchar_t* text;
};

// Controls are compared by position, so the order in which a page creates them matters. The size
// check comes first because a failed ASSERT leaves this function, which keeps the loop inside both
// lists; the calling test itself carries on.
void ExpectControls(RecordingControlSurface& surface, const std::vector<Expected>& expected)
{
    const auto& controls = surface.GetControls();
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& c = controls[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.kind, e.kind) << "control " << i;
        EXPECT_EQ(c.x, e.x) << "control " << i;
        EXPECT_EQ(c.y, e.y) << "control " << i;
        EXPECT_EQ(c.w, e.w) << "control " << i;
        EXPECT_EQ(c.h, e.h) << "control " << i;
        EXPECT_EQ(c.id, e.id) << "control " << i;
        if (e.text != nullptr) {
            EXPECT_EQ(c.text, e.text) << "control " << i;
        }
    }
}

} // namespace LauncherTestLocal

using namespace LauncherTestLocal;

TEST(Launcher, MainPageHasFourButtonsWithPlayFocusedAndExitReturnsOne)
{
    Fixture f;
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        ExpectControls(s, {{Kind::BUTTON, 290, 40, 200, 38, 102, L"startup_button_ok"},
                           {Kind::BUTTON, 290, 97, 200, 38, 101, L"startup_button_config"},
                           {Kind::BUTTON, 290, 154, 200, 38, 103, L"startup_button_help"},
                           {Kind::BUTTON, 290, 300, 200, 38, 100, L"startup_button_exit"}});
        EXPECT_TRUE(s.GetControls()[0].isDefault);
        EXPECT_EQ(s.GetFocus(), s.GetControls()[0].handle);
        EXPECT_EQ(s.GetBackground(), 0);
        EXPECT_EQ(s.GetWidth(), 544);
        EXPECT_EQ(s.GetHeight(), 380);
    });
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);
    EXPECT_TRUE(f.surface.GetMessages().empty());
}

TEST(Launcher, ResultsFromTheMainPage)
{
    struct Case {
        std::vector<int32_t> commands;
        bool firstStart;
        int32_t expected;
    };
    // 102 is play, 100 exit and 103 help on the main page. An empty command list ends like exit,
    // and 101 first goes to the configuration menu, from which 103 still returns 2. In the last
    // case the benchmark is never reported as finished, so the run ends with 1 when the queue is
    // empty.
    const std::vector<Case> cases = {
        {{102}, false, 0}, {{100}, false, 1}, {{103}, false, 2}, {{}, false, 1}, {{101, 103}, false, 2},
        // On the first start play runs the benchmark instead of closing.
        {{102}, true, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.application.firstStart = c.firstStart;
        for (int32_t command : c.commands)
            f.surface.QueueCommand(command);
        EXPECT_EQ(f.Run(), c.expected) << "first command " << (c.commands.empty() ? 0 : c.commands[0]);
    }
}

TEST(Launcher, FailedRequirementsShowAMessageAndAWindowThatCannotOpenReturnsFour)
{
    Fixture f;
    EXPECT_EQ(f.Run(false), 1);
    ASSERT_EQ(f.surface.GetMessages().size(), 1u);
    EXPECT_EQ(f.surface.GetMessages()[0], L"minimum_requirements_failed_title: minimum_requirements_failed_text");

    Fixture failing;
    failing.surface.SetOpenFails(true);
    EXPECT_EQ(failing.Run(), 4);
    EXPECT_EQ(failing.dialog.GetFailureReason(), 4);
}

TEST(Launcher, ResolutionsComeFromTheDisplayWithoutDuplicatesOverRuns)
{
    Fixture f;
    f.surface.QueueCommand(103);
    // The first run leaves through help, the second finds the queue empty. Dialog and config are
    // the same for both, yet three resolutions remain: 800 x 600 and 1024 x 768 come from the
    // definitions, and the display adds 1280 x 1024 once.
    EXPECT_EQ(f.Run(), 2);
    EXPECT_EQ(f.Run(), 1);
    EXPECT_EQ(f.surface.GetOpenCount(), 2);
    ASSERT_EQ(f.dialog.GetResolutions().size(), 3u);
    std::vector<std::string> values;
    for (const String& value : f.config->GetOptionValues("resolution"))
        values.emplace_back(value.GetText());
    EXPECT_EQ(values, std::vector<std::string>({"800 x 600", "1024 x 768", "1280 x 1024"}));
}

TEST(Launcher, BenchmarkPageGeometryAndSliderFrameRates)
{
    struct Case {
        int32_t position;
        int32_t frameRate;
    };
    // Each step of the slider takes 20 off the frame rate: 60 - 20 * 1 = 40 for the middle
    // position, where the slider starts.
    for (const Case& c : std::vector<Case>{{0, 60}, {1, 40}, {2, 20}}) {
        Fixture f;
        f.surface.QueueCommand(101);
        // 106 opens the benchmark page from the configuration menu, and the same id belongs to the
        // play button on that page, which is pressed further down.
        f.surface.QueueCommand(106);
        f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
            ExpectControls(s, {{Kind::LABEL, 290, 40, 200, 38, 10, L"startup_button_config - startup_button_benchmark"},
                               {Kind::LABEL, 290, 78, 200, 25, 0, L"startup_resolution"},
                               {Kind::COMBOBOX, 290, 103, 200, 114, 0, nullptr},
                               {Kind::LABEL, 290, 141, 200, 25, 0, L"startup_scenery"},
                               {Kind::SLIDER, 290, 166, 200, 25, 111, nullptr},
                               {Kind::LABEL, 290, 191, 100, 76, 0, L"startup_performance"},
                               {Kind::LABEL, 390, 191, 100, 76, 3, L"startup_quality"},
                               {Kind::BUTTON, 290, 242, 200, 38, 106, L"dialog_play"},
                               {Kind::BUTTON, 290, 300, 200, 38, 104, L"dialog_back"}});
            const Control* slider = s.Nth(Kind::SLIDER, 0);
            EXPECT_EQ(slider->minimum, 0);
            EXPECT_EQ(slider->maximum, 2);
            EXPECT_EQ(slider->position, 1);
            const Control* list = s.Nth(Kind::COMBOBOX, 0);
            EXPECT_EQ(list->items, std::vector<std::wstring>({L"800 x 600", L"1024 x 768", L"1280 x 1024"}));
            EXPECT_EQ(list->selection, 1); // the player's 1024 x 768
            EXPECT_EQ(s.GetBackground(), 3);
        });
        f.surface.QueueSelect(0, 2);
        f.surface.QueueSlider(c.position);
        f.surface.QueueCommand(106);
        f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
            ExpectControls(s, {{Kind::LABEL, 290, 40, 200, 190, 1, L"startup_auto_help"},
                               {Kind::BUTTON, 290, 300, 200, 38, 104, L"startup_button_cancel"}});
            EXPECT_TRUE(s.IsTimerRunning());
            EXPECT_EQ(s.GetTimerInterval(), 1);
        });
        // Set before Run, so the first timer tick already finds the benchmark finished and the run
        // ends with 0, the same result as play.
        f.runner.finished = true;
        f.surface.QueueTimer();
        EXPECT_EQ(f.Run(), 0);
        EXPECT_EQ(f.runner.frameRates, std::vector<int32_t>({c.frameRate}));
        EXPECT_EQ(f.runner.programs, std::vector<std::string>({""}));
        EXPECT_EQ(f.dialog.GetSliderPosition(), c.position);
        EXPECT_EQ(f.application.loads, 1);
        EXPECT_FALSE(f.surface.IsTimerRunning());
        // The resolution chosen on the benchmark page lands on "resolution",
        // though that option is not the second of the definitions.
        EXPECT_EQ(f.Selected("resolution"), "1280 x 1024");
        EXPECT_EQ(f.Selected("fullscreen"), "off");
    }
}

TEST(Launcher, FailedOrCancelledBenchmarkShowsTheResultPageAndReturnsToMain)
{
    // failed is set in both rounds. With finished set as well, the timer tick discovers the
    // failure; in the other round command 104 cancels while the benchmark still runs. Both must
    // lead to the same result page.
    for (bool cancel : {false, true}) {
        Fixture f;
        f.application.firstStart = true;
        f.runner.failed = true;
        f.surface.QueueCommand(102);
        if (cancel) {
            f.surface.QueueCommand(104);
        } else {
            f.runner.finished = true;
            f.surface.QueueTimer();
        }
        f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
            ExpectControls(s, {{Kind::LABEL, 290, 40, 200, 190, 0, L"startup_result_bad"},
                               {Kind::BUTTON, 290, 300, 200, 38, 102, L"startup_button_cancel"}});
            EXPECT_EQ(s.GetFocus(), s.GetControls()[1].handle);
        });
        // The button of the result page has the id 102, which means play on the main page. This
        // first 102 therefore just leads back, and the one queued after the next check is the real
        // play.
        f.surface.QueueCommand(102);
        f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
            EXPECT_EQ(s.GetControls().size(), 4u);
            EXPECT_EQ(s.GetBackground(), 0);
        });
        f.surface.QueueCommand(102); // first start cleared: play now starts the game
        EXPECT_EQ(f.Run(), 0);
        // Stop is expected only when the player cancelled; a benchmark that ended by itself is not
        // stopped again. The frame rate of 40 belongs to the slider's starting position 1, since
        // this path never shows the slider.
        EXPECT_EQ(f.runner.stops, cancel ? 1 : 0);
        EXPECT_EQ(f.runner.frameRates, std::vector<int32_t>({40}));
    }
}

TEST(Launcher, OptionsPageListsEveryOptionInOneColumnAndWritesBackByName)
{
    Fixture f;
    f.surface.QueueCommand(101);
    f.surface.QueueCommand(110);
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        // Six options shown (the developer option hides): one column at 127,
        // starting at 100 + (9 - 7) * 25 / 2 since the hidden one still counts.
        std::vector<Expected> expected = {{Kind::LABEL, 12, 12, 524, 75, 1, L"startup_manualhelp"}};
        const wchar_t* labels[] = {L"startup_renderer", L"startup_fullscreen", L"startup_resolution",
                                   L"startup_colordepth", L"startup_refresh", L"startup_shadows"};
        // Labels stand at 125, 150 and so on down to 250. A list begins where its label ends, 127
        // + 140 = 267, and one pixel higher.
        int32_t y = 125;
        for (const wchar_t* label : labels) {
            expected.push_back({Kind::LABEL, 127, y, 140, 20, 1, label});
            expected.push_back({Kind::COMBOBOX, 267, y - 1, 140, 200, 0, nullptr});
            y += 25;
        }
        expected.push_back({Kind::BUTTON, 20, 340, 140, 25, 102, L"startup_button_accept"});
        expected.push_back({Kind::BUTTON, 205, 340, 140, 25, 105, L"startup_button_reset"});
        expected.push_back({Kind::BUTTON, 390, 340, 140, 25, 104, L"startup_button_cancel"});
        ExpectControls(s, expected);
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 1)->items, std::vector<std::wstring>({L"startup_fullscreen_on",
                                                                              L"startup_fullscreen_off"}));
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 1)->selection, 1);
        // The definitions offer just 32 and 60 here. 16 and 75 were added from the display modes,
        // behind the options already there.
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 3)->items, std::vector<std::wstring>({L"32", L"16"}));
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 4)->items, std::vector<std::wstring>({L"60", L"75"}));
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 5)->selection, 1);
        EXPECT_EQ(s.GetBackground(), 2);
    });
    // The first number counts the lists on the page. The hidden developer option has none, so
    // shadows is list 5 although it is the seventh option.
    f.surface.QueueSelect(0, 0); // renderer
    f.surface.QueueSelect(4, 1); // refresh 75
    f.surface.QueueSelect(5, 2); // shadows high
    f.surface.QueueCommand(102);
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);
    EXPECT_EQ(f.Selected("renderer"), "0");
    EXPECT_EQ(f.Selected("fullscreen"), "off");
    EXPECT_EQ(f.Selected("resolution"), "1024 x 768");
    EXPECT_EQ(f.Selected("refresh"), "75");
    EXPECT_EQ(f.Selected("shadows"), "high");
    // The hidden option keeps the player's value 1 instead of falling back to the default 0.
    EXPECT_EQ(f.Selected("developer_stats"), "1");
    // Loading works only if accept has saved the file, because the fixture itself never writes
    // one.
    TiXmlDocument saved((f.folder.Path() + "SystemConfig.xml").c_str());
    ASSERT_TRUE(saved.LoadFile());
}

TEST(Launcher, OptionsAreWrittenBackByNameWhenThePlayersFileListsThemInAnotherOrder)
{
    Fixture f;
    // The player's file lists its options in the reverse of the definitions'
    // order, so a position in one list names another option in the other.
    TiXmlElement* selections = f.config->GetDocument()->FirstChildElement("systemconfig");
    ASSERT_NE(selections, nullptr);
    // Copies are taken first, because RemoveChild deletes the element it removes. Inserting each
    // copy at the front turns the order round, and LinkEndChild later hands the copies over to the
    // document, which frees them.
    std::vector<TiXmlNode*> reversed;
    for (TiXmlElement* option = selections->FirstChildElement("attribute"); option != nullptr;
         option = option->NextSiblingElement("attribute"))
        reversed.insert(reversed.begin(), option->Clone());
    while (TiXmlElement* option = selections->FirstChildElement("attribute"))
        selections->RemoveChild(option);
    for (TiXmlNode* option : reversed)
        selections->LinkEndChild(option);
    // Makes sure the reversal took effect; otherwise the test could pass without covering the case
    // it is about.
    const Ro3::Array<String> names = f.config->GetOptionNames();
    ASSERT_EQ(names.GetQuantity(), 7);
    ASSERT_STREQ(names[0].GetText(), "shadows");
    ASSERT_STREQ(names[6].GetText(), "renderer");

    f.surface.QueueCommand(101);
    f.surface.QueueCommand(110);
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        // The page follows the file: shadows, refresh, colour depth, resolution,
        // full screen, renderer (the developer option hides).
        ASSERT_NE(s.Nth(Kind::COMBOBOX, 5), nullptr);
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 0)->items,
                  std::vector<std::wstring>({L"startup_shadows_low", L"startup_shadows_mid", L"startup_shadows_high"}));
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 5)->items,
                  std::vector<std::wstring>({L"startup_renderer_0", L"startup_renderer_1"}));
    });
    // Here list 0 is shadows and list 5 the renderer, the other way round from the definitions. A
    // value stored by its position in the wrong list would end up under another option's name and
    // show in the checks below.
    f.surface.QueueSelect(0, 2); // shadows high
    f.surface.QueueSelect(1, 1); // refresh 75
    f.surface.QueueSelect(4, 0); // full screen on
    f.surface.QueueSelect(5, 0); // renderer 0
    f.surface.QueueCommand(102);
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);
    EXPECT_EQ(f.Selected("shadows"), "high");
    EXPECT_EQ(f.Selected("refresh"), "75");
    EXPECT_EQ(f.Selected("colordepth"), "32");
    EXPECT_EQ(f.Selected("resolution"), "1024 x 768");
    EXPECT_EQ(f.Selected("fullscreen"), "on");
    EXPECT_EQ(f.Selected("renderer"), "0");
    EXPECT_EQ(f.Selected("developer_stats"), "1");
}

TEST(Launcher, DeveloperOptionsShowWithTheDeveloperOption)
{
    Fixture f("game.exe -developer 1");
    f.surface.QueueCommand(101);
    f.surface.QueueCommand(110);
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        // One help text, a label and a list for each of the seven options, and three buttons make
        // 18 controls. The developer option is the sixth, so its label has index 1 + 5 * 2 = 11.
        ASSERT_EQ(s.GetControls().size(), 1u + 7 * 2 + 3);
        EXPECT_EQ(s.GetControls()[11].text, L"startup_developer_stats");
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 5)->items,
                  std::vector<std::wstring>({L"startup_developer_stats_0", L"startup_developer_stats_1"}));
    });
    f.surface.QueueCommand(104);
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);
}

TEST(Launcher, OptionColumnsFollowTheOptionCount)
{
    struct Case {
        int count;
        int32_t firstX, secondX, labelWidth, top;
        int rowsFirst;
    };
    // Nine options still fit in one column; ten are split in two, and an odd one goes to the
    // first. The top follows 100 + (9 - rows) * 25 / 2: nine rows start at 100, five at 150, and
    // the eleven rows of 21 options at 100 - 25 = 75. A secondX of -1 marks a layout without a
    // second column.
    const std::vector<Case> cases = {{9, 127, -1, 140, 100, 9}, {10, 10, 282, 126, 150, 5}, {21, 10, 282, 126, 75, 11}};
    for (const Case& c : cases) {
        std::string definitions = "<appconfig><systemconfig>";
        for (int i = 0; i < c.count; ++i)
            definitions += "<attribute id=\"o" + std::to_string(i) + "\" selected=\"a\"><option id=\"a\"/></attribute>";
        definitions += "</systemconfig></appconfig>";
        Fixture f("game.exe", definitions.c_str());
        f.surface.QueueCommand(101);
        f.surface.QueueCommand(110);
        f.surface.Queue([c](RecordingControlSurface& s, Ro3::LauncherEvents*) {
            // Leaves out the help text, so index rowsFirst is the first label of the second
            // column. The pointers refer to the surface's own controls and are used only inside
            // this check.
            std::vector<const Control*> labels;
            for (const Control& control : s.GetControls())
                if (control.kind == Kind::LABEL && control.text != L"startup_manualhelp")
                    labels.push_back(&control);
            ASSERT_EQ(labels.size(), static_cast<size_t>(c.count));
            EXPECT_EQ(labels[0]->x, c.firstX);
            EXPECT_EQ(labels[0]->y, c.top);
            EXPECT_EQ(labels[0]->w, c.labelWidth);
            EXPECT_EQ(labels[c.rowsFirst - 1]->y, c.top + (c.rowsFirst - 1) * 25);
            if (c.secondX >= 0) {
                EXPECT_EQ(labels[c.rowsFirst]->x, c.secondX);
                EXPECT_EQ(labels[c.rowsFirst]->y, c.top);
            }
        });
        f.surface.QueueCommand(100);
        f.Run();
    }
}

TEST(Launcher, ResetRestoresDefaultsAndCancelKeepsTheFile)
{
    Fixture f;
    f.surface.QueueCommand(101);
    f.surface.QueueCommand(110);
    f.surface.QueueCommand(105);
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        EXPECT_EQ(s.Nth(Kind::COMBOBOX, 5)->selection, 0); // shadows back to "low"
    });
    // This choice of "high" is made after the reset and dropped by cancel. The config still ends
    // at "low" and not at the player's "mid", so the reset has already taken effect when the page
    // is left.
    f.surface.QueueSelect(5, 2);
    f.surface.QueueCommand(104); // cancel: the lists are not saved
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);
    EXPECT_EQ(f.Selected("shadows"), "low");
}

TEST(Launcher, EveryOverlayThatExistsMakesOneBackgroundAndPagesShowTheirOwnOrTheFirst)
{
    Fixture f;
    TempFolder pictures;
    std::filesystem::create_directories(pictures.Path() + "textures");
    ASSERT_TRUE(Ro3Test::WritePicture(pictures.Path() + "textures/launcher.jpg", 16, 8, 3,
                                      Ro3Test::SolidPixels(16, 8, {40, 40, 40})));
    // Overlays 1, 3 and 5, each a different opaque colour in its corner pixel.
    const std::vector<std::vector<uint8_t>> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Overlay number n makes background n - 1, which is why backgrounds 0, 2 and 4 are expected
    // below and 1 and 3 stay empty.
    const int numbers[] = {1, 3, 5};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Ro3Test::WritePicture(pictures.Path() + "textures/launcher_overlay" + std::to_string(numbers[i]) +
                                              ".png",
                                          1, 1, 4, colours[i]));
    Ro3::Ptr<Ro3::FileIO> files = Ro3Test::FolderAccess(pictures.Path());
    f.fileAccess = files.Get();
    std::vector<std::vector<uint8_t>> shown;
    auto record = [&shown](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        const Ro3::LauncherPicture* picture = s.GetShownBackground();
        // Copies the first pixel at once, the one the 1 x 1 overlay covers, because the shown
        // picture changes while Run goes on.
        shown.push_back(picture == nullptr ? std::vector<uint8_t>()
                                           : std::vector<uint8_t>(picture->rgb.begin(), picture->rgb.begin() + 3));
    };
    f.surface.Queue(record);     // main page: background 0
    f.surface.QueueCommand(101); // configuration menu: background 1, empty
    f.surface.Queue(record);
    f.surface.QueueCommand(110); // options page: background 2
    f.surface.Queue(record);
    f.surface.QueueCommand(104);
    f.surface.QueueCommand(100);
    EXPECT_EQ(f.Run(), 1);

    const bool expected[] = {true, false, true, false, true};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f.dialog.GetBackgroundPicture(i) != nullptr, expected[i]) << "background " << i;
        EXPECT_EQ(f.surface.GetBackgroundPicture(i), f.dialog.GetBackgroundPicture(i).get()) << "background " << i;
    }
    ASSERT_NE(f.dialog.GetBackgroundPicture(0), nullptr);
    EXPECT_EQ(f.dialog.GetBackgroundPicture(0)->width, 16);
    EXPECT_EQ(f.dialog.GetBackgroundPicture(0)->height, 8);
    const std::vector<uint8_t> red = {254, 0, 0};   // (1 * 40 + 255 * 255) >> 8 and (1 * 40) >> 8
    const std::vector<uint8_t> green = {0, 254, 0};
    // The menu has no picture of its own and shows background 0 instead, hence red twice; the
    // options page shows the green of overlay 3.
    EXPECT_EQ(shown, std::vector<std::vector<uint8_t>>({red, red, green}));
}

TEST(Launcher, MissingOrBadPicturesLeaveTheBackgroundsEmptyAndTheLauncherRuns)
{
    struct Case {
        const char* name;
        bool writePicture;
        bool badPicture;
        bool writeOverlay;
        const char* logged;
    };
    // A good picture without overlays gives no background at all, and overlays without a usable
    // picture give none either.
    const std::vector<Case> cases = {
        {"no overlays", true, false, false, nullptr},
        {"no picture", false, false, true, "BackgroundComposer::Create: no picture 'textures/launcher.jpg'"},
        {"bad picture", true, true, true, "BackgroundComposer::Create: no picture 'textures/launcher.jpg'"},
    };
    for (const Case& c : cases) {
        Fixture f;
        TempFolder pictures;
        std::filesystem::create_directories(pictures.Path() + "textures");
        if (c.writePicture && !c.badPicture)
            Ro3Test::WritePicture(pictures.Path() + "textures/launcher.jpg", 4, 4, 3,
                                  Ro3Test::SolidPixels(4, 4, {1, 2, 3}));
        if (c.badPicture)
            std::ofstream(pictures.Path() + "textures/launcher.jpg", std::ios::binary) << "\xFF\xD8 cut short";
        if (c.writeOverlay)
            for (int i = 1; i <= 5; ++i)
                Ro3Test::WritePicture(pictures.Path() + "textures/launcher_overlay" + std::to_string(i) + ".png", 1, 1,
                                      4, {9, 9, 9, 255});
        Ro3::Ptr<Ro3::FileIO> files = Ro3Test::FolderAccess(pictures.Path());
        f.fileAccess = files.Get();
        LogCapture log;
        f.surface.QueueCommand(102);
        EXPECT_EQ(f.Run(), 0) << c.name;
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(f.dialog.GetBackgroundPicture(i), nullptr) << c.name << ", background " << i;
        EXPECT_EQ(f.surface.GetShownBackground(), nullptr) << c.name;
        if (c.logged != nullptr) {
            // The picture is tried again for each of the five overlays, so the message comes five
            // times.
            EXPECT_EQ(log.Count(std::string(c.logged)), 5) << c.name;
        }
    }
}

TEST(Launcher, LabelsCarryTheFaceAndAlignmentOfTheirIds)
{
    Fixture f;
    f.surface.QueueCommand(101);
    f.surface.QueueCommand(106);
    f.surface.Queue([](RecordingControlSurface& s, Ro3::LauncherEvents*) {
        struct Expected {
            int32_t id;
            Ro3::LabelAlign align;
            bool bold;
        };
        // The title label has id 10 and is centred and bold; id 0 is left-aligned and id 3
        // right-aligned, neither of them bold. The check after the loop makes sure there is no
        // sixth label.
        const std::vector<Expected> labels = {{10, Ro3::LabelAlign::CENTRE, true},
                                              {0, Ro3::LabelAlign::LEFT, false},
                                              {0, Ro3::LabelAlign::LEFT, false},
                                              {0, Ro3::LabelAlign::LEFT, false},
                                              {3, Ro3::LabelAlign::RIGHT, false}};
        for (size_t i = 0; i < labels.size(); ++i) {
            const Control* label = s.Nth(Kind::LABEL, static_cast<int32_t>(i));
            ASSERT_NE(label, nullptr) << i;
            EXPECT_EQ(label->id, labels[i].id) << i;
            EXPECT_EQ(label->align, labels[i].align) << i;
            EXPECT_EQ(label->bold, labels[i].bold) << i;
        }
        EXPECT_EQ(s.Nth(Kind::LABEL, 5), nullptr);
        EXPECT_EQ(s.Nth(Kind::LABEL, 4)->text, L"startup_quality");
    });
    EXPECT_EQ(f.Run(), 1);
}

TEST(Launcher, WindowClassNameCarriesGameAndEditionAndOneLauncherIsCurrent)
{
    struct Case {
        const char* commandLine;
        const wchar_t* expected;
    };
    // Each part is added with its dash even when the command line lacks it, so a missing game
    // shows as two dashes in a row. Without an options object, as at the end of this test, the
    // name has no dashes.
    const std::vector<Case> cases = {
        {"game.exe -game ski -edition alpine", L"MorvelundLauncher-ski-alpine"},
        {"game.exe -edition alpine", L"MorvelundLauncher--alpine"},
        {"game.exe", L"MorvelundLauncher--"},
    };
    for (const Case& c : cases) {
        Fixture f(c.commandLine);
        EXPECT_EQ(f.dialog.GetWindowClassName(), c.expected) << c.commandLine;
        // The fixture's dialog becomes the current launcher when it is built. The fixture ends
        // with each round of the loop, and the check behind the loop shows that no launcher is
        // current once it is gone.
        EXPECT_EQ(Launcher::GetCurrent(), &f.dialog);
    }
    EXPECT_EQ(Launcher::GetCurrent(), nullptr);
    RecordingControlSurface surface;
    Launcher withoutOptions(nullptr, &surface);
    EXPECT_EQ(withoutOptions.GetWindowClassName(), L"MorvelundLauncher");
}
