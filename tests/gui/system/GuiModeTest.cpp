/*
 * Opens modes through the test application with the GUI's own mode host installed, then checks
 * what reaches the stacks behind them. The tests share one order: the host scope comes first, then
 * the GUI with its application, then the mode, and dialogs are opened only once the mode has its
 * stack. Clicks go in through the mode and come back as recorded element ids, element searches are
 * compared across state, mode and free-standing stacks, and a console page is followed into a
 * dialog's texts. Every test ends by closing the modes.
 */
#include "gui/system/GuiServices.h"

#include "app/console/ConsolePage.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeHost.h"
#include "app/modes/ModeState.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "core/files/FileIO.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiButton.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace GuiModeTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

const char* kGui = "<gui><dialog id='menu'><layout direction='layered'>"
                   "<button id='start' x='0.1' y='0.1' width='0.2'/></layout></dialog></gui>";

// The engine key of the left mouse button.
constexpr int32_t kMouseLeft = 19;

// A mode that records the elements its stack reports.
class ClickMode : public Mode {
public:
    // Ids are kept in order and with repeats, so comparing the whole list also catches an element
    // reported twice.
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// Installs the GUI's own mode host for the test.
class GuiModeHostScope {
public:
    // The old host is read before the slot is cleared; the other way round, the destructor would
    // put back null. Clearing it means that a host found later was set after this point.
    GuiModeHostScope()
    {
        previous = GetModeHost();
        SetModeHost(nullptr);
        InstallGuiServices();
    }
    ~GuiModeHostScope() { SetModeHost(previous); }
    // Borrowed and possibly null; the destructor puts it back as it was.
    ModeHost* previous = nullptr;
};

// The pointer position of a GUI position, as the window reports it: the
// modes stretch x by the screen ratio around the middle.
float WindowX(float guiX, float ratio) { return (guiX + (ratio - 1.0f) / 2.0f) / ratio; }

TEST(GuiModeTest, AModesStackRegistersDrawsAndTakesClicks)
{
    // Declared first and so destroyed last: the earlier host returns only after the mode and the
    // GUI scope are gone.
    GuiModeHostScope hostScope;
    StackScope scope(kGui);
    ASSERT_NE(nullptr, GetModeHost());
    ClickMode mode;
    // No state is passed, so the stack under test is the mode's own.
    scope.application.OpenMode(&mode, nullptr);
    GuiStack* stack = dynamic_cast<GuiStack*>(mode.GetGuiStack());
    ASSERT_NE(nullptr, stack);
    ASSERT_EQ(1, scope.gui.gui->GetStacks().GetQuantity());
    EXPECT_EQ(stack, scope.gui.gui->GetStacks()[0]);
    EXPECT_EQ(scope.gui.gui->GetSceneRoot(), stack->GetSceneNode()->GetParent());

    TexturesPending texturesLoaded(false);
    ASSERT_NE(nullptr, static_cast<GuiStackAccess*>(stack)->OpenDialog("menu"));
    scope.application.time = 1.0;
    scope.gui.gui->Update();
    mode.Draw();
    ASSERT_EQ(1, stack->GetDialogCount());
    GuiDialog* menu = stack->GetOpenDialogs()[0];
    EXPECT_FALSE(menu->IsHidden());
    GuiElement* start = menu->FindElementById("start", false);
    ASSERT_NE(nullptr, start);

    float x = 0.0f;
    float y = 0.0f;
    start->GetAbsolutePosition(x, y);
    const float ratio = scope.gui.system.GetScreenRatio();
    // Half the size is added to the corner to aim at the button's centre. Only x needs converting:
    // with a ratio of 1.5, a GUI x of 0.2 becomes (0.2 + 0.25) / 1.5 = 0.3, while y goes in
    // unchanged.
    Ptr<MouseEvent> mouse(new MouseEvent(WindowX(x + start->GetWidth() / 2.0f, ratio), y + start->GetHeight() / 2.0f));
    // Press and release are separate key events sharing one pointer position; together they must
    // give a single action.
    for (const bool pressed : {true, false}) {
        Ptr<KeyEvent> click(new KeyEvent());
        click->Set(1, kMouseLeft, 0, pressed, mouse.Get());
        mode.HandleEvent(click.Get());
    }
    EXPECT_EQ((std::vector<std::string>{"start"}), mode.actions);

    // The mode is a local destroyed before the application's scope, so it has to be closed while
    // it still exists. Closing must also take its stack off the GUI's list.
    scope.application.CloseAllModes();
    EXPECT_EQ(0, scope.gui.gui->GetStacks().GetQuantity());
}

TEST(GuiModeTest, CollectElementsOfModesLooksAtTheActiveStatesStacks)
{
    GuiModeHostScope hostScope;
    StackScope scope("<gui><dialog id='menu'><layout><button id='a'/><button id='b'/></layout></dialog>"
                     "<dialog id='own'><layout><button id='c'/></layout></dialog></gui>");
    TexturesPending texturesLoaded(false);
    ClickMode mode;
    Ptr<ModeState> state(new ModeState());
    mode.RegisterState(state.Get());
    scope.application.OpenMode(&mode, state.Get());
    GuiStack* stateStack = dynamic_cast<GuiStack*>(state->GetGuiStack());
    GuiStack* modeStack = dynamic_cast<GuiStack*>(mode.GetGuiStack());
    ASSERT_NE(nullptr, stateStack);
    ASSERT_NE(nullptr, modeStack);
    // One dialog goes on each stack, so the two searches below can be told apart by their buttons.
    ASSERT_NE(nullptr, stateStack->OpenDialog("menu", -1, 0, "", false));
    ASSERT_NE(nullptr, modeStack->OpenDialog("own", -1, 0, "", false));
    scope.application.time = 1.0;
    scope.gui.gui->Update();

    Array<GuiElement*> ofModes;
    scope.gui.gui->CollectElementsOfModes(GuiButton::TYPE, ofModes);
    std::vector<std::string> ids;
    for (GuiElement* element : ofModes)
        ids.push_back(element->GetId().GetText());
    // The button c is open too, but on the mode's own stack, which is passed over while a state is
    // active.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), ids);

    Array<GuiElement*> all;
    scope.gui.gui->CollectElements(GuiButton::TYPE, all);
    EXPECT_EQ(3, all.GetQuantity());
    scope.application.CloseAllModes();
}

TEST(GuiModeTest, CollectElementsOfAllStacksReachesEveryRegisteredStackButNotClosedDialogs)
{
    GuiModeHostScope hostScope;
    StackScope scope("<gui><dialog id='menu'><layout><button id='a'/><p id='text'/><button id='b'/></layout></dialog>"
                     "<dialog id='own'><layout><button id='c'/></layout></dialog></gui>");
    TexturesPending texturesLoaded(false);
    ClickMode mode;
    Ptr<ModeState> state(new ModeState());
    mode.RegisterState(state.Get());
    scope.application.OpenMode(&mode, state.Get());
    GuiStack* stateStack = dynamic_cast<GuiStack*>(state->GetGuiStack());
    ASSERT_NE(nullptr, stateStack);
    ASSERT_NE(nullptr, stateStack->OpenDialog("menu", -1, 0, "", false));
    // A stack of no mode at all, as an overlay keeps its own.
    GuiStack loose(scope.gui.gui, "loose");
    // No mode stands behind this stack to register it, so the test does.
    loose.Register();
    ASSERT_NE(nullptr, loose.OpenDialog("own", -1, 0, "", false));
    scope.application.time = 1.0;
    scope.gui.gui->Update();

    auto ids = [&](const Rtti& type) {
        std::vector<std::string> found;
        for (GuiElement* element : scope.gui.gui->CollectElementsOfAllStacks(type))
            found.push_back(element->GetId().GetText());
        // Sorting keeps the order in which stacks are visited out of the comparison.
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ids(GuiButton::TYPE));
    // Buttons are texts too: a type takes the elements derived from it.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "text"}), ids(GuiText::TYPE));
    // The stack itself stays registered, so c can drop out only because its dialog was closed.
    loose.CloseAll();
    scope.gui.gui->Update();
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), ids(GuiButton::TYPE));
    scope.application.CloseAllModes();
}

