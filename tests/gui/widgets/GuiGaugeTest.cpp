/*
 * Checks how a gauge turns its value into a picture: a linear one cuts its quad and texture window
 * to the same fraction, a rotating one turns the node above its quad. Each test builds a fresh
 * dialog from the shared XML and reads results back from the scene nodes and the gauge's getters.
 * The remaining tests cover the rules for bounds, where setters keep minimum, value and maximum in
 * order, while bounds read from XML in the wrong order are logged and left alone.
 */
#include "gui/widgets/GuiGauge.h"

#include "gui/widgets/GuiWidgetTools.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace GuiGaugeTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

// Gauges without min and max run from 0 to 1, so the value 0.25 and the 25 out of 100 of the first
// gauge are the same fraction.
const char* kDocument = "<gui><dialog id='d' direction='layered' halign='left' valign='top'>"
                        "<gauge id='right' src='bar' x='0.1' y='0.1' width='0.4' min='0' max='100' value='25'/>"
                        "<gauge id='left' src='bar' x='0.1' y='0.2' width='0.4' direction='left' value='0.25'/>"
                        "<gauge id='up' src='bar' x='0.1' y='0.3' width='0.4' direction='up' value='0.25'/>"
                        "<gauge id='down' src='bar' x='0.1' y='0.4' width='0.4' direction='down' value='0.25'/>"
                        "<gauge id='dial' src='bar' x='0.6' y='0.1' width='0.2' direction='rotate' value='0'/>"
                        "<gauge id='flat' src='bar' x='0.6' y='0.5' width='0.2' min='2' max='2'/>"
                        "</dialog>"
                        "<dialog id='bad'><gauge id='g' src='bar' min='5' max='1'/></dialog></gui>";

// One expected layout: the quad's scale and offset inside the gauge, then the texture window as
// left, top, right, bottom.
struct Case {
    const char* id;
    float scaleX, scaleY;
    float moveX, moveY;
    float window[4];
};

