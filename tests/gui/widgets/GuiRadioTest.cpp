#include "gui/widgets/GuiRadio.h"

#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace GuiRadioTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

const char* kDocument = "<gui><dialog id='d' direction='layered' halign='left' valign='top'>"
                        "<radio id='r1' x='0.1' y='0.1' absWidth='0.1' group='g'/>"
                        "<radio id='r2' x='0.3' y='0.1' absWidth='0.1' group='g'/>"
                        "<radio id='other' x='0.5' y='0.1' absWidth='0.1' group='h'/>"
                        "<radio id='free' x='0.7' y='0.1' absWidth='0.1' group='k' allowDeselect='1'/>"
                        "<checkbox id='c' x='0.1' y='0.5' absWidth='0.1' img='mark' checked='1'>caption</checkbox>"
                        "</dialog></gui>";

TEST(GuiRadio, ARadioIsSelectedAloneInItsGroupAndAClickNotifiesOnce)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    auto* r1 = scope.Find<GuiRadio>(dialog, "r1");
    auto* r2 = scope.Find<GuiRadio>(dialog, "r2");
    auto* other = scope.Find<GuiRadio>(dialog, "other");
    ASSERT_NE(r2, nullptr);
    ClickOn(dialog, other);
    ClickOn(dialog, r1);
    EXPECT_TRUE(r1->IsSelected());
    EXPECT_TRUE(other->IsSelected());
    ClickOn(dialog, r2);
    EXPECT_FALSE(r1->IsSelected());
    EXPECT_TRUE(r2->IsSelected());
    EXPECT_TRUE(other->IsSelected());
    EXPECT_EQ(scope.listener.actions, (std::vector<std::string>{"other", "r1", "r2"}));
    // The selected radio clicked again stays selected and says nothing.
    ClickOn(dialog, r2);
    EXPECT_TRUE(r2->IsSelected());
    EXPECT_EQ(scope.listener.actions.size(), 3u);
}

TEST(GuiRadio, AllowDeselectLetsASecondClickDeselect)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* free = scope.Find<GuiRadio>(dialog, "free");
    ClickOn(dialog, free);
    EXPECT_TRUE(free->IsSelected());
    ClickOn(dialog, free);
    EXPECT_FALSE(free->IsSelected());
    EXPECT_EQ(scope.listener.actions.size(), 2u);
}

} // namespace GuiRadioTestLocal
