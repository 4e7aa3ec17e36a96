/*
 * Checks buttons and links on three levels. The first group sends pointer and key events through a
 * dialog and watches selection, focus, colours and the calls to a listener. The Pictures group
 * builds widgets over small test pictures and looks at which state's node is drawn, what size it
 * gets and which mesh data it shares. The Captions group uses real fonts, and partly the demo's
 * built GUI document, to check widths, line counts and font sizes. Events go to the dialog, which
 * passes them on; a move has to come before a click so that the button knows the pointer is over
 * it.
 */
#include "gui/widgets/GuiButton.h"

#include "app/modes/GuiListener.h"
#include "gui/widgets/GuiAHref.h"
#include "core/files/FileIO.h"
#include "gui/fonts/FontTestSupport.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "support/TestPaths.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "gui/GuiDialogTestSupport.h"
#include "scene/Node.h"
#include "scene/BoundingVolume.h"
#include "scene/geometry/VertexInterface.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/LockableGeometry.h"
#include "gui/widgets/GuiWidgetTools.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace GuiButtonTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

constexpr int32_t MOUSE_LEFT = 19;

// Keeps the ids of the notifying elements in the order of the calls. The stack is given only a
// pointer to it, so the listener has to live as long as events are sent.
struct RecordingListener : GuiListener {
    void OnElementAction(GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// Two buttons side by side in a layered dialog at the top left.
const char* kTwo = "<dialog id='d' direction='layered' halign='left' valign='top'>"
                   "<button id='a' x='0.1' y='0.1' width='0.2' NOTIFY='%s'/>"
                   "<button id='b' x='0.5' y='0.1' width='0.2'/>"
                   "</dialog>";

// Fills in the one placeholder of kTwo, the notify keyword of button "a". The template is well
// below 512 characters, so a short keyword never gets the text cut.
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
    // The count is for one full click, press and release together. "up" and "none" both give 1,
    // and "down" gives 2, just like "downup", since the release notifies as well.
    const Case cases[] = {{"up", 1}, {"none", 1}, {"down", 2}, {"downup", 2}};
    for (const Case& c : cases) {
        // Everything is built anew for each keyword, so neither the selection nor the recorded
        // calls of one case reach the next.
        GuiScope scope;
        GuiStack stack(scope.gui, "test");
        RecordingListener listener;
        stack.SetListener(&listener);
        const std::string xml = WithNotify(c.notify);
        DialogFixture fixture(xml.c_str(), &stack);
        // The fixture holds a plain pointer, and this takes over deleting the dialog. Being
        // declared last, it goes first, while stack and listener still exist.
        std::unique_ptr<GuiDialog> owner(fixture.dialog);
        // Button "a" starts at x 0.1, y 0.1 and is 0.2 wide, so a pointer at 0.2, 0.15 is halfway
        // across it and a little below its top edge.
        Ptr<MouseEvent> over(new MouseEvent(0.2f, 0.15f));
        fixture.dialog->OnInputEvent(over.Get());
        auto* a = fixture.Find<GuiButton>("a");
        ASSERT_TRUE(a->IsMouseOver()) << c.notify;
        // The key event carries the pointer position with it, and the result true says that the
        // dialog used the event. The press selects the button, and the release ends that again.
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
    // This point lies in neither button: "a" ends at x 0.3 and "b" at 0.7.
    Ptr<MouseEvent> outside(new MouseEvent(0.9f, 0.9f));
    fixture.dialog->OnInputEvent(over.Get());
    fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, true, over.Get()).Get());
    ASSERT_TRUE(a->IsSelected());
    fixture.dialog->OnInputEvent(outside.Get());
    EXPECT_FALSE(a->IsMouseOver());
    fixture.dialog->OnInputEvent(MakeKey(1, MOUSE_LEFT, false, outside.Get()).Get());
    // The release has to reach the button although the pointer has left it, otherwise it would
    // stay selected. With "up" nothing was sent at the press either, so the listener has heard
    // nothing at all.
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
    // Nobody has chosen a focus yet: the dialog gave it to its first button, which makes "a" the
    // right one to disable.
    ASSERT_EQ(fixture.dialog->GetFocusButton(), a);
    a->SetDisabled(true);
    EXPECT_TRUE(a->IsDisabled());
    EXPECT_TRUE(a->HasMaterialState());
    // A disabled button cannot keep the focus, so it passes to "b", the only other button.
    EXPECT_EQ(fixture.dialog->GetFocusButton(), fixture.Find("b"));
    // Disabling twice must leave a single grey material, because the one SetDisabled(false) that
    // follows has to remove it completely.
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
    // False means that nothing in the dialog took the press: "a" is disabled, and the focus button
    // "b" is not under the pointer.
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
    // Selection decides between the normal and the down pair, and hover picks one within the pair,
    // so all four combinations have a state of their own.
    const Case cases[] = {{false, false, GuiButton::STATE_NORMAL},
                          {false, true, GuiButton::STATE_OVER},
                          {true, false, GuiButton::STATE_DOWN},
                          {true, true, GuiButton::STATE_DOWN_OVER}};
    for (const Case& c : cases) {
        // The qualified name calls the base class version even if the button overrides it. Only
        // the hover flag is set this way, and UpdateVisualState below has to work out the state
        // from the two flags.
        b->GuiElement::SetMouseOver(c.over);
        b->SetSelected(c.selected);
        b->UpdateVisualState();
        EXPECT_EQ(b->GetCurrentState(), c.state) << c.selected << c.over;
    }
}

