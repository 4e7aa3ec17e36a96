/*
 * Builds a checkbox from XML, clicks it through its dialog and checks that state, mark and
 * listener agree. The mark is followed through the scene graph: its icon node hangs under the
 * box's scene node while checked and has no parent while unchecked. One box goes through the whole
 * sequence, so each step depends on the state the step before left.
 */
#include "gui/widgets/GuiCheckBox.h"

#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace GuiCheckBoxTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

const char* kDocument = "<gui><dialog id='d' direction='layered' halign='left' valign='top'>"
                        "<radio id='r1' x='0.1' y='0.1' absWidth='0.1' group='g'/>"
                        "<radio id='r2' x='0.3' y='0.1' absWidth='0.1' group='g'/>"
                        "<radio id='other' x='0.5' y='0.1' absWidth='0.1' group='h'/>"
                        "<radio id='free' x='0.7' y='0.1' absWidth='0.1' group='k' allowDeselect='1'/>"
                        "<checkbox id='c' x='0.1' y='0.5' absWidth='0.1' img='mark' checked='1'>caption</checkbox>"
                        "</dialog></gui>";

TEST(GuiCheckBox, TheMarkShowsAfterLayoutAndAClickTogglesBeforeTheListenerHears)
{
    struct Checking : RecordingListener {
        // The state is read inside the callback, so each record shows whether the toggle had
        // already happened. A failed cast records false.
        void OnElementAction(GuiElement* element) override
        {
            auto* box = dynamic_cast<GuiCheckBox*>(element);
            checkedSeen.push_back(box != nullptr && box->IsChecked());
        }
        std::vector<bool> checkedSeen;
    };
    WidgetScope scope(kDocument);
    Checking listener;
    scope.stack.SetListener(&listener);
    GuiDialog* dialog = scope.Build("d");
    auto* box = scope.Find<GuiCheckBox>(dialog, "c");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetText().empty());
    EXPECT_TRUE(box->IsChecked());
    ASSERT_NE(box->GetIconNode(), nullptr);
    EXPECT_EQ(box->GetIconNode()->GetParent(), box->GetSceneNode());
    ClickOn(dialog, box);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(box->GetIconNode()->GetParent(), nullptr);
    ClickOn(dialog, box);
    EXPECT_TRUE(box->IsChecked());
    // The box starts checked, so a notification sent ahead of the toggle would have recorded true,
    // then false.
    EXPECT_EQ(listener.checkedSeen, (std::vector<bool>{false, true}));
    dialog->SetCheckBoxChecked("c", false);
    EXPECT_FALSE(box->IsChecked());
}

} // namespace GuiCheckBoxTestLocal
