/*
 * Checks the keyframe controllers that roll, pop, scroll and flip one element, each built straight
 * from a GuiTransitionFrame with no dialog around it. A controller is attached to a bare node, the
 * node is updated at chosen times, and the translation, rotation or scale it ends up with is
 * compared with numbers worked out by hand. Frame supplies the same element throughout with only
 * its y varied, ExpectPath compares translations, and AngleAbout turns a rotation matrix back into
 * an angle. Timing and type records are read without any update.
 */
#include "gui/animators/GuiTransitionControllers.h"

#include "scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace GuiTransitionControllersTestLocal {

using namespace Ro3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TOLERANCE = 1e-5f;
// Controllers skip the first update at application time 0, so animations start later.
constexpr double START = 1.0;

// An element at (0.2, y) of size 0.3 x 0.1 whose node is scaled by (2, 4).
GuiTransitionFrame Frame(float y)
{
    // The fixed numbers all differ, so a controller that mixed up two of them would miss the
    // expected values: 0.5 below is x plus width, and 0.9 is a y of 1 less the height.
    GuiTransitionFrame frame;
    frame.x = 0.2f;
    frame.y = y;
    frame.width = 0.3f;
    frame.height = 0.1f;
    frame.scaleX = 2.0f;
    frame.scaleY = 4.0f;
    return frame;
}

// The angle of the node's rotation about the given axis (0 x, 1 y), read from
// where the rotation takes the next axis: about X, y goes to (0, cos, sin);
// about Y, z goes to (sin, 0, cos).
float AngleAbout(const Node& node, int axis)
{
    // Giving atan2 the sine and cosine separately covers the full turn from -pi to pi, which tells
    // a flip of -pi/2 from one of pi/2. The reading holds only for a turn about that one axis.
    const Matrix3f& m = node.GetLocal().GetMatrix();
    if (axis == 0)
        return std::atan2(m(2, 1), m(1, 1));
    return std::atan2(m(0, 2), m(2, 2));
}

struct Sample {
    double time;
    Vector3f translation;
};

// Drives a fresh node with the controller at each sample time and compares the
// translation.
void ExpectPath(Controller* controller, const std::vector<Sample>& samples, const std::string& label)
{
    // The node takes the raw controller and is its only holder here, so each call needs a
    // controller made for it.
    Ptr<Node> node(new Node);
    node->AttachController(controller);
    // A sample past the last key, such as 11.0 for a roll done at 10.5, checks that the end
    // position is held.
    for (const Sample& sample : samples) {
        node->UpdateControllers(sample.time);
        const Vector3f& t = node->GetLocal().GetTranslate();
        EXPECT_NEAR(t.x, sample.translation.x, TOLERANCE) << label << " at " << sample.time;
        EXPECT_NEAR(t.y, sample.translation.y, TOLERANCE) << label << " at " << sample.time;
        EXPECT_NEAR(t.z, sample.translation.z, TOLERANCE) << label << " at " << sample.time;
    }
}

} // namespace

TEST(GuiTransitionControllers, TimingClampsToTheDelayedSpanOfEachController)
{
    struct Case {
        std::string name;
        std::function<KeyframeController*()> make;
        double maxTime;
        double phase;
    };
    const double start = 10.0;
    // With a length of 0.5, rolling and popping move for 0.25 s after a delay of 0.25 times y, so
    // y 0.5 gives 0.125 and a phase of -10.125. Scrolling and flipping take their whole length and
    // ignore y, which is why y 0.7 leaves their phase at -10.
    const Case cases[] = {
        {"roll-in at y 0", [&] { return new GuiRollInController(Frame(0.0f), start, 0.5); }, 0.25, -10.0},
        {"roll-in at y 1", [&] { return new GuiRollInController(Frame(1.0f), start, 0.5); }, 0.25, -10.25},
        {"roll-out at y 0.5", [&] { return new GuiRollOutController(Frame(0.5f), start, 0.5); }, 0.25, -10.125},
        {"pop-in at y 1", [&] { return new GuiPopInController(Frame(1.0f), 0.1f, start, 0.5); }, 0.25, -10.25},
        {"pop-out at y 0.4", [&] { return new GuiPopOutController(Frame(0.4f), start, 0.5); }, 0.25, -10.1},
        {"scroll-up", [&] { return new GuiScrollUpController(Frame(0.7f), start, 60.0); }, 60.0, -10.0},
        {"flip-in", [&] { return new GuiFlipInController(Frame(0.7f), true, start, 0.2); }, 0.2, -10.0},
        {"flip-out", [&] { return new GuiFlipOutController(Frame(0.7f), false, start, 0.2); }, 0.2, -10.0},
    };
    for (const Case& c : cases) {
        // No node holds the controller in this test, so the Ptr keeps it alive and releases it.
        Ptr<KeyframeController> controller(c.make());
        EXPECT_EQ(controller->GetRepeatType(), Controller::RT_CLAMP) << c.name;
        EXPECT_EQ(controller->GetMinTime(), 0.0) << c.name;
        EXPECT_NEAR(controller->GetMaxTime(), c.maxTime, 1e-12) << c.name;
        EXPECT_NEAR(controller->GetPhase(), c.phase, 1e-6) << c.name;
        EXPECT_EQ(controller->GetFrequency(), 1.0) << c.name;
        EXPECT_TRUE(controller->IsDerived(KeyframeController::TYPE)) << c.name;
    }
}