TEST(GuiButton, TheCaptionTakesTheButtonsColoursAndTheDocumentsShadow)
{
    // The button attributes hold ids of colours, not colour values, and the ids are resolved
    // through the color elements beside them.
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
    // A button's own attributes win over the document's: "own" turns blue and, through "btn", red
    // when selected. The others take "btn" and "sel" from the document wherever they name nothing
    // themselves.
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
        // Built without a parent and without a scene node; colours, shadow and alignment are known
        // as soon as the element has been read.
        GuiButton button(nullptr, document.RootElement());
        button.ReleaseAttributeReader();
        EXPECT_EQ(button.GetColor(), c.color);
        EXPECT_EQ(button.IsShadowEnabled(), c.shadow);
        // The shadow colour is checked only where a shadow is drawn.
        if (c.shadow) {
            EXPECT_EQ(button.GetShadowColor(), shade);
        }
        EXPECT_EQ(button.GetHAlign(), GuiText::HALIGN_CENTER);
        EXPECT_EQ(button.GetVAlign(), GuiText::VALIGN_CENTER);
        EXPECT_TRUE(button.GetShrinkToFit());
        // Press swaps in the selected colour, and Release must bring back exactly the one from
        // before, not the document's default: for "own" that is blue, not red.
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

// The buttons differ in one point each: "lone" has a single picture for all states, "none" names a
// picture that does not exist, "relative" uses width instead of absWidth, "default" gives no
// width, and "shaped" sets its own aspect.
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
    // -1 stands for no visible state and 99 for more than one. Neither equals a real state from 0
    // to 3, so a comparison with the expected state fails in both cases.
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
    // Going through the states in order also shows that the node shown before is hidden again,
    // since ShownState accepts only a single visible one.
    for (int state = 0; state < 4; ++state) {
        button->ShowStateNode(state);
        EXPECT_EQ(ShownState(button), state);
    }
    // An unknown state is refused and leaves the shown one.
    button->ShowStateNode(7);
    button->ShowStateNode(-1);
    // The loop ended on state 3, and the two refused calls must leave both the visible node and
    // the remembered state there.
    EXPECT_EQ(ShownState(button), 3);
    EXPECT_EQ(button->GetCurrentState(), 3);
}

