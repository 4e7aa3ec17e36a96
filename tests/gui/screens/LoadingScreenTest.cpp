/*
 * Tests a loading screen made of a tiled picture, a turning symbol and a hint text. A fixture
 * writes symbol frames to a temporary folder, builds a string table and a small GUI, and makes
 * that system current before a screen is constructed. The tests then drive the screen from
 * outside: Update takes an absolute time and picks the frame, Show takes a counter that the caller
 * keeps between calls, and Hide undoes Show. A missing symbol file, a refused name format, a
 * missing hint or a missing banner must still leave a usable screen.
 */
#include "app/images/SlicedFileImageDefinition.h"
#include "app/text/StringTable.h"
#include "core/files/FileIO.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/screens/LoadingScreen.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace LoadingScreenTestLocal {

using namespace Ro3;

// The numbered hints end at hint2, so the rotation has to wrap after three. hint_special lies
// outside the numbering and can be reached by its key alone.
const char* const kStrings = R"(<strings><group>
  <s id="hint0">Lean into the turn.</s>
  <s id="hint1">Gates you miss cost time.</s>
  <s id="hint2">Tuck on the straights.</s>
  <s id="hint_special">A special hint.</s>
</group></strings>)";

// The bottom banner is missing on purpose.
const char* const kGui = "<gui><hud id='ad_menuback_top' width='1.0' height='0.1'/>"
                         "<hud id='loading_hint' width='0.8' height='0.1'/></gui>";