TEST(GuiGauge, ALinearGaugeCutsItsPictureAndItsTextureToTheFraction)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    const float w = 0.4f;
    const float h = 0.4f;
    // The offset keeps the cut quad against the edge it grows from. For "left", a quarter of 0.4
    // is 0.1 wide and moves by 0.3, so its right edge stays at 0.4 while u runs from 0.75 to 1.
    // "right" and "down" grow from the origin and need no offset.
    const Case cases[] = {{"right", 0.25f * w, h, 0.0f, 0.0f, {0.0f, 0.0f, 0.25f, 1.0f}},
                          {"left", 0.25f * w, h, 0.75f * w, 0.0f, {0.75f, 0.0f, 1.0f, 1.0f}},
                          {"up", w, 0.25f * h, 0.0f, 0.75f * h, {0.0f, 0.75f, 1.0f, 1.0f}},
                          {"down", w, 0.25f * h, 0.0f, 0.0f, {0.0f, 0.0f, 1.0f, 0.25f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* gauge = scope.Find<GuiGauge>(dialog, c.id);
        ASSERT_NE(gauge, nullptr);
        ASSERT_NE(gauge->GetQuadNode(), nullptr);
        EXPECT_NEAR(gauge->GetWidth(), w, 1e-6f);
        EXPECT_NEAR(gauge->GetHeight(), h, 1e-6f);
        const Transform& local = gauge->GetQuadNode()->GetLocal();
        EXPECT_NEAR(local.GetScale().x, c.scaleX, 1e-6f);
        EXPECT_NEAR(local.GetScale().y, c.scaleY, 1e-6f);
        EXPECT_NEAR(local.GetTranslate().x, c.moveX, 1e-6f);
        EXPECT_NEAR(local.GetTranslate().y, c.moveY, 1e-6f);
        // The quad's corners (0,0) (1,0) (1,1) (0,1) take the window's corners.
        const std::vector<Vector2f> uv = ReadTextureCoordinates(gauge->GetWorkingEffect(), 0);
        ASSERT_EQ(uv.size(), 4u);
        // Corners 0 and 2 are diagonal opposites, so between them they carry all four edges of the
        // window.
        EXPECT_NEAR(uv[0].x, c.window[0], 1e-6f);
        EXPECT_NEAR(uv[0].y, c.window[1], 1e-6f);
        EXPECT_NEAR(uv[2].x, c.window[2], 1e-6f);
        EXPECT_NEAR(uv[2].y, c.window[3], 1e-6f);
    }
}

TEST(GuiGauge, ValuesAreClampedAndALinearGaugeAtZeroIsHidden)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* right = scope.Find<GuiGauge>(dialog, "right");
    right->SetValue(-5.0f);
    EXPECT_FLOAT_EQ(right->GetValue(), 0.0f);
    EXPECT_TRUE(right->GetSceneNode()->GetForceCull());
    right->SetValue(500.0f);
    EXPECT_FLOAT_EQ(right->GetValue(), 100.0f);
    EXPECT_FALSE(right->GetSceneNode()->GetForceCull());
    // A turning gauge at zero stays visible and unturned.
    auto* dial = scope.Find<GuiGauge>(dialog, "dial");
    EXPECT_FALSE(dial->GetSceneNode()->GetForceCull());
    dial->SetValue(0.25f);
    // A quarter turn about the centre: the picture's corner (0, 0) lands at (w, 0)... turned about (w/2, h/2).
    Node* pivot = dial->GetQuadNode()->GetParent();
    ASSERT_NE(pivot, nullptr);
    const Matrix3f& rotation = pivot->GetLocal().GetMatrix();
    // A quarter turn has zeros on the diagonal and plus or minus one beside it. The absolute value
    // accepts either direction of turning.
    EXPECT_NEAR(std::fabs(rotation(0, 1)), 1.0f, 1e-5f);
    EXPECT_NEAR(rotation(0, 0), 0.0f, 1e-5f);
    // Minimum equal to maximum puts the gauge at the start instead of dividing by zero.
    auto* flat = scope.Find<GuiGauge>(dialog, "flat");
    // Range and distance from the minimum are both zero here, and an unguarded 0 / 0 would give a
    // NaN that fails the comparison.
    flat->SetValue(2.0f);
    EXPECT_NEAR(flat->GetQuadNode()->GetLocal().GetScale().x, 0.0f, 1e-6f);
}

TEST(GuiGauge, NewBoundsCarryTheValueAlong)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* gauge = scope.Find<GuiGauge>(dialog, "left");
    gauge->SetValue(1.0f);
    // The bound being set wins and drags the other along, then the value is clamped between them.
    // A minimum of 2 lifts the maximum from 1 to 2, and a maximum of -1 later pulls the minimum
    // down to -1.
    gauge->SetMinimum(2.0f);
    EXPECT_FLOAT_EQ(gauge->GetMaximum(), 2.0f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), 2.0f);
    gauge->SetMaximum(-1.0f);
    EXPECT_FLOAT_EQ(gauge->GetMinimum(), -1.0f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), -1.0f);
    // Both bounds are now -1, so -0.5 is clamped back to -1. This also shows that the dialog's
    // call by id clamps like the gauge's own setter.
    dialog->SetGaugeValue("left", -0.5f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), -1.0f);
}

TEST(GuiGauge, AMaximumBelowTheMinimumIsReported)
{
    // The capture has to exist before the build, since the message is logged while the dialog is
    // read.
    LogCapture log(gLogXml);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("bad");
    EXPECT_TRUE(log.Contains("Min > Max \"min\""));
    // Both values stay as read.
    if (dialog != nullptr) {
        auto* gauge = scope.Find<GuiGauge>(dialog, "g");
        ASSERT_NE(gauge, nullptr);
        EXPECT_FLOAT_EQ(gauge->GetMinimum(), 5.0f);
        EXPECT_FLOAT_EQ(gauge->GetMaximum(), 1.0f);
    }
}

} // namespace GuiGaugeTestLocal