TEST(GuiButtonPictures, OnePictureServesEveryStateAndMissingOnesLogOnceAndLeaveTheCaption)
{
    // The capture has to start before the dialog is built, because missing pictures are reported
    // while the buttons are being made.
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* lone = scope.Find<GuiButton>(dialog, "lone");
    for (int state = 0; state < 4; ++state) {
        // All four states point to the same node. A change of state must therefore not end with
        // hiding the old state's node, since that would hide the new one too.
        EXPECT_EQ(lone->GetStateNode(state), lone->GetStateNode(0));
        lone->ShowStateNode(state);
        EXPECT_FALSE(lone->GetStateNode(0)->GetForceCull()) << state;
    }
    EXPECT_FALSE(log.Contains("SceneObject not found: plain"));
    // Plain is 4 x 1: the button is a quarter as high as wide.
    EXPECT_NEAR(lone->GetHeight(), 0.05f, 1e-6f);

    auto* none = scope.Find<GuiButton>(dialog, "none");
    // Four states ask for the same missing picture, but the message appears once.
    EXPECT_EQ(log.Count("SceneObject not found: nothing"), 1);
    for (int state = 0; state < 4; ++state) {
        // Without a picture there are no state nodes, so showing a state, Press and Release all
        // have to cope with null ones.
        EXPECT_EQ(none->GetStateNode(state), nullptr);
        none->ShowStateNode(state);
    }
    none->Press();
    none->Release();
    // With no picture to take a shape from, the aspect is 1, and a width of 0.2 gives a height of
    // 0.2.
    EXPECT_FLOAT_EQ(none->GetAspect(), 1.0f);
    EXPECT_NEAR(none->GetHeight(), 0.2f, 1e-6f);
}

TEST(GuiButtonPictures, AbsoluteWidthsKeepTheirSizeAndRelativeOnesScaleWithAWarning)
{
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    // The number is printed with six decimals, and the text must match to the letter. Button
    // "states" uses absWidth and must not cause the warning.
    EXPECT_TRUE(log.Contains("Button 'relative' uses relative width=0.500000 (consider using absWidth)"));
    EXPECT_FALSE(log.Contains("Button 'states' uses relative width"));
    // The factor is what ScaleWidth gets, the layout's width. At 0.5 "relative" shrinks from 0.5
    // to 0.25, while "states" keeps its 0.3 at both factors. "default" comes out at the document's
    // buttonWidth of 0.25. Heights are width over aspect: 0.3 / 2 = 0.15, and 0.2 / 4 = 0.05 for
    // "shaped".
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
        // Only a lower limit: a button may come out taller than its shape asks for, but not
        // flatter.
        EXPECT_GE(button->GetHeight(), c.height - 1e-6f);
        if (button->GetStateNode(0) != nullptr) {
            // The picture fills the button's box.
            const Vector3f& scale = button->GetStateNode(0)->GetLocal().GetScale();
            EXPECT_NEAR(scale.x, c.width, 1e-6f);
        }
    }
}

// The x of every vertex of the state picture's mesh.
std::vector<float> PictureXs(GuiButton* button, int state)
{
    // The list stays empty when there is no mesh, no vertex data or no position data, so callers
    // compare its size or contents and need no null checks.
    std::vector<float> xs;
    auto* mesh = dynamic_cast<LockableGeometry*>(FindFirstLeaf(button->GetStateNode(state)));
    VertexInterface* vertices = mesh != nullptr ? mesh->GetVertices() : nullptr;
    // Opened for reading only, and handed back below once the values are copied. The early return
    // in between has nothing to hand back.
    VertexAccess* positions =
        vertices != nullptr
            ? vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true)
            : nullptr;
    if (positions == nullptr)
        return xs;
    // Reads up to the smaller of the two counts, so neither the vertices nor the positions are
    // overrun if they differ.
    for (int32_t i = 0; i < std::min(vertices->GetVertexQuantity(), positions->GetQuantity()); ++i)
        xs.push_back(positions->Get<float>(i)[0]);
    vertices->ReleaseVertexAccess(positions);
    return xs;
}

LockableGeometry* PictureMesh(GuiButton* button, int state)
{
    // The result is null when the leaf found is some other kind of node, so callers assert it
    // before use.
    return dynamic_cast<LockableGeometry*>(FindFirstLeaf(button->GetStateNode(state)));
}