TEST(GuiModeTest, TheConsoleDialogShowsThePagesNameAndRowsInItsTexts)
{
    GuiModeHostScope hostScope;
    StackScope scope("<gui><font id='arialblack' normal='DejaVuSans'/>"
                     "<dialog id='console' animationIn='none' animationOut='none'><layout>"
                     "<p id='title'/><p id='message' width='1'/></layout></dialog></gui>");
    ClickMode mode;
    scope.application.OpenMode(&mode, nullptr);
    GuiStack* stack = dynamic_cast<GuiStack*>(mode.GetGuiStack());
    ASSERT_NE(nullptr, stack);
    ASSERT_NE(nullptr, scope.gui.gui->GetFontManager());
    Ptr<FileIO> fontFiles(new FileIO());
    fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    // The font files must be reachable before the console opens, as the line breaking checked at
    // the end needs the font.
    scope.gui.gui->GetFontManager()->SetFileAccess(fontFiles.Get());
    TexturesPending texturesLoaded(false);

    ConsolePage page("Tiny", 3, 2);
    // Three columns by two rows take exactly six characters, row after row and without a
    // terminator.
    std::memcpy(page.GetText(), "abcdef", 6);
    SetCurrentConsolePage(&page);
    scope.application.Console();
    // The page is a local, so the global pointer to it is reset; the texts checked below must hold
    // without it.
    SetCurrentConsolePage(nullptr);
    ASSERT_EQ(1, stack->GetDialogCount());
    GuiDialog* console = stack->GetOpenDialogs()[0];
    GuiText* title = dynamic_cast<GuiText*>(console->FindElementById("title", false));
    GuiText* message = dynamic_cast<GuiText*>(console->FindElementById("message", false));
    ASSERT_NE(nullptr, title);
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(L"Tiny", title->GetText());
    // Each row ends in its own break, the last one included.
    EXPECT_EQ(L"abc<br/>def<br/>", message->GetText());
    ASSERT_EQ(1u, message->GetRuns().size());
    // The break after "def" opens a third, empty line.
    EXPECT_EQ((std::vector<std::wstring>{L"abc", L"def", L""}), message->GetRuns()[0].lines);
    scope.application.CloseAllModes();
}

} // namespace GuiModeTestLocal
