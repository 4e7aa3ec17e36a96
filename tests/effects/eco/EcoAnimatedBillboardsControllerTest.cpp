// The atlas animation of animated billboards: frames over time, pauses,
// texture coordinates, refusals, and the attributes a copy keeps.
#include "effects/eco/EcoAnimatedBillboardsController.h"

#include "effects/eco/EcoModelScenes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace EcoAnimatedBillboardsControllerTestLocal {

using namespace Ro3;
using namespace EcoModelScenes;

// Reads the coordinates from the first effect, the place where the controller writes them.
std::vector<Vector2f> Uvs(LMesh& mesh)
{
    return Texcoords(*mesh.GetEffects()[0]->GetVertexData());
}

// With 16 frames in 2 seconds, frame = floor(t × 8): 0.7 gives 5.6 and so frame 5. Counted along
// rows of four, that is column 1 in row 1, with u and v both from 0.25 to 0.5. The larger v comes
// first in the vertex order.
TEST(EcoAnimatedBillboardsController, FramesWalkTheAtlasRowByRow)
{
    struct Case {
        double time;
        int32_t frame;
        std::vector<Vector2f> uvs;
    };
    const std::vector<Case> cases = {
        {0.0, 0, {{0, 0.25f}, {0.25f, 0.25f}, {0, 0}, {0.25f, 0}}},
        {0.5, 4, {{0, 0.5f}, {0.25f, 0.5f}, {0, 0.25f}, {0.25f, 0.25f}}},
        {0.7, 5, {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.25f}, {0.5f, 0.25f}}},
        {1.99, 15, {{0.75f, 1}, {1, 1}, {0.75f, 0.75f}, {1, 0.75f}}},
        // The next cycle starts over.
        {2.5, 4, {{0, 0.5f}, {0.25f, 0.5f}, {0, 0.25f}, {0.25f, 0.25f}}},
    };
    for (const Case& c : cases) {
        // A new quad for each case, so the coordinates compared come from this one update and not
        // from an earlier one.
        Ptr<LMesh> quad = Quad();
        auto* controller = new EcoAnimatedBillboardsController(2.0, 4, 4, 16, false, 0.0f);
        quad->AttachController(controller);
        // GetFrame expects control time, already brought into the cycle, while Update takes the
        // running time and converts it itself.
        EXPECT_EQ(controller->GetFrame(controller->GetControlTime(c.time)), c.frame) << c.time;
        ASSERT_TRUE(controller->Update(c.time)) << c.time;
        EXPECT_EQ(Uvs(*quad), c.uvs) << c.time;
    }
}

TEST(EcoAnimatedBillboardsController, APauseHoldsTheLastFrame)
{
    // 20 frames in 2 seconds are 10 per second, so a pause of 1.0 is worth 10 more frames. The
    // cycle still lasts 2 seconds; the real frames run faster to make room for the pause.
    EcoAnimatedBillboardsController controller(2.0, 5, 4, 20, false, 1.0f);
    EXPECT_EQ(controller.GetPauseFrames(), 10);
    struct Case {
        double time;
        int32_t frame;
    };
    // frame = floor(t / 2 × 30): the 20 frames fill two thirds of a cycle.
    const Case cases[] = {{0.0, 0}, {0.1, 1}, {1.0, 15}, {1.3, 19}, {1.34, 20 - 1}, {1.5, 19}, {1.99, 19}};
    // The times lie within one cycle and are passed as control time directly. At 1.34 the formula
    // gives 20.1, one past the end, and the result is held at 19.
    for (const Case& c : cases)
        EXPECT_EQ(controller.GetFrame(c.time), c.frame) << c.time;
}

TEST(EcoAnimatedBillboardsController, PingPongRunsBack)
{
    // Ping-pong is expressed through the repeat type alone; the choice of frame stays the same and
    // merely sees time running backwards. At 2.25 the control time is 1.75, which at 2 frames per
    // second is frame 3.
    EcoAnimatedBillboardsController controller(2.0, 4, 1, 4, true, 0.0f);
    EXPECT_EQ(controller.GetRepeatType(), Controller::RT_CYCLE);
    // In the second period the control time runs from 2 back to 0.
    EXPECT_EQ(controller.GetFrame(controller.GetControlTime(2.25)), 3);
    EXPECT_EQ(controller.GetFrame(controller.GetControlTime(3.75)), 0);
    // The same time without ping-pong wraps to 0.25 and so starts again at frame 0.
    EcoAnimatedBillboardsController wrapping(2.0, 4, 1, 4, false, 0.0f);
    EXPECT_EQ(wrapping.GetRepeatType(), Controller::RT_WRAP);
    EXPECT_EQ(wrapping.GetFrame(wrapping.GetControlTime(2.25)), 0);
}