TEST(GuiButtonPictures, ButtonsDrawTheSamePictureDataAndAStretchedOneMovesOnlyItsOwnCopy)
{
    const char* document = "<gui><dialog id='plain' direction='layered' halign='left' valign='top'>"
                           "<button id='a' x='0.1' y='0.1' absWidth='0.3'/>"
                           "<button id='b' x='0.1' y='0.4' absWidth='0.2'/>"
                           "<button id='c' x='0.5' y='0.4' src='narrow' absWidth='0.2'/>"
                           "</dialog>"
                           "<dialog id='wide' direction='layered' halign='left' valign='top'>"
                           "<button id='s' x='0.1' y='0.1' src='narrow' width='0.6' height='0.1' stretch='0.5'/>"
                           "</dialog></gui>";
    WidgetScope scope(document);
    // Its right edge lies left of the middle, where a stretch moves vertices.
    Ptr<Node> narrow(new Node());
    AddPicture(*narrow, "narrow", 0.4f, 0.5f, kRed);
    // The picture has to be registered before the dialogs are built, because building a button is
    // when its src is looked up.
    scope.gui.gui->RegisterScene(narrow.Get());
    GuiDialog* plain = scope.Build("plain");
    ASSERT_NE(plain, nullptr);
    auto* a = scope.Find<GuiButton>(plain, "a");
    auto* b = scope.Find<GuiButton>(plain, "b");
    auto* c = scope.Find<GuiButton>(plain, "c");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    for (int state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        LockableGeometry* meshA = PictureMesh(a, state);
        LockableGeometry* meshB = PictureMesh(b, state);
        ASSERT_NE(meshA, nullptr);
        ASSERT_NE(meshB, nullptr);
        // Each button places and hides a mesh of its own over the same data.
        EXPECT_NE(meshA, meshB);
        // Equal pointers, not equal contents: the two buttons use the very same vertices, indices
        // and effects. Only the mesh nodes above that data are separate, so each button can be
        // placed and hidden for itself.
        EXPECT_EQ(meshA->GetVertices(), meshB->GetVertices());
        EXPECT_EQ(meshA->GetIndices(), meshB->GetIndices());
        ASSERT_EQ(meshA->GetEffects().GetQuantity(), meshB->GetEffects().GetQuantity());
        for (int32_t e = 0; e < meshA->GetEffects().GetQuantity(); ++e)
            EXPECT_EQ(meshA->GetEffects()[e], meshB->GetEffects()[e]);
        EXPECT_EQ(meshA->GetModelBound()->GetRadius(), meshB->GetModelBound()->GetRadius());
    }
    // Taken before the stretched dialog exists, so it can tell later whether the stretch reached
    // the shared data. The picture is a rectangle with 4 vertices.
    const std::vector<float> before = PictureXs(c, 0);
    ASSERT_EQ(before.size(), 4u);

    GuiDialog* wide = scope.Build("wide");
    ASSERT_NE(wide, nullptr);
    auto* s = scope.Find<GuiButton>(wide, "s");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(PictureMesh(s, 0), nullptr);
    // Both buttons name the picture "narrow", but the stretch moves vertices, so "s" needs
    // vertices of its own.
    EXPECT_NE(PictureMesh(s, 0)->GetVertices(), PictureMesh(c, 0)->GetVertices());
    // The stretch pulled the stretched button's picture in, and only there.
    EXPECT_NE(PictureXs(s, 0), before);
    // The unstretched button still has its old positions. Had the stretch written into the shared
    // data, every button with this picture would have changed shape.
    EXPECT_EQ(PictureXs(c, 0), before);
}

