/*
 * Checks the animators that move a dialog in or out: how many keyframe controllers each one puts
 * on the dialog and its elements, when it counts as finished, and who deletes it. A test builds a
 * dialog inside a GuiScope, gives it an animator with SetAnimator, then reads the controllers'
 * phases and keys or steps time through AdvanceAnimator. From SetAnimator on the dialog owns the
 * animator; the finish test keeps its animators itself. The last tests follow the load-textures
 * animator, which holds another animator back while textures are pending and then hands it to the
 * dialog.
 */
#include "gui/animators/GuiAnimator.h"

#include "gui/GuiDialogTestSupport.h"
#include "gui/animators/GuiAnimators.h"
#include "gui/animators/GuiTransitionControllers.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace GuiAnimatorTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

namespace {

// A dialog whose vertical layout stacks a plain element, a button and a second
// plain element; each is as high as it is wide (0.2, 0.2, 0.6).
const char* kDialog = "<dialog id='d' valign='top'>"
                      "<e id='top' width='0.2'/>"
                      "<button id='b' width='0.2'/>"
                      "<e id='bottom' width='0.6'/>"
                      "</dialog>";

// Counts its own deletion.
class CountedAnimator : public GuiAnimator {
public:
    // The counter belongs to the test and must outlive the animator, because the destructor writes
    // through the pointer.
    CountedAnimator(GuiDialog* dialog, int* deleted) : GuiAnimator(dialog, 0.0, 1.0), mDeleted(deleted) {}
    ~CountedAnimator() override { ++*mDeleted; }

private:
    int* mDeleted;
};

} // namespace