TEST(EcoAnimatedBillboardsController, MoreCellsThanFramesIsReported)
{
    LogCapture log;
    // 4 × 4 cells against 8 frames: the mismatch is logged, but the controller is still built and
    // keeps its duration.
    EcoAnimatedBillboardsController controller(1.0, 4, 4, 8, false, 0.0f);
    EXPECT_TRUE(log.Contains("EcoAnimatedBillboardsController: Given frames per column*row is bigger than total "
                             "number of frames."));
    EXPECT_DOUBLE_EQ(controller.GetMaxTime(), 1.0);
}

TEST(EcoAnimatedBillboardsController, OnlyFourVertexMeshesAreAnimated)
{
    struct Case {
        int32_t vertices;
        const char* line;
    };
    // One count below four and one above, since the rule is exactly four and not at least four.
    const Case cases[] = {{3, "Animated Billboard 'flag' does not have 4 vertices."},
                          {6, "Animated Billboard 'flag' does not have 4 vertices."}};
    for (const Case& c : cases) {
        std::vector<Vector3f> points(static_cast<size_t>(c.vertices), Vector3f(1, 2, 3));
        Ptr<LMesh> mesh = Part(points, 3);
        mesh->SetName("flag");
        auto* controller = new EcoAnimatedBillboardsController(2.0, 4, 4, 16, false, 0.0f);
        mesh->AttachController(controller);
        const std::vector<Vector2f> before = Uvs(*mesh);
        // Opened after the setup, so that the counted lines come from the two updates.
        LogCapture log;
        EXPECT_FALSE(controller->Update(0.5));
        EXPECT_FALSE(controller->Update(0.7));
        // The refusal is logged on each update, not once per mesh, and the coordinates stay as
        // they were.
        EXPECT_EQ(log.Count(c.line), 2);
        EXPECT_EQ(Uvs(*mesh), before);
    }
    // A node is no geometry.
    Ptr<Node> node(new Node());
    node->SetName("group");
    auto* controller = new EcoAnimatedBillboardsController();
    node->AttachController(controller);
    LogCapture log;
    EXPECT_FALSE(controller->Update(0.0));
    EXPECT_TRUE(log.Contains("Animated Billboard 'group' is no geometry."));
}

TEST(EcoAnimatedBillboardsController, TheFactoryDefaultsAndACopyKeepTheSettings)
{
    // These are the values a controller has before any settings are given: one frame over one
    // second, wrapping.
    EcoAnimatedBillboardsController defaults;
    EXPECT_DOUBLE_EQ(defaults.GetDuration(), 1.0);
    EXPECT_DOUBLE_EQ(defaults.GetMaxTime(), 1.0);
    EXPECT_EQ(defaults.GetRepeatType(), Controller::RT_WRAP);
    EXPECT_EQ(defaults.GetTotalFrames(), 1);

    Ptr<LMesh> quad = Quad();
    // Columns and rows differ (2 and 3), so a copy that swapped them would be noticed.
    quad->AttachController(new EcoAnimatedBillboardsController(3.0, 2, 3, 6, true, 1.0f));
    Ptr<Object> copied = quad->Copy();
    ASSERT_TRUE(copied);
    auto* copy = static_cast<LMesh*>(copied.Get());
    ASSERT_EQ(copy->GetControllerQuantity(), 1);
    // Guards the static_cast below, which does not check the type itself.
    ASSERT_TRUE(copy->GetController(0)->IsDerived(EcoAnimatedBillboardsController::TYPE));
    const auto* kept = static_cast<EcoAnimatedBillboardsController*>(copy->GetController(0));
    EXPECT_DOUBLE_EQ(kept->GetDuration(), 3.0);
    EXPECT_EQ(kept->GetFramesPerColumn(), 2);
    EXPECT_EQ(kept->GetFramesPerRow(), 3);
    EXPECT_EQ(kept->GetTotalFrames(), 6);
    // 6 frames in 3 seconds are 2 per second, so a pause of 1.0 gives 2 frames.
    EXPECT_EQ(kept->GetPauseFrames(), 2);
    EXPECT_TRUE(kept->IsPingPongLoop());
    EXPECT_EQ(kept->GetRepeatType(), Controller::RT_CYCLE);
}

} // namespace EcoAnimatedBillboardsControllerTestLocal