struct Screen {
    explicit Screen(int32_t symbols = 8) : scope(kGui)
    {
        SetSystem(nullptr);
        // The document is a member, so the root element handed to the string table stays valid
        // after the constructor returns.
        strings.Parse(kStrings, nullptr, TIXML_ENCODING_UTF8);
        auto* table = new StringTable(strings.RootElement());
        table->Build();
        files = new FileIO();
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        CommandLineOptions options("game.exe -game Ski -installation 00112233445566778899aabbccddeeff");
        EXPECT_TRUE(scope.system.Initialize(files.Get(), &options, table, nullptr, &application));
        // The system becomes the current one after it has its files, options, strings and
        // application. The picture and the screens are made later, when they can already find it.
        SetSystem(&scope.system);
        if (symbols > 0)
            WriteSymbols(symbols);
        picture = new SlicedFileImageDefinition("loading.png", "");
        picture->SetName("loading");
    }
    void WriteSymbols(int32_t count)
    {
        Ptr<Node> root(new Node());
        // The names run from symbol0 upwards to match the default format "symbol%d". The frames
        // are empty nodes, since the tests look at their cull flags and not at geometry.
        for (int32_t k = 0; k < count; ++k) {
            Ptr<Node> frame(new Node());
            frame->SetName(("symbol" + std::to_string(k)).c_str());
            root->AttachChild(frame.Get());
        }
        const std::vector<uint8_t> bytes = Ro3Test::SaveOne(root.Get());
        std::ofstream out(folder.Path() + "symbols.wmof", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::unique_ptr<LoadingScreen> Make(const char* file = "symbols", const char* format = "symbol%d",
                                        int32_t count = 8, float speed = 0.5f)
    {
        return std::make_unique<LoadingScreen>(picture.Get(), 1024, 768, 1.0f, 0.0f, file, format, count, speed,
                                               0.05f);
    }

    TempFolder folder;
    Ro3GuiTest::GuiTestApplication application;
    Ro3GuiTest::GuiScope scope;
    TiXmlDocument strings;
    Ptr<FileIO> files;
    Ptr<SlicedFileImageDefinition> picture;
};

std::vector<int32_t> Shown(const LoadingScreen& screen)
{
    std::vector<int32_t> shown;
    for (int32_t k = 0; k < screen.GetSymbolCount(); ++k)
        if (!screen.GetSymbol(k)->GetForceCull())
            shown.push_back(k);
    return shown;
}

// Eight frames at half a turn a second: a new frame every quarter second,
// one frame at a time, none while the symbol is hidden.
TEST(LoadingScreen, TheSymbolTurnsAFrameEveryQuarterSecondWhileShown)
{
    Screen setup;
    auto screen = setup.Make();
    ASSERT_EQ(8, screen->GetSymbolCount());
    EXPECT_TRUE(Shown(*screen).empty());
    screen->SetSymbolVisible(true);
    struct Row {
        double time;
        int32_t frame;
    };
    // The frame is the time times four, rounded down, modulo eight: 0.24 gives 0.96 and so frame
    // 0, 0.9 gives 3.6 and so frame 3, 2.0 gives 8 and wraps to 0, and 2.3 gives 9.2 and so frame
    // 1.
    const Row rows[] = {{0.0, 0}, {0.24, 0}, {0.25, 1}, {0.9, 3}, {2.0, 0}, {2.3, 1}};
    for (const Row& row : rows) {
        screen->Update(row.time);
        EXPECT_EQ((std::vector<int32_t>{row.frame}), Shown(*screen)) << "at " << row.time;
    }
    screen->SetSymbolVisible(false);
    screen->Update(2.6);
    EXPECT_TRUE(Shown(*screen).empty());
    // The turn goes on while the symbol is hidden: 2.6 times four is 10.4, and 10 modulo 8 is 2.
    EXPECT_EQ(2, screen->GetCurrentSymbol());
}

TEST(LoadingScreen, WithoutItsSymbolFileTheScreenHasNoSymbolAndStillUpdates)
{
    Screen setup(0);
    auto screen = setup.Make("missing");
    EXPECT_EQ(0, screen->GetSymbolCount());
    screen->SetSymbolVisible(true);
    screen->Update(3.0);
    // The picture does not depend on the symbol: 1024 by 768 in tiles of 256 is 4 by 3.
    EXPECT_EQ(12, screen->GetTiles()->GetQuantity());
}

// A name format from the configuration that would make printf read more
// than the one number it is given is refused.
TEST(LoadingScreen, ASymbolNameFormatThatIsNotOneNumberGivesNoSymbols)
{
    // "symbol%x" would read a single number and is refused all the same, so counting the arguments
    // is not enough to pass.
    for (const char* format : {"symbol%s", "symbol%d%d", "%n", "symbol%x"}) {
        SCOPED_TRACE(format);
        Screen setup;
        LogCapture log;
        auto screen = setup.Make("symbols", format);
        EXPECT_EQ(0, screen->GetSymbolCount());
        EXPECT_TRUE(log.Contains("is not one number"));
    }
    Screen setup;
    // A width is still accepted. With one digit the names of frames 0 to 7 come out the same as
    // with "symbol%d".
    EXPECT_EQ(8, setup.Make("symbols", "symbol%01d")->GetSymbolCount());
}

TEST(LoadingScreen, HintsRotateAndStartAgainAfterTheLastOneFound)
{
    Screen setup;
    auto screen = setup.Make();
    int32_t counter = 0;
    std::vector<std::wstring> hints;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(screen->Show(counter, ""));
        hints.push_back(screen->GetHintText());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Lean into the turn.", L"Gates you miss cost time.",
                                          L"Tuck on the straights.", L"Lean into the turn.",
                                          L"Gates you miss cost time."}),
              hints);
    // The counter holds the number to try next. After the third hint it is 3, no hint3 exists, so
    // the fourth call shows hint0 and leaves 1, and the fifth leaves 2.
    EXPECT_EQ(2, counter);
    // A given key is shown as it is and leaves the counter alone; a given
    // key that is missing shows no hint.
    ASSERT_TRUE(screen->Show(counter, "hint_special"));
    EXPECT_EQ(L"A special hint.", screen->GetHintText());
    ASSERT_TRUE(screen->Show(counter, "no_such_hint"));
    EXPECT_EQ(L"", screen->GetHintText());
    EXPECT_EQ(2, counter);
}

TEST(LoadingScreen, AMissingBannerIsLoggedAndTheHintStillShows)
{
    Screen setup;
    auto screen = setup.Make();
    int32_t counter = 0;
    LogCapture log;
    ASSERT_TRUE(screen->Show(counter, ""));
    EXPECT_TRUE(log.Contains("Ro3LoadingScreen: 'ad_menuback_bottom' not found"));
    // The top banner is in the GUI, so a log line for it would mean that found elements are
    // reported too.
    EXPECT_FALSE(log.Contains("Ro3LoadingScreen: 'ad_menuback_top' not found"));
    ASSERT_NE(nullptr, screen->GetStack());
    EXPECT_NE(nullptr, screen->GetHintDialog());
    EXPECT_FALSE(screen->IsSymbolHidden());
    screen->Hide();
    EXPECT_EQ(nullptr, screen->GetHintDialog());
    EXPECT_TRUE(screen->IsSymbolHidden());
}

} // namespace LoadingScreenTestLocal