TEST(GuiButtonPictures, ALinkShowsItsStateByColour)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* link = scope.Find<GuiAHref>(dialog, "link");
    ASSERT_NE(link, nullptr);
    const ColorRGBA blue(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    // The colour comes from the document's colour with the id "link", and the hover colour from
    // "hover"; the element itself names neither.
    EXPECT_EQ(link->GetColor(), blue);
    EXPECT_FALSE(link->IsShadowEnabled());
    Ptr<MouseEvent> over(new MouseEvent(0.0f, 0.0f));
    // The middle of the link, asked for after the layout, so the test does not depend on how high
    // the text makes the link.
    const auto inside = PointIn(link, 0.5f, 0.5f);
    over = new MouseEvent(inside.first, inside.second);
    dialog->OnInputEvent(over.Get());
    EXPECT_TRUE(link->IsMouseOver());
    EXPECT_EQ(link->GetColor(), red);
    Ptr<MouseEvent> away(new MouseEvent(0.01f, 0.99f));
    dialog->OnInputEvent(away.Get());
    // The pointer moves to the lower left corner, away from the link, and that move alone has to
    // end the hover and bring the first colour back.
    EXPECT_FALSE(link->IsMouseOver());
    EXPECT_EQ(link->GetColor(), blue);
    // The element gives no target of its own, so its id is used as the link.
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
    // Holding a reference keeps the first icon's node alive after the button drops it; its parent
    // and scale are still read further down.
    Ptr<Node> mark(button->GetIconNode());
    ASSERT_TRUE(mark);
    // The icon hangs directly under the button's own node, so it moves along with the button.
    EXPECT_EQ(mark->GetParent(), node);
    EXPECT_STREQ(mark->GetName().GetText(), "icon");
    EXPECT_EQ(button->GetImageName(), "mark");
    // The same icon again keeps its node.
    button->SetIcon("mark", 0.3f);
    // The second call names the same picture with another scale, and the node stays the same
    // object.
    EXPECT_EQ(button->GetIconNode(), mark.Get());
    // Another picture of the same shape at half the scale takes its place at half the size.
    button->SetIcon("bar", 0.55f);
    ASSERT_NE(button->GetIconNode(), nullptr);
    EXPECT_NE(button->GetIconNode(), mark.Get());
    // The replaced icon is taken out of the scene and not merely hidden, so icons do not pile up
    // on the button.
    EXPECT_EQ(mark->GetParent(), nullptr);
    // Twice 0.55 is 1.1, the scale of the first icon. This also shows that the repeated call with
    // 0.3 left the first icon's size alone.
    EXPECT_FLOAT_EQ(button->GetIconNode()->GetLocal().GetScale().x * 2.0f, mark->GetLocal().GetScale().x);
    EXPECT_FLOAT_EQ(button->GetIconNode()->GetLocal().GetScale().y * 2.0f, mark->GetLocal().GetScale().y);
    // A missing picture is reported and leaves no icon behind.
    button->SetIcon("nothing", 1.1f);
    // The icon shown before goes away too: after a failed change the button shows no icon rather
    // than an outdated one.
    EXPECT_EQ(button->GetIconNode(), nullptr);
    EXPECT_TRUE(log.Contains("Image not found (src=\"nothing\")"));
}

} // namespace GuiButtonTestLocal::Pictures

