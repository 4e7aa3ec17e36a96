#include "gui/widgets/GuiButton.h"

#include "app/modes/GuiListener.h"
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
