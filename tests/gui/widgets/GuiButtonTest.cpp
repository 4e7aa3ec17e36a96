#include "gui/widgets/GuiButton.h"

#include "app/modes/GuiListener.h"
#include "gui/widgets/GuiAHref.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "gui/GuiDialogTestSupport.h"
#include "scene/Node.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace GuiButtonTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

constexpr int32_t MOUSE_LEFT = 19;

struct RecordingListener : GuiListener {
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// Two buttons side by side in a layered dialog at the top left.
const char* kTwo = "<dialog id='d' direction='layered' halign='left' valign='top'>"
                   "<button id='a' x='0.1' y='0.1' width='0.2' NOTIFY='%s'/>"
                   "<button id='b' x='0.5' y='0.1' width='0.2'/>"
                   "</dialog>";

std::string WithNotify(const char* notify)
{
    char text[512];
    std::snprintf(text, sizeof text, kTwo, notify);
    return text;
}

} // namespace

TEST(GuiButton, ClicksNotifyOnReleaseOrOnPressAndReleaseByTheNotifyKeyword)
{
    struct Case {
        const char* notify;
        int notifications;
    };
    const Case cases[] = {{"up", 1}, {"none", 1}, {"down", 2}, {"downup", 2}};
    for (const Case& c : cases) {
        GuiScope scope;
        GuiStack stack(scope.gui, "test");
        RecordingListener listener;
        stack.SetListener(&listener);
        const std::string xml = WithNotify(c.notify);
        DialogFixture fixture(xml.c_str(), &stack);
        std::unique_ptr<GuiDialog> owner(fixture.dialog);
        Ptr<MouseEvent> over(new MouseEvent(0.2f, 0.15f));
        fixture.dialog->OnInputEvent(over.Get());
        auto* a = fixture.Find<GuiButton>("a");
        ASSERT_TRUE(a->IsMouseOver()) << c.notify;
        EXPECT_TRUE(fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, true, over.Get()).Get())) << c.notify;
        EXPECT_TRUE(a->IsSelected()) << c.notify;
        EXPECT_TRUE(fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, false, over.Get()).Get())) << c.notify;
        EXPECT_FALSE(a->IsSelected()) << c.notify;
        EXPECT_EQ(static_cast<int>(listener.actions.size()), c.notifications) << c.notify;
    }
}

TEST(GuiButton, ReleasingOutsideDeselectsWithoutNotifying)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    RecordingListener listener;
    stack.SetListener(&listener);
    const std::string xml = WithNotify("up");
    DialogFixture fixture(xml.c_str(), &stack);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    auto* a = fixture.Find<GuiButton>("a");
    Ptr<MouseEvent> over(new MouseEvent(0.2f, 0.15f));
    Ptr<MouseEvent> outside(new MouseEvent(0.9f, 0.9f));
    fixture.dialog->OnInputEvent(over.Get());
    fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, true, over.Get()).Get());
    ASSERT_TRUE(a->IsSelected());
    fixture.dialog->OnInputEvent(outside.Get());
    EXPECT_FALSE(a->IsMouseOver());
    fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, false, outside.Get()).Get());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(listener.actions.empty());
}

TEST(GuiButton, DisablingTheFocusButtonMovesTheFocusAndGreysItOnce)
{
    GuiScope scope;
    const std::string xml = WithNotify("up");
    DialogFixture fixture(xml.c_str());
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    auto* a = fixture.Find<GuiButton>("a");
    ASSERT_EQ(fixture.dialog->GetFocusButton(), a);
    a->SetDisabled(true);
    EXPECT_TRUE(a->IsDisabled());
    EXPECT_TRUE(a->HasMaterialState());
    EXPECT_EQ(fixture.dialog->GetFocusButton(), fixture.Find("b"));
    a->SetDisabled(true);
    EXPECT_TRUE(a->HasMaterialState());
    a->SetDisabled(false);
    EXPECT_FALSE(a->HasMaterialState());
    EXPECT_FALSE(a->IsDisabled());
    // A disabled button takes no clicks (the pointer moved there first, so
    // the focus button below it knows the pointer is not over it).
    a->SetDisabled(true);
    Ptr<MouseEvent> over(new MouseEvent(0.2f, 0.15f));
    fixture.dialog->OnInputEvent(over.Get());
    EXPECT_FALSE(fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, true, over.Get()).Get()));
    EXPECT_FALSE(a->IsSelected());
}

TEST(GuiButton, TheShownStateFollowsSelectionAndHover)
{
    GuiScope scope;
    const std::string xml = WithNotify("up");
    DialogFixture fixture(xml.c_str());
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    auto* b = fixture.Find<GuiButton>("b");
    struct Case {
        bool selected;
        bool over;
        int32_t state;
    };
    const Case cases[] = {{false, false, GuiButton::STATE_NORMAL},
                          {false, true, GuiButton::STATE_OVER},
                          {true, false, GuiButton::STATE_DOWN},
                          {true, true, GuiButton::STATE_DOWN_OVER}};
    for (const Case& c : cases) {
        b->GuiElement::SetMouseOver(c.over);
        b->SetSelected(c.selected);
        b->UpdateVisualState();
        EXPECT_EQ(b->GetCurrentState(), c.state) << c.selected << c.over;
    }
}