// The controller's time is the application time plus the phase: 10.375 - 10.25 is 0.125, half of
// 0.25, so y lies halfway between 0.9 and 1.0. Before 10.25 that time is negative and clamps to 0,
// which keeps the element at its first key.
TEST(GuiTransitionControllers, RollInAtTheBottomStartsAQuarterSecondLateAndEndsWithTheAnimator)
{
    // y = 1, height 0.1: it waits 0.25 s at (x, y - h), then rolls down over 0.25 s.
    ExpectPath(new GuiRollInController(Frame(1.0f), 10.0, 0.5),
               {{10.0, {0.2f, 0.9f, 0.0f}},
                {10.25, {0.2f, 0.9f, 0.0f}},
                {10.375, {0.2f, 0.95f, 0.0f}},
                {10.5, {0.2f, 1.0f, 0.0f}},
                {11.0, {0.2f, 1.0f, 0.0f}}},
               "roll-in y 1");
    // y = 0 starts at once and is done after 0.25 s.
    ExpectPath(new GuiRollInController(Frame(0.0f), 10.0, 0.5),
               {{10.0, {0.2f, -0.1f, 0.0f}}, {10.125, {0.2f, -0.05f, 0.0f}}, {10.25, {0.2f, 0.0f, 0.0f}}},
               "roll-in y 0");
}

TEST(GuiTransitionControllers, RollsTurnAboutXAndFlipsAboutY)
{
    struct Case {
        std::string name;
        std::function<KeyframeController*()> make;
        int axis;
        double time;
        float angle;
    };
    // Both entrances end at angle 0, with the element unturned. A roll covers half a turn and a
    // flip a quarter, and the left and right flips differ only in sign.
    const Case cases[] = {
        {"roll-in start", [] { return new GuiRollInController(Frame(0.0f), START, 0.5); }, 0, START + 0.0, -PI},
        {"roll-in middle", [] { return new GuiRollInController(Frame(0.0f), START, 0.5); }, 0, START + 0.125, -PI / 2},
        {"roll-in end", [] { return new GuiRollInController(Frame(0.0f), START, 0.5); }, 0, START + 0.25, 0.0f},
        {"roll-out middle", [] { return new GuiRollOutController(Frame(0.0f), START, 0.5); }, 0, START + 0.125, PI / 2},
        {"roll-out end", [] { return new GuiRollOutController(Frame(0.0f), START, 0.5); }, 0, START + 0.25, PI},
        {"flip-in left start", [] { return new GuiFlipInController(Frame(0.3f), true, START, 0.2); }, 1, START + 0.0,
         -PI / 2},
        {"flip-in right start", [] { return new GuiFlipInController(Frame(0.3f), false, START, 0.2); }, 1, START + 0.0,
         PI / 2},
        {"flip-in end", [] { return new GuiFlipInController(Frame(0.3f), true, START, 0.2); }, 1, START + 0.2, 0.0f},
        {"flip-out left end", [] { return new GuiFlipOutController(Frame(0.3f), true, START, 0.2); }, 1, START + 0.2,
         PI / 2},
        {"flip-out right end", [] { return new GuiFlipOutController(Frame(0.3f), false, START, 0.2); }, 1, START + 0.2,
         -PI / 2},
    };
    for (const Case& c : cases) {
        Ptr<Node> node(new Node);
        node->AttachController(c.make());
        node->UpdateControllers(c.time);
        float angle = AngleAbout(*node, c.axis);
        // A half turn reads as +pi or -pi alike.
        if (std::fabs(std::fabs(c.angle) - PI) < 1e-4f)
            angle = std::fabs(angle) * (c.angle < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(angle, c.angle, 1e-4f) << c.name;
        // The other axis is untouched: x (or y) stays a unit axis.
        const Matrix3f& m = node->GetLocal().GetMatrix();
        EXPECT_NEAR(c.axis == 0 ? m(0, 0) : m(1, 1), 1.0f, 1e-5f) << c.name;
    }
}

TEST(GuiTransitionControllers, PopInOvershootsButtonsOnlyAndStaysCentred)
{
    struct Case {
        float overshoot;
        double time;
        Vector3f scale;
        Vector3f translation;
    };
    // d = 0.25 at y = 0: keys at 0, 0.0625, 0.125, 0.1875, 0.25.
    const Case cases[] = {
        {0.1f, 0.0, {0.002f, 0.004f, 0.001f}, {0.35f, 0.05f, 0.0f}},
        {0.1f, 0.0625, {2.0f, 4.0f, 1.0f}, {0.2f, 0.0f, 0.0f}},
        {0.1f, 0.125, {2.2f, 4.4f, 1.1f}, {0.185f, -0.005f, 0.0f}},
        {0.1f, 0.15, {2.2f, 4.4f, 1.1f}, {0.185f, -0.005f, 0.0f}},
        {0.1f, 0.1875, {2.2f, 4.4f, 1.1f}, {0.185f, -0.005f, 0.0f}},
        {0.1f, 0.25, {2.0f, 4.0f, 1.0f}, {0.2f, 0.0f, 0.0f}},
        {0.0f, 0.125, {2.0f, 4.0f, 1.0f}, {0.2f, 0.0f, 0.0f}},
        {0.0f, 0.1875, {2.0f, 4.0f, 1.0f}, {0.2f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Ptr<Node> node(new Node);
        node->AttachController(new GuiPopInController(Frame(0.0f), c.overshoot, START, 0.5));
        node->UpdateControllers(START + c.time);
        const Vector3f& s = node->GetLocal().GetScale();
        const Vector3f& t = node->GetLocal().GetTranslate();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&s.x)[i], (&c.scale.x)[i], TOLERANCE) << c.overshoot << " at " << c.time;
            EXPECT_NEAR((&t.x)[i], (&c.translation.x)[i], TOLERANCE) << c.overshoot << " at " << c.time;
        }
    }
}

