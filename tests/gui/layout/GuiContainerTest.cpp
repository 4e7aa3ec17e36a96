/*
 * Tests how a container passes input and GUI events to its children, searches its tree and owns
 * its children's place in the scene. Trees are built from markup, and recording elements at the
 * leaves store what reaches them. Input travels from the root down as copies shifted into each
 * container's coordinates, and the answer that comes back says whether an element took it. When
 * none did, the containers update their own hover state.
 */
#include "gui/layout/GuiContainer.h"

#include "gui/GuiTestSupport.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <string>

namespace GuiContainerTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// Two nested layouts, each placed away from its parent's origin, around a button.
const char* kNested = "<layout id='outer' x='0.1' y='0.1' notifyhover='both'>"
                      "<layout id='inner' x='0.2' y='0.05' notifyhover='both'>"
                      "<e id='button' x='0.05' y='0.05' width='0.2' height='0.1'/>"
                      "</layout></layout>";

// The event a child receives is in its parent's coordinates; the recorded local position has the
// button's own offset taken off as well.
TEST(GuiContainerTest, AClickReachesTheButtonInItsParentsCoordinates)
{
    // Declared before the tree, so it is destroyed after it and lasts as long as the elements do.
    GuiScope scope;
    Tree tree(kNested);
    // A layout pass comes first, so that the click is tested against the final positions and
    // sizes.
    tree.root->ScaleWidth(1.0f);
    RecordingElement* button = tree.Find<RecordingElement>("button");
    ASSERT_NE(nullptr, button);
    // Makes the button claim the input, which is what turns the root's result into true and ends
    // the handling there.
    button->takesInput = true;
    GuiContainer* outer = dynamic_cast<GuiContainer*>(tree.root.get());
    GuiContainer* inner = tree.Find<GuiContainer>("inner");
    ASSERT_NE(nullptr, inner);

    // The button's absolute corner is (0.35, 0.2); click 0.01 inside it.
    Ptr<MouseEvent> mouse(new MouseEvent(0.36f, 0.21f));
    // The arguments are the device, the key, whether it is pressed and the pointer event that goes
    // with it.
    Ptr<KeyEvent> click = MakeKey(1, 1000, true, mouse.Get());
    EXPECT_TRUE(outer->OnInputEvent(click.Get()));
    ASSERT_EQ(1u, button->localPositions.size());
    EXPECT_NEAR(0.01f, button->localPositions[0].first, 1e-5f);
    EXPECT_NEAR(0.01f, button->localPositions[0].second, 1e-5f);
    // The event handed down is a copy; the original keeps its position.
    EXPECT_NE(click.Get(), button->inputEvents[0].Get());
    EXPECT_FLOAT_EQ(0.36f, mouse->GetX());
    // The button took it, so the layouts' own hover tracking did not run.
    EXPECT_FALSE(outer->IsMouseOver());
    EXPECT_FALSE(inner->IsMouseOver());
}

// The same point as in the click test, but the button doesn't claim the event. The result is
// false, and the button and both layouts around it count as hovered.
TEST(GuiContainerTest, WithoutATakerTheContainerTracksHoverItself)
{
    GuiScope scope;
    Tree tree(kNested);
    tree.root->ScaleWidth(1.0f);
    RecordingElement* button = tree.Find<RecordingElement>("button");
    Ptr<MouseEvent> mouse(new MouseEvent(0.36f, 0.21f));
    EXPECT_FALSE(tree.root->OnInputEvent(mouse.Get()));
    ASSERT_EQ(1u, button->inputEvents.size());
    // A plain mouse event is copied on the way down just like a key event, so the caller's object
    // isn't shifted.
    EXPECT_NE(mouse.Get(), button->inputEvents[0].Get());
    EXPECT_TRUE(button->IsMouseOver());
    EXPECT_TRUE(tree.root->IsMouseOver());
    EXPECT_TRUE(tree.Find("inner")->IsMouseOver());
}