// In the table a count of 4 is the dialog plus its three elements, 1 the dialog alone, and 0 an
// animator that moves nothing.
TEST(GuiAnimator, PerElementAnimatorsGiveTheDialogAndEveryElementAController)
{
    GuiScope scope;
    struct Case {
        std::string name;
        // Called only when its case runs, because the animator needs the dialog of that case's own
        // fixture; with one shared dialog, a controller left over from the case before would spoil
        // the quantities below.
        std::function<GuiAnimator*(GuiDialog*)> make;
        int32_t controllers;
        const Rtti* type;
    };
    const Case cases[] = {
        {"roll-in", [](GuiDialog* d) { return new GuiRollInAnimator(d, 1.0); }, 4, &GuiRollInController::TYPE},
        {"roll-out", [](GuiDialog* d) { return new GuiRollOutAnimator(d, 1.0); }, 4, &GuiRollOutController::TYPE},
        {"pop-in", [](GuiDialog* d) { return new GuiPopInAnimator(d, 1.0); }, 4, &GuiPopInController::TYPE},
        {"pop-out", [](GuiDialog* d) { return new GuiPopOutAnimator(d, 1.0); }, 4, &GuiPopOutController::TYPE},
        {"scroll-up", [](GuiDialog* d) { return new GuiScrollUpAnimator(d, 1.0); }, 1, &GuiScrollUpController::TYPE},
        {"flip-in", [](GuiDialog* d) { return new GuiFlipInAnimator(d, 1.0, true); }, 1, &GuiFlipInController::TYPE},
        {"flip-out", [](GuiDialog* d) { return new GuiFlipOutAnimator(d, 1.0, false); }, 1,
         &GuiFlipOutController::TYPE},
        {"wait", [](GuiDialog* d) { return new GuiWaitAnimator(d, 1.0, 3.0); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        DialogFixture fixture(kDialog);
        std::unique_ptr<GuiDialog> owner(fixture.dialog);
        GuiAnimator* animator = c.make(fixture.dialog);
        fixture.dialog->SetAnimator(animator);
        ASSERT_EQ(animator->GetControllerCount(), c.controllers) << c.name;
        if (c.controllers == 0)
            continue;
        // The dialog itself comes first; its node carries its controller.
        EXPECT_EQ(animator->GetElement(0), fixture.dialog) << c.name;
        EXPECT_TRUE(animator->GetController(0)->IsExactly(*c.type)) << c.name;
        EXPECT_EQ(fixture.dialog->GetSceneNode()->GetController(0), animator->GetController(0)) << c.name;
        if (c.controllers == 4) {
            // Elements follow the dialog in document order: top is 1, b is 2 and bottom is 3.
            EXPECT_EQ(animator->GetElement(2), fixture.Find("b")) << c.name;
            EXPECT_EQ(fixture.Find("bottom")->GetSceneNode()->GetControllerQuantity(), 1) << c.name;
        }
        // Deleting the animator detaches every controller.
        fixture.dialog->ClearAnimator();
        EXPECT_EQ(fixture.dialog->GetSceneNode()->GetControllerQuantity(), 0) << c.name;
        EXPECT_EQ(fixture.Find("b")->GetSceneNode()->GetControllerQuantity(), 0) << c.name;
    }
}

TEST(GuiAnimator, FinishesOnlyStrictlyAfterItsDuration)
{
    GuiScope scope;
    DialogFixture fixture(kDialog);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    struct Case {
        std::string name;
        GuiAnimator* animator;
        double end;
    };
    // Each end is the start time 2.0 plus the animator's length: 0.5 s for rolling, 60 s for
    // scrolling, 0.2 s for flipping, and the given 3.0 s for waiting.
    const Case cases[] = {
        {"roll-in", new GuiRollInAnimator(fixture.dialog, 2.0), 2.5},
        {"scroll-up", new GuiScrollUpAnimator(fixture.dialog, 2.0), 62.0},
        {"flip-out", new GuiFlipOutAnimator(fixture.dialog, 2.0, true), 2.2},
        {"wait", new GuiWaitAnimator(fixture.dialog, 2.0, 3.0), 5.0},
    };
    for (const Case& c : cases) {
        // These animators do not go to the dialog through SetAnimator, so the test has to delete
        // them.
        std::unique_ptr<GuiAnimator> animator(c.animator);
        EXPECT_FALSE(animator->IsFinished(c.end - 0.01)) << c.name;
        EXPECT_FALSE(animator->IsFinished(c.end)) << c.name;
        EXPECT_TRUE(animator->IsFinished(c.end + 1e-9)) << c.name;
        // A new start time moves the finish time only.
        const double phase = animator->GetControllerCount() > 0 ? animator->GetController(0)->GetPhase() : 0.0;
        // The roll-in would now finish at 10.5, so the moment just past its old end of 2.5 is too
        // early again.
        animator->SetStartTime(10.0);
        EXPECT_FALSE(animator->IsFinished(c.end + 1e-9)) << c.name;
        if (animator->GetControllerCount() > 0) {
            EXPECT_EQ(animator->GetController(0)->GetPhase(), phase) << c.name;
        }
    }
}

TEST(GuiAnimator, RollInStartsTheLowerElementsLater)
{
    GuiScope scope;
    DialogFixture fixture(kDialog);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    auto* animator = new GuiRollInAnimator(fixture.dialog, 5.0);
    fixture.dialog->SetAnimator(animator);
    // Element y 0, 0.2 and 0.4 in the dialog: delays 0, 0.05 and 0.1 s.
    const char* ids[] = {"top", "b", "bottom"};
    const double delays[] = {0.0, 0.05, 0.1};
    for (int i = 0; i < 3; ++i) {
        GuiElement* element = fixture.Find(ids[i]);
        ASSERT_NE(element, nullptr) << ids[i];
        EXPECT_NEAR(element->GetY(), 0.2 * i, 1e-5) << ids[i];
        KeyframeController* controller = animator->GetController(i + 1);
        // The phase is minus the sum of start time and delay, so the controller's own time is 0
        // when its element should begin: for bottom that is 5.1 - 5.1.
        EXPECT_NEAR(controller->GetPhase(), -(5.0 + delays[i]), 1e-6) << ids[i];
        EXPECT_NEAR(controller->GetMaxTime(), 0.25, 1e-12) << ids[i];
    }
}

TEST(GuiAnimator, PopInOvershootsButtonsOnly)
{
    GuiScope scope;
    DialogFixture fixture(kDialog);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    auto* animator = new GuiPopInAnimator(fixture.dialog, 5.0);
    fixture.dialog->SetAnimator(animator);
    for (int32_t i = 0; i < animator->GetControllerCount(); ++i) {
        GuiElement* element = animator->GetElement(i);
        // Key 2 is the middle of the pop, where a button is largest. The expected factor
        // multiplies the node's own scale in x; in z it stands alone, as 1.1 or 1.0. The dialog is
        // in this loop too, as controller 0, and must not swell.
        const Vector3f& swollen = animator->GetController(i)->GetVectorScaleKeys()->GetData()[2];
        const Vector3f& scale = element->GetSceneNode()->GetLocal().GetScale();
        const float expected = element->IsDerived(GuiButton::TYPE) ? 1.1f : 1.0f;
        EXPECT_NEAR(swollen.x, expected * scale.x, 1e-5f) << element->GetId().GetText();
        EXPECT_NEAR(swollen.z, expected, 1e-5f) << element->GetId().GetText();
    }
}

TEST(GuiAnimator, FlipOutLeftEndsWithTheWidthInDepth)
{
    GuiScope scope;
    DialogFixture fixture("<dialog id='d' width='0.5' halign='left' valign='top' x='0.1' y='0.2'/>");
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    dialog->SetAnimator(new GuiFlipOutAnimator(dialog, 1.0, true));
    // The flip starts at 1.0 and takes 0.2 s, so 1.5 lies past its end and the clamped controller
    // stays on its last key.
    dialog->GetSceneNode()->UpdateGS(1.5);
    const Vector3f& t = dialog->GetSceneNode()->GetLocal().GetTranslate();
    EXPECT_NEAR(t.x, dialog->GetX(), 1e-6f);
    EXPECT_NEAR(t.y, dialog->GetY(), 1e-6f);
    EXPECT_NEAR(t.z, dialog->GetWidth(), 1e-6f);
    EXPECT_NEAR(dialog->GetWidth(), 0.5f, 1e-6f);
    // The node keeps the last transform once the animator is gone.
    dialog->ClearAnimator();
    EXPECT_NEAR(dialog->GetSceneNode()->GetLocal().GetTranslate().z, 0.5f, 1e-6f);
}

TEST(GuiAnimator, LoadTexturesKeepsTheDialogHiddenThenStartsTheWrappedAnimation)
{
    GuiScope scope;
    GuiStack stack(scope.gui, "test");
    DialogFixture fixture(kDialog, &stack);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    GuiDialog* dialog = fixture.dialog;
    TexturesPending pending(true);
    auto* wrapped = new GuiRollInAnimator(dialog, 1.0);
    auto* loader = new GuiLoadTexturesAnimator(dialog, wrapped);
    dialog->SetAnimator(loader);
    // All three times are past 1.5, where the wrapped roll-in would have finished by its own start
    // time, yet the dialog goes on loading.
    for (double t : {2.0, 3.0, 4.0}) {
        EXPECT_FALSE(dialog->AdvanceAnimator(t));
        EXPECT_TRUE(dialog->IsLoading());
        EXPECT_EQ(dialog->GetAnimator(), loader);
    }
    pending.Set(false);
    // The hand-over deletes the load-textures animator inside this call.
    EXPECT_FALSE(dialog->AdvanceAnimator(5.0));
    EXPECT_FALSE(dialog->IsLoading());
    EXPECT_EQ(dialog->GetAnimator(), wrapped);
    // The start moves to the time of the call that handed over. The finish is therefore 5.5, and a
    // check at exactly 5.5 is not yet past it.
    EXPECT_EQ(wrapped->GetStartTime(), 5.0);
    // The finish counts from the showing; the controllers keep their timing.
    EXPECT_FALSE(dialog->AdvanceAnimator(5.5));
    EXPECT_TRUE(dialog->AdvanceAnimator(5.6));
    EXPECT_NEAR(wrapped->GetController(0)->GetPhase(), -1.0, 1e-6);
}

TEST(GuiAnimator, LoadTexturesWithoutAWrappedAnimatorLeavesNone)
{
    GuiScope scope;
    DialogFixture fixture(kDialog);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    TexturesPending pending(false);
    fixture.dialog->SetAnimator(new GuiLoadTexturesAnimator(fixture.dialog, nullptr));
    // The hand-over call reports unfinished even with nothing to hand over; the next call finds no
    // animator and returns true. Both use time 1.0, so the passing of time is not what makes the
    // difference.
    EXPECT_FALSE(fixture.dialog->AdvanceAnimator(1.0));
    EXPECT_FALSE(fixture.dialog->HasAnimator());
    EXPECT_TRUE(fixture.dialog->AdvanceAnimator(1.0));
}

TEST(GuiAnimator, ALoadTexturesAnimatorDeletedEarlyDeletesItsWrappedAnimator)
{
    GuiScope scope;
    DialogFixture fixture(kDialog);
    std::unique_ptr<GuiDialog> owner(fixture.dialog);
    TexturesPending pending(true);
    int deleted = 0;
    fixture.dialog->SetAnimator(
        new GuiLoadTexturesAnimator(fixture.dialog, new CountedAnimator(fixture.dialog, &deleted)));
    fixture.dialog->AdvanceAnimator(1.0);
    fixture.dialog->ClearAnimator();
    EXPECT_EQ(deleted, 1);
    // Handed over, it is the dialog's and goes with it.
    pending.Set(false);
    fixture.dialog->SetAnimator(
        new GuiLoadTexturesAnimator(fixture.dialog, new CountedAnimator(fixture.dialog, &deleted)));
    fixture.dialog->AdvanceAnimator(2.0);
    // Still 1: the load-textures animator is gone by now, but it gave the wrapped one to the
    // dialog first.
    EXPECT_EQ(deleted, 1);
    // Reset by hand, not left to the end of the scope: the counter is declared after owner and
    // would be gone before the dialog's deletion counts into it.
    owner.reset();
    EXPECT_EQ(deleted, 2);
}

} // namespace GuiAnimatorTestLocal
