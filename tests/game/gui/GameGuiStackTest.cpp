/*
 * Tests which GUI element actions reach the application's button hook and the stack's listener,
 * how a colour name is resolved, and that initialising from a document makes its dialogs usable.
 * Each test builds a GameGuiScope, which parses kGui and replaces the global system until the
 * scope ends. Stacks are then made on the scope's GUI system and registered before they open a
 * dialog.
 */
#include "game/gui/GameGuiStack.h"

#include "core/system/LogCategories.h"
#include "app/modes/GuiListener.h"
#include "app/system/SystemApplication.h"
#include "game/gui/GameGuiSystem.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <vector>

namespace GameGuiStackTestLocal {

using namespace Ro3;

// Both colours share the id "accent", so a lookup has to choose: the first is red with alpha 80,
// the second opaque green. The dialog holds one element for each row of the click table.
const char* const kGui = "<gui>"
                         "<color id='accent' rgb='FF000080'/><color id='accent' rgb='00FF00FF'/>"
                         "<dialog id='widgets' width='0.5'>"
                         "<button id='plain'/><checkbox id='check'/><radio id='choice'/>"
                         "<input id='field'/><a id='link'/><slider id='volume'/><p id='caption'/>"
                         "</dialog></gui>";

// Records the ids of the elements the stack hands on.
struct RecordingListener : GuiListener {
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// The game's GUI system on the test system, with the application installed.
struct GameGuiScope {
    GameGuiScope()
    {
        document.Parse(kGui);
        previous = GetSystem();
        // The system takes the application only while no other system is set.
        SetSystem(nullptr);
        system.Adopt(&application);
        SetSystem(&system);
        gui = new GameGuiSystem();
        system.SetGuiSystem(gui);
        gui->Initialize(document.RootElement(), nullptr);
    }
    // The body runs before the members are destroyed, so the global pointer leaves the scope's
    // system while that system still exists.
    ~GameGuiScope() { SetSystem(previous); }

    // Members are destroyed in reverse order, so the application and the document, declared before
    // the system, outlive it.
    Ro3GuiTest::GuiTestApplication application;
    TiXmlDocument document;
    Ro3GuiTest::GuiTestSystem system;
    GameGuiSystem* gui = nullptr;
    System* previous = nullptr;
};

TEST(GameGuiStack, ButtonLikeElementsReachTheButtonHookExactlyOnceButSlidersAndTextsNever)
{
    GameGuiScope scope;
    Ro3GuiTest::TexturesPending pending(false);
    GameGuiStack game(scope.gui, "game");
    game.Register();
    RecordingListener listener;
    game.SetListener(&listener);
    GuiDialog* dialog = game.OpenDialog("widgets", -1, 0, "", false);
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* id;
        int clicks;
    } cases[] = {{"plain", 1}, {"check", 1}, {"choice", 1}, {"field", 1},
                 {"link", 1},  {"volume", 0}, {"caption", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        GuiElement* element = dialog->FindElementById(c.id, false);
        ASSERT_NE(element, nullptr);
        // Both records are cleared on each pass, so the expected values are per element and not
        // running totals.
        scope.application.buttonClicks = 0;
        listener.actions.clear();
        game.OnElementAction(element);
        EXPECT_EQ(scope.application.buttonClicks, c.clicks);
        // Every element still reaches the stack's listener, once.
        EXPECT_EQ(listener.actions, std::vector<std::string>{c.id});
    }
    EXPECT_EQ(GetSystemApplication(), &scope.application);
    scope.application.buttonClicks = 0;
    // The listener reads the element's id without a null check, so this call relies on the stack
    // not handing it the null.
    game.OnElementAction(nullptr);
    EXPECT_EQ(scope.application.buttonClicks, 0);
}

TEST(GameGuiSystem, ColourIsTheFirstEntryOfItsNameElseTheNameReadAsHexadecimal)
{
    LogCapture log(gLogGui);
    GameGuiScope scope;
    const ColorRGBA first = scope.gui->GetColor(String("accent"));
    EXPECT_FLOAT_EQ(first.r, 1.0f);
    EXPECT_FLOAT_EQ(first.g, 0.0f);
    EXPECT_NEAR(first.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FALSE(log.Contains("GuiSystem::GetColor(accent) not found"));
    // No entry has this name, so its digit pairs are read as red 00, green 80 (128/255), blue FF
    // and alpha 40 (64/255, about 0.25); the miss is logged all the same.
    const ColorRGBA typed = scope.gui->GetColor(String("0080FF40"));
    EXPECT_FLOAT_EQ(typed.r, 0.0f);
    EXPECT_NEAR(typed.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(typed.b, 1.0f);
    EXPECT_NEAR(typed.a, 64.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(log.Contains("GuiSystem::GetColor(0080FF40) not found"));
}

TEST(GameGuiSystem, InitializeReturnsTrueAndLoadsTheDocumentAsTheEngineSystemDoes)
{
    GameGuiScope scope;
    Ro3GuiTest::TexturesPending pending(false);
    GuiStack stack(scope.gui, "menu");
    stack.Register();
    EXPECT_NE(stack.OpenDialog("widgets", -1, 0, "", false), nullptr);
    TiXmlDocument again;
    again.Parse(kGui);
    // This system is never installed in the scope's system, so its result rests on its own
    // Initialize call.
    GameGuiSystem second;
    EXPECT_TRUE(second.Initialize(again.RootElement(), nullptr));
    EXPECT_NE(second.FindElementFactory("checkbox"), nullptr);
}

} // namespace GameGuiStackTestLocal