TEST(GuiButton, TheCaptionTakesTheButtonsColoursAndTheDocumentsShadow)
{
    GuiScope scope("<gui buttonColor='btn' buttonColorSelected='sel' buttonShadow='shade'>"
                   "<color id='text' rgb='FFFFFFFF'/><color id='btn' rgb='FF0000FF'/>"
                   "<color id='sel' rgb='00FF00FF'/><color id='shade' rgb='00000080'/>"
                   "<color id='blue' rgb='0000FFFF'/></gui>");
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    const ColorRGBA green(0.0f, 1.0f, 0.0f, 1.0f);
    const ColorRGBA blue(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA shade(0.0f, 0.0f, 0.0f, 128.0f / 255.0f);
    struct Case {
        const char* xml;
        ColorRGBA color;
        ColorRGBA selected;
        bool shadow;
    };
    const Case cases[] = {
        {"<button id='plain'/>", red, green, true},
        {"<button id='own' color='blue' colorSelected='btn'/>", blue, red, true},
        {"<button id='flat' shadow='off'/>", red, green, false},
        // A shadow of the caption's own colour would not show.
        {"<button id='same' color='shade'/>", shade, green, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document;
        document.Parse(c.xml);
        GuiButton button(nullptr, document.RootElement());
        button.ReleaseAttributeReader();
        EXPECT_EQ(button.GetColor(), c.color);
        EXPECT_EQ(button.IsShadowEnabled(), c.shadow);
        if (c.shadow) {
            EXPECT_EQ(button.GetShadowColor(), shade);
        }
        EXPECT_EQ(button.GetHAlign(), GuiText::HALIGN_CENTER);
        EXPECT_EQ(button.GetVAlign(), GuiText::VALIGN_CENTER);
        EXPECT_TRUE(button.GetShrinkToFit());
        button.Press();
        EXPECT_EQ(button.GetColor(), c.selected);
        button.Release();
        EXPECT_EQ(button.GetColor(), c.color);
    }
}

} // namespace GuiButtonTestLocal

namespace GuiButtonTestLocal::Pictures {

using namespace Ro3;

using namespace Ro3WidgetTest;

const char* kDocument = "<gui buttonWidth='0.25'><color id='link' rgb='0000FFFF'/><color id='hover' rgb='FF0000FF'/>"
                        "<dialog id='d' direction='layered' halign='left' valign='top'>"
                        "<button id='states' x='0.1' y='0.1' absWidth='0.3'>Go</button>"
                        "<button id='lone' x='0.1' y='0.3' src='plain' absWidth='0.2'/>"
                        "<button id='none' x='0.1' y='0.5' src='nothing' absWidth='0.2'/>"
                        "<button id='relative' x='0.5' y='0.1' width='0.5'/>"
                        "<button id='default' x='0.5' y='0.3'/>"
                        "<button id='shaped' x='0.5' y='0.5' absWidth='0.2' aspect='4'/>"
                        "<a id='link' x='0.5' y='0.7' width='0.3'>More</a>"
                        "</dialog></gui>";

// The state node drawn now: the one without the cull flag.
int ShownState(GuiButton* button)
{
    int shown = -1;
    for (int i = 0; i < 4; ++i) {
        Node* node = button->GetStateNode(i);
        if (node != nullptr && !node->GetForceCull())
            shown = shown == -1 ? i : 99;
    }
    return shown;
}

TEST(GuiButtonPictures, EachStateShowsItsPictureAndDownWithHoverFallsBackToDown)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    auto* button = scope.Find<GuiButton>(dialog, "states");
    ASSERT_NE(button, nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(button->GetStateNode(i), nullptr) << i;
    // The "_dwn" picture stands in for the missing "_dwnmo" one: a node of its own.
    EXPECT_NE(button->GetStateNode(3), button->GetStateNode(2));
    for (int state = 0; state < 4; ++state) {
        button->ShowStateNode(state);
        EXPECT_EQ(ShownState(button), state);
    }
    // An unknown state is refused and leaves the shown one.
    button->ShowStateNode(7);
    button->ShowStateNode(-1);
    EXPECT_EQ(ShownState(button), 3);
    EXPECT_EQ(button->GetCurrentState(), 3);
}

TEST(GuiButtonPictures, OnePictureServesEveryStateAndMissingOnesLogOnceAndLeaveTheCaption)
{
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* lone = scope.Find<GuiButton>(dialog, "lone");
    for (int state = 0; state < 4; ++state) {
        EXPECT_EQ(lone->GetStateNode(state), lone->GetStateNode(0));
        lone->ShowStateNode(state);
        EXPECT_FALSE(lone->GetStateNode(0)->GetForceCull()) << state;
    }
    EXPECT_FALSE(log.Contains("SceneObject not found: plain"));
    // Plain is 4 x 1: the button is a quarter as high as wide.
    EXPECT_NEAR(lone->GetHeight(), 0.05f, 1e-6f);

    auto* none = scope.Find<GuiButton>(dialog, "none");
    EXPECT_EQ(log.Count("SceneObject not found: nothing"), 1);
    for (int state = 0; state < 4; ++state) {
        EXPECT_EQ(none->GetStateNode(state), nullptr);
        none->ShowStateNode(state);
    }
    none->Press();
    none->Release();
    EXPECT_FLOAT_EQ(none->GetAspect(), 1.0f);
    EXPECT_NEAR(none->GetHeight(), 0.2f, 1e-6f);
}

TEST(GuiButtonPictures, AbsoluteWidthsKeepTheirSizeAndRelativeOnesScaleWithAWarning)
{
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    EXPECT_TRUE(log.Contains("Button 'relative' uses relative width=0.500000 (consider using absWidth)"));
    EXPECT_FALSE(log.Contains("Button 'states' uses relative width"));
    struct Case {
        const char* id;
        float factor;
        float width;
        float height;
    };
    // The pictures are 2 x 1; "shaped" has an aspect of its own.
    const Case cases[] = {{"states", 1.0f, 0.3f, 0.15f},   {"states", 0.5f, 0.3f, 0.15f},
                          {"relative", 1.0f, 0.5f, 0.25f}, {"relative", 0.5f, 0.25f, 0.125f},
                          {"default", 0.5f, 0.25f, 0.125f}, {"shaped", 1.0f, 0.2f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* button = scope.Find<GuiButton>(dialog, c.id);
        ASSERT_NE(button, nullptr);
        button->ScaleWidth(c.factor);
        EXPECT_NEAR(button->GetWidth(), c.width, 1e-6f);
        EXPECT_GE(button->GetHeight(), c.height - 1e-6f);
        if (button->GetStateNode(0) != nullptr) {
            // The picture fills the button's box.
            const Vector3f& scale = button->GetStateNode(0)->GetLocal().GetScale();
            EXPECT_NEAR(scale.x, c.width, 1e-6f);
        }
    }
}

TEST(GuiButtonPictures, ALinkShowsItsStateByColour)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* link = scope.Find<GuiAHref>(dialog, "link");
    ASSERT_NE(link, nullptr);
    const ColorRGBA blue(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(link->GetColor(), blue);
    EXPECT_FALSE(link->IsShadowEnabled());
    Ptr<MouseEvent> over(new MouseEvent(0.0f, 0.0f));
    const auto inside = PointIn(link, 0.5f, 0.5f);
    over = new MouseEvent(inside.first, inside.second);
    dialog->OnInputEvent(over.Get());
    EXPECT_TRUE(link->IsMouseOver());
    EXPECT_EQ(link->GetColor(), red);
    Ptr<MouseEvent> away(new MouseEvent(0.01f, 0.99f));
    dialog->OnInputEvent(away.Get());
    EXPECT_FALSE(link->IsMouseOver());
    EXPECT_EQ(link->GetColor(), blue);
    EXPECT_EQ(link->GetLink(), L"link");
}

TEST(GuiButtonPictures, AnIconSitsOnTheButtonAtItsScaleAndGivesWayToTheNextOne)
{
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* button = scope.Find<GuiButton>(dialog, "states");
    ASSERT_NE(button, nullptr);
    Node* node = button->GetSceneNode();
    ASSERT_NE(node, nullptr);
    button->SetIcon("mark", 1.1f);
    Ptr<Node> mark(button->GetIconNode());
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->GetParent(), node);
    EXPECT_STREQ(mark->GetName().GetText(), "icon");
    EXPECT_EQ(button->GetImageName(), "mark");
    // The same icon again keeps its node.
    button->SetIcon("mark", 0.3f);
    EXPECT_EQ(button->GetIconNode(), mark.Get());
    // Another picture of the same shape at half the scale takes its place at half the size.
    button->SetIcon("bar", 0.55f);
    ASSERT_NE(button->GetIconNode(), nullptr);
    EXPECT_NE(button->GetIconNode(), mark.Get());
    EXPECT_EQ(mark->GetParent(), nullptr);
    EXPECT_FLOAT_EQ(button->GetIconNode()->GetLocal().GetScale().x * 2.0f, mark->GetLocal().GetScale().x);
    EXPECT_FLOAT_EQ(button->GetIconNode()->GetLocal().GetScale().y * 2.0f, mark->GetLocal().GetScale().y);
    // A missing picture is reported and leaves no icon behind.
    button->SetIcon("nothing", 1.1f);
    EXPECT_EQ(button->GetIconNode(), nullptr);
    EXPECT_TRUE(log.Contains("Image not found (src=\"nothing\")"));
}

} // namespace GuiButtonTestLocal::Pictures