TEST(GuiTransitionControllers, PopOutScrollUpAndFlipsFollowTheirTranslationKeys)
{
    // In 0.25 s y travels from 0 to 4 in a straight line, many times the height of 0.1, while x
    // stays.
    ExpectPath(new GuiPopOutController(Frame(0.0f), START, 0.5),
               {{START, {0.2f, 0.0f, 0.0f}}, {START + 0.125, {0.2f, 2.0f, 0.0f}}, {START + 0.25, {0.2f, 4.0f, 0.0f}}},
               "pop-out");
    // Scrolling runs from y + 1 to y - height, here 1.4 to 0.3, and after 30 of the 60 s it is at
    // the mean, 0.85.
    ExpectPath(new GuiScrollUpController(Frame(0.4f), 5.0, 60.0),
               {{5.0, {0.2f, 1.4f, 0.0f}}, {35.0, {0.2f, 0.85f, 0.0f}}, {65.0, {0.2f, 0.3f, 0.0f}}}, "scroll-up");
    // A left flip-in starts at the element's right edge, 0.2 + 0.3, and slides back to x; the
    // right one turns where it is.
    ExpectPath(new GuiFlipInController(Frame(0.4f), true, START, 0.2),
               {{START, {0.5f, 0.4f, 0.0f}}, {START + 0.2, {0.2f, 0.4f, 0.0f}}}, "flip-in left");
    ExpectPath(new GuiFlipInController(Frame(0.4f), false, START, 0.2),
               {{START, {0.2f, 0.4f, 0.0f}}, {START + 0.2, {0.2f, 0.4f, 0.0f}}}, "flip-in right");
    // The left flip-out ends with the width in depth, x unchanged.
    ExpectPath(new GuiFlipOutController(Frame(0.4f), true, START, 0.2),
               {{START, {0.2f, 0.4f, 0.0f}}, {START + 0.2, {0.2f, 0.4f, 0.3f}}}, "flip-out left");
    ExpectPath(new GuiFlipOutController(Frame(0.4f), false, START, 0.2),
               {{START, {0.2f, 0.4f, 0.0f}}, {START + 0.2, {0.5f, 0.4f, 0.0f}}}, "flip-out right");
}

TEST(GuiTransitionControllers, TypeRecordsDeriveFromTheKeyframeController)
{
    const Rtti* records[] = {&GuiRollInController::TYPE, &GuiRollOutController::TYPE, &GuiScrollUpController::TYPE,
                             &GuiFlipInController::TYPE, &GuiFlipOutController::TYPE, &GuiPopInController::TYPE,
                             &GuiPopOutController::TYPE};
    const char* names[] = {"Ro3.GuiRollInController", "Ro3.GuiRollOutController", "Ro3.GuiScrollUpController",
                           "Ro3.GuiFlipInController", "Ro3.GuiFlipOutController", "Ro3.GuiPopInController",
                           "Ro3.GuiPopOutController"};
    // Seven is the length of both arrays, which run in parallel; a further type needs an entry in
    // each and a higher bound. Comparing the base pointer shows that no class stands in between.
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(records[i]->GetName(), names[i]);
        EXPECT_EQ(records[i]->GetBase(), &KeyframeController::TYPE) << names[i];
    }
}

} // namespace GuiTransitionControllersTestLocal