namespace GuiButtonTestLocal::Captions {

using namespace Ro3;
using namespace Ro3WidgetTest;

// The two buttons ask for the same shape in different ways: 0.3 / 4.286 is about 0.07, so the
// second one's aspect stands for the first one's height.
const char* kCaptionDocument = "<gui fontName='sans' fontSize='0.03'><color id='text' rgb='FFFFFFFF'/>"
                               "<font id='sans' normal='DejaVuSans' bold='DejaVuSans-Bold'/>"
                               "<dialog id='d' width='0.4' halign='left' valign='top'>"
                               "<layout border='0.04' halign='center'>"
                               "<button id='relative' width='0.3' height='0.07'>Options</button>"
                               "<button id='absolute' absWidth='0.3' aspect='4.286'>Options</button>"
                               "</layout></dialog></gui>";

TEST(GuiButtonCaptions, ARelativeWidthIsAShareOfTheLayoutAndAnAbsoluteOneIsScreenHeights)
{
    CaptionScope scope(kCaptionDocument, Ro3Test::DejaVuFolder());
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    // The dialog is 0.4 wide; its layout's borders are 0.04 of that on each side.
    const float inner = 0.4f - 2.0f * 0.04f * 0.4f;
    auto* relative = scope.Find<GuiButton>(dialog, "relative");
    auto* absolute = scope.Find<GuiButton>(dialog, "absolute");
    ASSERT_NE(relative, nullptr);
    ASSERT_NE(absolute, nullptr);
    // The inner width is 0.4 - 0.032 = 0.368, so the button is 0.3 * 0.368 = 0.1104 wide and 0.07
    // * 0.368 = 0.0258 high. The absolute button ignores the layout and stays 0.3 wide, nearly
    // three times as much.
    EXPECT_NEAR(relative->GetWidth(), 0.3f * inner, 1e-5f);
    // The height is a share of the layout as well: the shape keeps 0.3 : 0.07.
    EXPECT_NEAR(relative->GetHeight(), 0.07f * inner, 1e-4f);
    EXPECT_NEAR(absolute->GetWidth(), 0.3f, 1e-5f);
    EXPECT_NEAR(absolute->GetHeight(), 0.07f, 1e-4f);
    // The absolute button's caption fits on one line at the document's size.
    EXPECT_FLOAT_EQ(absolute->GetFontSize(), scope.fonts->SnapToPixel(0.03f));
    EXPECT_EQ(absolute->GetLineCount(), 1u);
}

TEST(GuiButtonCaptions, ACaptionKeepsItsSizeWhileItFitsAndShrinksByItsLinesWhenTheyOverflowTheButton)
{
    CaptionScope scope("<gui fontName='sans' fontSize='0.03'><font id='sans' normal='DejaVuSans'/></gui>",
                       Ro3Test::DejaVuFolder());
    ASSERT_NE(scope.fonts, nullptr);
    const float fontSize = scope.fonts->SnapToPixel(0.03f);
    // One pixel of a window 768 high, in the unit of the widths. It lets the cases below miss the
    // caption's width by a few pixels.
    const float pixel = 1.0f / 768.0f;
    // Measure the caption with the font the button will use.
    TiXmlDocument probeXml;
    probeXml.Parse("<p>Options</p>");
    // A bare text that names no font or size gets the document's, the same as the button's caption
    // will.
    GuiText probe(nullptr, probeXml.RootElement());
    probe.ReleaseAttributeReader();
    Ptr<GuiFont> font = probe.GetFont();
    ASSERT_TRUE(font);
    const float captionWidth = font->MeasureText(L"Options");
    // The cases take 3 pixels off this width or divide it by 3.5; a caption only a few pixels wide
    // would leave nothing sensible to wrap.
    ASSERT_GT(captionWidth, 20.0f * pixel);

    struct Case {
        const char* name;
        float width;
        float height;
        uint32_t minimumLines;
    };
    // Buttons one and a bit lines high: two lines never fit in them.
    const float height = 1.2f * fontSize;
    // At 23 pixels a line, the low box is 1.2 * 23 = 27.6 pixels high and holds one line but not
    // two (46). The last box, with 2.5 * 23 = 57.5 pixels, has room for both lines, so there the
    // caption wraps without shrinking.
    const Case cases[] = {
        {"fits", captionWidth + 3.0f * pixel, height, 1},
        {"a few pixels too wide", captionWidth - 3.0f * pixel, height, 2},
        {"much too wide", captionWidth / 3.5f, height, 3},
        {"too wide in a box tall enough for its lines", captionWidth - 3.0f * pixel, 2.5f * fontSize, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lines the caption takes at the document's size in that width.
        std::vector<std::wstring> lines;
        float lineWidth = 0.0f;
        bool endedWithSpace = false;
        // The expected line count comes from the font itself, starting on an empty line, and not
        // from fixed numbers, because it depends on the widths of the glyphs.
        font->WrapText(L"Options", c.width, lines, lineWidth, nullptr, endedWithSpace);
        const uint32_t wrapped = static_cast<uint32_t>(lines.size());
        // Makes sure the case is what its name says: one line exactly where the caption fits, and
        // at least the stated number elsewhere. The upper limit of 8 lies above one line for each
        // of the 7 letters.
        ASSERT_GE(wrapped, c.minimumLines);
        ASSERT_LE(wrapped, c.minimumLines == 1 ? 1u : 8u);

        char xml[256];
        // The height is given through the aspect: the button divides its width by it, and width /
        // (width / height) is the height wanted.
        std::snprintf(xml, sizeof xml, "<button absWidth='%.6f' aspect='%.6f'>Options</button>",
                      static_cast<double>(c.width), static_cast<double>(c.width / c.height));
        TiXmlDocument document;
        document.Parse(xml);
        GuiButton button(nullptr, document.RootElement());
        button.ReleaseAttributeReader();
        // The scene node has to exist before ScaleWidth lays the caption out in it. The factor of
        // 1 leaves the absolute width as it is.
        button.BuildSceneNode();
        button.ScaleWidth(1.0f);
        EXPECT_NEAR(button.GetWidth(), c.width, 1e-5f);
        // The small allowance keeps a rounding error from counting as an overflow when the lines
        // fill the box exactly.
        const bool overflows = fontSize * static_cast<float>(wrapped) > c.height + 1e-6f;
        if (wrapped == 1 || !overflows) {
            // Fitting lines keep the document's size.
            EXPECT_FLOAT_EQ(button.GetFontSize(), fontSize);
            EXPECT_EQ(button.GetLineCount(), wrapped);
        } else {
            // Too many lines for the box: the size shares the box among them.
            EXPECT_FLOAT_EQ(button.GetFontSize(),
                            scope.fonts->SnapToPixel(0.9f * c.height / static_cast<float>(wrapped)));
            // Two lines in the low box give 0.9 * 27.6 / 2 = 12.42 pixels before snapping, against
            // 23 at the start. The line count is not checked here, because in the smaller font the
            // caption may need fewer lines.
            EXPECT_LT(button.GetFontSize(), fontSize);
        }
    }
}

// The demo's built GUI document; empty when it cannot be read.
std::string DemoGuiDocument()
{
    // A file that cannot be opened delivers no characters, so the string stays empty instead of
    // raising an error. That is why the callers assert that it is not empty before they build
    // anything from it.
    std::ifstream file(std::string(Ro3Test::BuildContentDir()) + "gui/gui.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The demo's menus: every button's caption (its id here, without the string
// tables) keeps the document's font size and fits its button on one line.
TEST(GuiButtonCaptions, TheDemoMenusButtonsShowTheirCaptionsAtTheDocumentsSize)
{
    const std::string document = DemoGuiDocument();
    ASSERT_FALSE(document.empty());
    CaptionScope scope(document.c_str(), Ro3Test::BuildContentDir());
    ASSERT_NE(scope.fonts, nullptr);
    // Taken from the document, with 0.03 if it names no size, and snapped to whole pixels as the
    // buttons' own sizes are. The test thus stays valid when the demo changes its font size.
    const float documentSize = scope.fonts->SnapToPixel(scope.gui.gui->GetConfigFloat("fontSize", 0.03f));
    for (const char* id : {"mainmenu", "optionsmenu"}) {
        SCOPED_TRACE(id);
        GuiDialog* dialog = scope.Build(id);
        ASSERT_NE(dialog, nullptr);
        Array<GuiElement*> buttons(0, 1);
        dialog->CollectElements(GuiButton::TYPE, buttons, false);
        // Without this, a menu in which no buttons were found would pass, as the loop would have
        // nothing to check.
        ASSERT_GE(buttons.GetQuantity(), 4);
        for (int32_t i = 0; i < buttons.GetQuantity(); ++i) {
            // The cast relies on CollectElements having been asked for the button type only.
            auto* button = static_cast<GuiButton*>(buttons[i]);
            SCOPED_TRACE(button->GetId().GetText());
            ASSERT_TRUE(button->GetFont());
            EXPECT_FLOAT_EQ(button->GetFontSize(), documentSize);
            EXPECT_EQ(button->GetLineCount(), 1u);
            EXPECT_LE(button->GetWidth(), dialog->GetWidth());
        }
    }
}

// The demo's menu pages open with the focus on their first button, as a list
// is read from its top.
TEST(GuiButtonCaptions, TheDemoMenuPagesOpenWithTheFocusOnTheirFirstButton)
{
    const std::string document = DemoGuiDocument();
    ASSERT_FALSE(document.empty());
    CaptionScope scope(document.c_str(), Ro3Test::BuildContentDir());
    for (const char* id : {"mainmenu", "optionsmenu"}) {
        SCOPED_TRACE(id);
        GuiDialog* dialog = scope.Build(id);
        ASSERT_NE(dialog, nullptr);
        Array<GuiElement*> buttons(0, 1);
        dialog->CollectElements(GuiButton::TYPE, buttons, false);
        // With a single button, the first one would get the focus in any case and the check would
        // prove nothing.
        ASSERT_GE(buttons.GetQuantity(), 2);
        ASSERT_NE(dialog->GetDefaultFocusButton(), nullptr);
        // The buttons were collected in the order of the page, so entry 0 is the one at the top of
        // the list.
        EXPECT_EQ(dialog->GetDefaultFocusButton()->GetId(), buttons[0]->GetId());
    }
}

// The page of one cash match says what each of its values is: beside each
// value, or over a column of them, a title whose text the string table holds.
TEST(GuiButtonCaptions, TheCashMatchPageLabelsEachValue)
{
    const std::string document = DemoGuiDocument();
    ASSERT_FALSE(document.empty());
    CaptionScope scope(document.c_str(), Ro3Test::BuildContentDir());
    GuiDialog* dialog = scope.Build("startmenu_cash_match");
    ASSERT_NE(dialog, nullptr);
    // The string table is read as plain text from the source folder, while the dialog comes from
    // the built document; a title has to be present in both.
    std::ifstream file(std::string(Ro3Test::SourceDir()) + "/content/game/strings/en.txt");
    std::ostringstream strings;
    strings << file.rdbuf();
    // Pairs the id of each value with the id of its title. The two do not always follow one
    // pattern: "me_name" belongs to "racer_title" and "me_time" to "time_title".
    const std::pair<const char*, const char*> labelled[] = {
        {"matchid", "matchid_title"}, {"state", "state_title"},   {"date", "date_title"},
        {"profit", "profit_title"},   {"me_name", "racer_title"}, {"me_time", "time_title"},
        {"me_crashes", "crashes_title"},
    };
    for (const auto& [value, title] : labelled) {
        SCOPED_TRACE(value);
        ASSERT_NE(dialog->FindElementById(value, false), nullptr);
        EXPECT_NE(dialog->FindElementById(title, false), nullptr) << title;
        // For "state_title" this looks for "startmenu_cash_match_state_title = " directly after a
        // line break, so a longer key that merely ends in the same words is not taken for it.
        const std::string key = std::string("\nstartmenu_cash_match_") + title + " = ";
        const size_t at = strings.str().find(key);
        ASSERT_NE(at, std::string::npos) << key;
        // The character after the key must not be the end of the line, which would mean a key
        // without any text.
        EXPECT_NE(strings.str()[at + key.size()], '\n') << key;
    }
}

// The result box of a server race keeps no row the game leaves empty: its
// chooser row is followed by the buttons at the spacing every row has.
TEST(GuiButtonCaptions, TheServerRaceResultBoxHasNoEmptyGapBetweenItsRows)
{
    const std::string document = DemoGuiDocument();
    ASSERT_FALSE(document.empty());
    CaptionScope scope(document.c_str(), Ro3Test::BuildContentDir());
    GuiDialog* dialog = scope.Build("race_result");
    ASSERT_NE(dialog, nullptr);
    // The space between two elements one above the other, whichever way y runs.
    const auto gap = [dialog](const char* upper, const char* lower) {
        GuiElement* a = dialog->FindElementById(upper, false);
        GuiElement* b = dialog->FindElementById(lower, false);
        // A missing element gives -1, which no real spacing between separate rows would be; the
        // assertion on the first gap stops the test in that case.
        if (a == nullptr || b == nullptr)
            return -1.0f;
        float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
        a->GetAbsolutePosition(ax, ay);
        b->GetAbsolutePosition(bx, by);
        // The distance between the centres less half of both heights is the free space. With a at
        // 0.10, 0.04 high, and b at 0.16, 0.06 high, the centres are 0.12 and 0.19, and 0.07 -
        // 0.05 leaves 0.02, the space from 0.14 to 0.16.
        const float centres = std::fabs((by + b->GetHeight() / 2.0f) - (ay + a->GetHeight() / 2.0f));
        return centres - (a->GetHeight() + b->GetHeight()) / 2.0f;
    };
    // The space between two neighbouring button rows serves as the measure, so the test follows
    // the document's spacing and needs no fixed number.
    const float between = gap("restart", "saverace");
    ASSERT_GT(between, 0.0f);
    // A quarter of the spacing is allowed as difference. An empty row in between would add its own
    // height and a second spacing, which is far more than that.
    EXPECT_NEAR(gap("national", "restart"), between, between * 0.25f);
}

} // namespace GuiButtonTestLocal::Captions
