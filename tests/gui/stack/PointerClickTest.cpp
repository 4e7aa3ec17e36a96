// A click as the player's pointer makes it, from the mouse device's buffer to
// the widget: the press and the release read in one poll (a touchpad's tap,
// any click on a slow frame) go through the desktop mouse, the key-state
// table, the application and the dialog stack, and must act on every kind of
// element that takes clicks.
#include "app/modes/GuiInputRouting.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiView.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "media/input/KeyStateTable.h"
#include "media/input/WinInputManager.h"
#include "platform/window/FakeInputSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace PointerClickTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// Screens of one kind of clickable element each, none animated. The modal
// box and the HUD open over the "plain" screen, the roster's row lies under
// its details button, a view shows the rows of "rows".
const char* kGui =
    "<gui animationIn='none' animationOut='none'>"
    "<dialog id='plain' width='1' halign='left' valign='top' direction='layered'>"
    "<button id='play' x='0.1' y='0.1' absWidth='0.2'/></dialog>"
    "<dialog id='link' width='1' halign='left' valign='top' direction='layered'>"
    "<a id='credits' src='plain' x='0.1' y='0.1' absWidth='0.2'/></dialog>"
    "<dialog id='tick' width='1' halign='left' valign='top' direction='layered'>"
    "<checkbox id='box_ask' img='mark' x='0.1' y='0.1' absWidth='0.1'/></dialog>"
    "<dialog id='choice' width='1' halign='left' valign='top' direction='layered'>"
    "<radio id='female' group='sex' x='0.1' y='0.1' absWidth='0.1'/>"
    "<radio id='male' group='sex' x='0.3' y='0.1' absWidth='0.1'/></dialog>"
    "<dialog id='form' width='1' halign='left' valign='top' direction='layered'>"
    "<button id='back' x='0.1' y='0.4' absWidth='0.2'/>"
    "<input id='name' x='0.1' y='0.1' absWidth='0.4'/></dialog>"
    "<dialog id='list' width='0.6' halign='left' valign='top'>"
    "<tr><img src='plain' width='0.3'/><button id='row0' absWidth='0.3'/></tr>"
    "<tr><img src='plain' width='0.3'/><button id='row1' absWidth='0.3'/></tr></dialog>"
    "<dialog id='roster' width='0.6' halign='left' valign='top' direction='layered'>"
    "<tr id='contact_group'><radio id='contact_button0' group='contact0' absWidth='0.1'/>"
    "<layout direction='layered' width='0.3'><button id='contact_details_open0' absWidth='0.1'/></layout>"
    "</tr></dialog>"
    "<dialog id='box' modal='yes' okay='okay' back='cancel' width='0.5'>"
    "<button id='okay' absWidth='0.2'/><button id='cancel' absWidth='0.2'/></dialog>"
    "<dialog id='popup' width='0.4' halign='right' valign='bottom' okay='accept' animationIn='popin'>"
    "<tr><button id='accept' absWidth='0.16'/><button id='refuse' absWidth='0.16'/></tr></dialog>"
    "<dialog id='host' width='1' halign='left' valign='top' direction='layered'>"
    "<view id='rows_view' x='0.2' y='0.1' width='0.4' aspect='2' dialog='rows'/></dialog>"
    "<dialog id='rows' width='0.4' halign='left' valign='top' direction='layered'>"
    "<button id='watch' x='0.1' y='0.05' absWidth='0.2'/></dialog>"
    "</gui>";

// The test application hands every event to the stack as a mode state does.
class RoutingApplication : public GuiTestApplication {
public:
    bool HandleEvent(Event* event) override
    {
        GuiTestApplication::HandleEvent(event);
        return stack != nullptr && event != nullptr && OfferInputToGuiStack(stack, *event, true);
    }
    GuiStack* stack = nullptr;
};

// The GUI of the document on the test system with the routing application,
// a stack whose actions are recorded, and the desktop's mouse over a scripted
// source whose client area is the window, read into a key-state table.
class PointerScope {
public:
    PointerScope() : gui(kGui), stack(gui.gui, "menu"), source(new FakeInputSource()), input(source)
    {
        SetSystem(nullptr);
        gui.system.Adopt(&application);
        gui.gui->RegisterScene(Ro3WidgetTest::Pictures().Get());
        stack.Register();
        stack.SetListener(&listener);
        application.stack = &stack;
        application.time = 1.0;
        source->clientWidth = gui.system.width;
        source->clientHeight = gui.system.height;
        input.AddListener(&table);
        input.CreateDevices();
        input.EnableDefaults();
    }
    ~PointerScope()
    {
        input.RemoveListener(&table);
        stack.Destroy();
        application.stack = nullptr;
    }
    PointerScope(const PointerScope&) = delete;
    PointerScope& operator=(const PointerScope&) = delete;