TEST(GuiContainerTest, KeyEventsGetAPointerOfTheirOwnInEveryCopy)
{
    GuiScope scope;
    Tree tree(kNested);
    RecordingElement* button = tree.Find<RecordingElement>("button");
    Ptr<KeyEvent> key = MakeKey(0, 28, true, nullptr);
    tree.root->OnInputEvent(key.Get());
    ASSERT_EQ(1u, button->inputEvents.size());
    KeyEvent* copy = dynamic_cast<KeyEvent*>(button->inputEvents[0].Get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(28, copy->GetKey());
    EXPECT_EQ(0, copy->GetDevice());
    EXPECT_TRUE(copy->IsPressed());
    // Handing the event down must not attach a pointer to the caller's event; a pointer made on
    // the way belongs to the copies.
    EXPECT_EQ(nullptr, key->GetMouseEvent());

    // A mouse button without a pointer: the copy's pointer starts at (0, 0)
    // and is moved into each container's coordinates.
    Ptr<KeyEvent> click = MakeKey(1, 1000, false, nullptr);
    tree.root->OnInputEvent(click.Get());
    // The recorder keeps the earlier key event, so the click is the second entry, at index 1.
    ASSERT_EQ(2u, button->inputEvents.size());
    KeyEvent* clickCopy = dynamic_cast<KeyEvent*>(button->inputEvents[1].Get());
    ASSERT_NE(nullptr, clickCopy);
    ASSERT_NE(nullptr, clickCopy->GetMouseEvent());
    EXPECT_FALSE(clickCopy->IsPressed());
    // From (0, 0) the outer layout takes off (0.1, 0.1) and the inner one (0.2, 0.05), giving
    // (-0.3, -0.15). The button's own 0.05 isn't subtracted, because the event is in its parent's
    // coordinates.
    EXPECT_NEAR(-0.3f, clickCopy->GetMouseEvent()->GetX(), 1e-5f);
    EXPECT_NEAR(-0.15f, clickCopy->GetMouseEvent()->GetY(), 1e-5f);
}

TEST(GuiContainerTest, AnInvisibleContainerHandlesNothing)
{
    GuiScope scope;
    Tree tree(kNested);
    RecordingElement* button = tree.Find<RecordingElement>("button");
    // The button would claim the event if it got it, so a false result and an empty record show
    // that the hidden root stopped it before its children.
    button->takesInput = true;
    tree.root->SetVisible(false);
    Ptr<MouseEvent> mouse(new MouseEvent(0.36f, 0.21f));
    EXPECT_FALSE(tree.root->OnInputEvent(mouse.Get()));
    EXPECT_TRUE(button->inputEvents.empty());
}

TEST(GuiContainerTest, SearchesTheTreeDepthFirst)
{
    GuiScope scope;
    Tree tree("<layout id='root'><e id='row1'/><td id='group'><e id='row2'/><e id='item'/></td>"
              "<e id='Row3'/></layout>");
    // The search starts with the element it is called on, so the root can find itself.
    EXPECT_EQ(tree.root.get(), tree.root->FindElementById("root", false));
    // The # stands for a number after the name. Both row1 and row2 would match, and the first in
    // depth-first order wins.
    EXPECT_EQ(tree.Find("row1"), tree.root->FindElementById("row#", false));
    EXPECT_EQ(tree.root.get(), tree.root->FindElement("*", GuiLayout::TYPE, false));
    EXPECT_EQ(tree.Find("group"), tree.root->FindElement("group", GuiLayout::TYPE, false));
    EXPECT_EQ(nullptr, tree.root->FindElementById("missing", false));

    // Hiding a container hides its whole branch from searches limited to visible elements: item
    // isn't hidden itself but can't be found through group.
    tree.Find("group")->SetVisible(false);
    EXPECT_EQ(nullptr, tree.root->FindElementById("item", true));
    EXPECT_NE(nullptr, tree.root->FindElementById("item", false));
    EXPECT_EQ(nullptr, tree.root->FindElement("group", GuiLayout::TYPE, true));
    // The id exists, but the element isn't a layout. Both the id and the type have to match.
    EXPECT_EQ(nullptr, tree.root->FindElement("row1", GuiLayout::TYPE, false));

    Array<GuiElement*> all;
    // The six are root, row1, group, row2, item and Row3. With group hidden, it and its two
    // children drop out, which leaves three.
    EXPECT_EQ(6, tree.root->CollectElements(GuiElement::TYPE, all, false));
    EXPECT_EQ(6, all.GetQuantity());
    Array<GuiElement*> visible;
    EXPECT_EQ(3, tree.root->CollectElements(GuiElement::TYPE, visible, true));
    Array<GuiElement*> layouts;
    EXPECT_EQ(2, tree.root->CollectElements(GuiContainer::TYPE, layouts, false));

    GuiContainer* root = dynamic_cast<GuiContainer*>(tree.root.get());
    Array<GuiElement*> rows;
    // The array starts with one entry to show that collecting appends: the call returns the 3 it
    // added, not the 4 the array then holds.
    rows.Append(tree.root.get());
    EXPECT_EQ(3, root->CollectElementsByIdPattern("row", GuiElement::TYPE, rows, false));
    ASSERT_EQ(4, rows.GetQuantity());
    EXPECT_EQ(tree.root.get(), rows[0]);
    EXPECT_EQ(String("row1"), rows[1]->GetId());
    EXPECT_EQ(String("row2"), rows[2]->GetId());
    // Row3 matches the pattern "row", so upper and lower case are treated alike.
    EXPECT_EQ(String("Row3"), rows[3]->GetId());
}

TEST(GuiContainerTest, GuiEventsReachEveryChildOfTheTargetTypeAndEveryContainer)
{
    GuiScope scope;
    Tree tree("<layout><e id='a'/><td><e id='b'/></td></layout>");
    // No target type is set yet, so the event is meant for all elements, and both leaves record
    // it.
    GuiEventLayoutComplete event;
    EXPECT_FALSE(tree.root->OnGuiEvent(&event));
    EXPECT_EQ(1u, tree.Find<RecordingElement>("a")->guiEvents.size());
    EXPECT_EQ(1u, tree.Find<RecordingElement>("b")->guiEvents.size());

    // Aimed at containers: the leaves are left out, the containers pass it on.
    event.SetTargetType(&GuiContainer::TYPE);
    tree.root->OnGuiEvent(&event);
    EXPECT_EQ(1u, tree.Find<RecordingElement>("a")->guiEvents.size());
    EXPECT_EQ(1u, tree.Find<RecordingElement>("b")->guiEvents.size());
    // The leaves derive from GuiElement, so they match again. The second leaf is reached through
    // the inner container, which passes the event on.
    event.SetTargetType(&GuiElement::TYPE);
    tree.root->OnGuiEvent(&event);
    EXPECT_EQ(2u, tree.Find<RecordingElement>("a")->guiEvents.size());
    EXPECT_EQ(2u, tree.Find<RecordingElement>("b")->guiEvents.size());
}

TEST(GuiContainerTest, ChildrenHangBelowTheContainerAndGoWithIt)
{
    GuiScope scope;
    Tree tree("<layout><e id='a'/><e id='b'/></layout>");
    GuiContainer* root = dynamic_cast<GuiContainer*>(tree.root.get());
    ASSERT_EQ(2, root->GetChildCount());
    EXPECT_EQ(root, root->GetChild(0)->GetParent());
    // An index outside the children gives null, both one past the end and below zero.
    EXPECT_EQ(nullptr, root->GetChild(2));
    EXPECT_EQ(nullptr, root->GetChild(-1));
    Node* node = root->GetSceneNode();
    EXPECT_EQ(2, node->GetUsedQuantity());
    EXPECT_EQ(node, root->GetChild(1)->GetSceneNode()->GetParent());

    // This reference keeps the child's scene node alive after the tree is gone. Without it there
    // might be no node left to ask for its parent.
    Ptr<Node> childNode(root->GetChild(0)->GetSceneNode());
    tree.root.reset();
    // Destroying the container detaches the nodes of its children, so a node that outlives it
    // doesn't point to a destroyed parent.
    EXPECT_EQ(nullptr, childNode->GetParent());
}

// No layout pass runs here, so the sum uses the positions given in the markup.
TEST(GuiContainerTest, AbsolutePositionAddsEveryParent)
{
    GuiScope scope;
    Tree tree(kNested);
    float x = 0.0f;
    float y = 0.0f;
    tree.Find("button")->GetAbsolutePosition(x, y);
    EXPECT_NEAR(0.35f, x, 1e-6f);
    EXPECT_NEAR(0.2f, y, 1e-6f);
}

} // namespace GuiContainerTestLocal
