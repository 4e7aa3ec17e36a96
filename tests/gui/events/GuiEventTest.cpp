/*
 * Checks that GUI events carry the right type record, keep and copy their own values, and arrive
 * at the elements they are meant for. Three tests look at events by themselves. The last one sends
 * events into a parsed layout through the root's OnGuiEvent and reads the names that arrived from
 * the guiEvents list of two recording elements.
 */
#include "gui/events/GuiEvent.h"

#include "core/objects/Rtti.h"
#include "gui/events/GuiEventDeselectGroup.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "gui/events/GuiEventScrollButtonPressed.h"
#include "gui/events/GuiEventViewScrolled.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GuiEventTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

TEST(GuiEventTest, EveryKindHasItsRecordBelowGuiEventAndEvent)
{
    GuiEventLayoutComplete layout;
    GuiEventObtainFocus obtain;
    GuiEventReleaseFocus release;
    GuiEventDeselectGroup deselect("group");
    GuiEventScrollButtonPressed scroll("list_scrollDown");
    GuiEventViewScrolled scrolled;
    // The table holds base Event pointers, so GetType has to answer for the actual class. The
    // events are locals declared above it and outlive it.
    const struct {
        const Event* event;
        const char* name;
    } cases[] = {
        {&layout, "Ro3.GuiEventLayoutComplete"},    {&obtain, "Ro3.GuiEventObtainFocus"},
        {&release, "Ro3.GuiEventReleaseFocus"},     {&deselect, "Ro3.GuiEventDeselectGroup"},
        {&scroll, "Ro3.GuiEventScrollButtonPressed"}, {&scrolled, "Ro3.GuiEventViewScrolled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, c.event->GetType().GetName());
        // Records are compared by address: GuiEvent must be the direct base, and IsDerived then
        // has to climb one step further to Event.
        EXPECT_EQ(&GuiEvent::TYPE, c.event->GetType().GetBase());
        EXPECT_TRUE(c.event->IsDerived(Event::TYPE));
        EXPECT_EQ(&c.event->GetType(), Rtti::Find(c.name));
    }
    EXPECT_STREQ("Ro3.GuiEvent", GuiEvent::TYPE.GetName());
    EXPECT_EQ(&Event::TYPE, GuiEvent::TYPE.GetBase());
}

TEST(GuiEventTest, LayoutCompleteIsForEveryElementWithFlagOne)
{
    GuiEventLayoutComplete event;
    EXPECT_EQ(nullptr, event.GetTargetType());
    EXPECT_EQ(1, event.GetFlag());
    EXPECT_EQ(nullptr, event.GetTargetMode());
    EXPECT_EQ(nullptr, event.GetTargetObject());
}

TEST(GuiEventTest, KindsKeepTheirOwnMembersAndCopyThem)
{
    GuiEventDeselectGroup deselect("difficulty");
    EXPECT_EQ(String("difficulty"), deselect.GetGroup());
    GuiEventScrollButtonPressed scroll("list_scrollUp");
    EXPECT_EQ(String("list_scrollUp"), scroll.GetElementId());

    // The copy starts with another group, so a CopyFrom that carried over just the base members
    // would be noticed.
    GuiEventDeselectGroup deselectCopy("");
    deselectCopy.CopyFrom(deselect);
    EXPECT_EQ(String("difficulty"), deselectCopy.GetGroup());
    EXPECT_EQ(deselect.GetTargetType(), deselectCopy.GetTargetType());

    GuiEventLayoutComplete layout;
    // A new layout event has flag 1, so 0 tells a copied flag from a default one.
    layout.SetFlag(0);
    GuiEventLayoutComplete layoutCopy;
    layoutCopy.CopyFrom(layout);
    EXPECT_EQ(0, layoutCopy.GetFlag());
}

// While the widget classes a kind is meant for are not part of the program,
// the kind must still never reach a plain element (only containers pass it on).
TEST(GuiEventTest, KindsWithATargetNeverReachOtherElements)
{
    GuiScope scope;
    Tree tree("<layout><e id='leaf'/><td id='inner'><e id='deep'/></td></layout>");
    RecordingElement* leaf = tree.Find<RecordingElement>("leaf");
    RecordingElement* deep = tree.Find<RecordingElement>("deep");
    ASSERT_NE(nullptr, leaf);
    ASSERT_NE(nullptr, deep);

    GuiEventObtainFocus obtain;
    GuiEventDeselectGroup deselect("g");
    GuiEventScrollButtonPressed scroll("x_scrollUp");
    // A null target type means the event is for all elements, so these three must have one for the
    // empty lists below to prove anything.
    ASSERT_NE(nullptr, obtain.GetTargetType());
    ASSERT_NE(nullptr, deselect.GetTargetType());
    ASSERT_NE(nullptr, scroll.GetTargetType());
    tree.root->OnGuiEvent(&obtain);
    tree.root->OnGuiEvent(&deselect);
    tree.root->OnGuiEvent(&scroll);
    EXPECT_TRUE(leaf->guiEvents.empty());
    EXPECT_TRUE(deep->guiEvents.empty());

    // This is the counter-check: the same tree does pass an untargeted event to the leaf and,
    // through the td, to the nested element.
    GuiEventLayoutComplete layout;
    tree.root->OnGuiEvent(&layout);
    ASSERT_EQ(1u, leaf->guiEvents.size());
    EXPECT_EQ("Ro3.GuiEventLayoutComplete", leaf->guiEvents[0]);
    ASSERT_EQ(1u, deep->guiEvents.size());
}

} // namespace GuiEventTestLocal