    // The dialog opened and its animation run out.
    GuiDialog* Open(const char* id)
    {
        GuiDialog* dialog = stack.OpenDialog(id, -1, -1, String(), false);
        for (int frame = 0; frame < 200; ++frame)
            Frame();
        return dialog;
    }
    // One pass of the run loop: the events read in the last pass reach the
    // application, then the devices are read.
    void Frame()
    {
        application.time += 0.02;
        gui.gui->Update();
        table.PostMouseEvents();
        table.ApplyEventsUntil(application.time);
        input.Update();
    }
    // The pointer moved onto the middle of the element, pressed and let go,
    // all read in one poll; two passes bring it to the widgets.
    void TapOn(GuiElement* element, float atX = 0.5f, float atY = 0.5f)
    {
        float fraction = 0.0f;
        float down = 0.0f;
        ASSERT_TRUE(GuiView::GetScreenFraction(*element, atX, atY, fraction, down));
        const int32_t x = static_cast<int32_t>(std::lround(fraction * static_cast<float>(source->clientWidth)));
        const int32_t y = static_cast<int32_t>(std::lround(down * static_cast<float>(source->clientHeight)));
        FakeInputSource::DeviceScript& mouse = *source->mouse;
        mouse.items.push_back({kMouseOffsetX, static_cast<uint32_t>(x - source->cursorX), 0});
        mouse.items.push_back({kMouseOffsetY, static_cast<uint32_t>(y - source->cursorY), 0});
        mouse.Press(kMouseOffsetButton0, 0);
        mouse.Release(kMouseOffsetButton0, 0);
        source->cursorX = x;
        source->cursorY = y;
        Frame();
        Frame();
    }

    RoutingApplication application;
    GuiScope gui;
    GuiStack stack;
    Ro3WidgetTest::RecordingListener listener;
    FakeInputSource* source;
    WinInputManager input;
    KeyStateTable table;
    TexturesPending textures{false};
};

// The element of that id in the dialog, or in the content of its views.
GuiElement* FindShown(GuiDialog* dialog, const char* id)
{
    if (dialog == nullptr)
        return nullptr;
    if (GuiElement* element = dialog->FindElementById(id, true))
        return element;
    Array<GuiElement*> views;
    dialog->CollectElements(GuiView::TYPE, views, true);
    for (GuiElement* view : views) {
        GuiDialog* content = static_cast<GuiView*>(view)->GetContentDialog();
        if (GuiElement* element = content != nullptr ? content->FindElementById(id, true) : nullptr)
            return element;
    }
    return nullptr;
}

TEST(PointerClick, APressAndReleaseInOnePollClickEveryKindOfElement)
{
    struct Case {
        const char* name;
        // The screens opened, the last on top.
        std::vector<const char*> screens;
        const char* element;
        // The actions reported: the element's own, or none (an input field).
        bool acts;
        // What else the click must have done; empty when the action is all.
        std::function<void(GuiElement*)> check;
    };
    const Case cases[] = {
        {"a button", {"plain"}, "play", true, nullptr},
        {"a text link", {"link"}, "credits", true, nullptr},
        {"a check box ticks", {"tick"}, "box_ask", true,
         [](GuiElement* element) { EXPECT_TRUE(dynamic_cast<GuiCheckBox*>(element)->IsChecked()); }},
        {"a radio button stays chosen", {"choice"}, "male", true,
         [](GuiElement* element) { EXPECT_TRUE(dynamic_cast<GuiRadio*>(element)->IsSelected()); }},
        // A field reports its typing, not the click that gave it the keys.
        {"an input field takes the keys", {"form"}, "name", false,
         [](GuiElement* element) { EXPECT_EQ(element->GetOwner()->GetMark(), element); }},
        {"a list row", {"list"}, "row1", true, nullptr},
        {"the roster's row square", {"roster"}, "contact_button0", true,
         [](GuiElement* element) { EXPECT_TRUE(dynamic_cast<GuiRadio*>(element)->IsSelected()); }},
        {"the roster's details button", {"roster"}, "contact_details_open0", true, nullptr},
        {"a modal box's button over a screen", {"plain", "box"}, "okay", true, nullptr},
        {"a popup's button over a screen", {"plain", "popup"}, "refuse", true, nullptr},
        {"a button in a view's rows", {"host"}, "watch", true, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PointerScope scope;
        GuiDialog* top = nullptr;
        for (const char* screen : test.screens)
            top = scope.Open(screen);
        ASSERT_NE(top, nullptr);
        GuiElement* element = FindShown(top, test.element);
        ASSERT_NE(element, nullptr);
        ASSERT_GT(element->GetWidth(), 0.0f);
        ASSERT_GT(element->GetHeight(), 0.0f);
        scope.TapOn(element);
        EXPECT_EQ(scope.listener.actions,
                  test.acts ? std::vector<std::string>{test.element} : std::vector<std::string>{});
        if (test.check)
            test.check(element);
    }
}

} // namespace PointerClickTestLocal
