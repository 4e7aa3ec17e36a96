/*
 * Builds small scenes by hand to check that a billboard node turns about the vertical axis toward
 * its camera, and that the scaling kind grows with distance and drops out past a limit. World
 * transforms are read after UpdateGS, which has to run again once anything moves. The camera comes
 * from the constructor or, for a scaling node without one, from the renderer during Draw.
 */
#include "scene/billboards/BillboardNode.h"

#include "scene/CameraProjections.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace BillboardNodeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// With a 90 degree view the half width equals the depth, so a screen coordinate is an offset
// divided by its depth. The expected scales further down rest on this.
Ptr<PerspectiveCamera> CameraAt(const Vector3f& location)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
    camera->SetLocation(location, true);
    return camera;
}

// The model +z axis of the billboard in the world, flattened onto the ground.
Vector3f FacingDirection(const Spatial& element)
{
    Vector3f z = element.GetWorld().GetMatrix().GetColumn(2);
    z.y = 0.0f;
    z.Normalize();
    return z;
}

// The billboard has to cancel its parent's turn, so the expected direction depends on the two
// positions and is the same for each turn.
TEST(BillboardNode, TurnsItsModelZAxisTowardTheCamera)
{
    const Vector3f cameras[] = {Vector3f(0, 0, 10), Vector3f(10, 0, 0), Vector3f(-10, 3, -10), Vector3f(5, -2, -1)};
    const float parentTurns[] = {0.0f, 1.0f, -2.5f};
    for (float turn : parentTurns) {
        for (const Vector3f& at : cameras) {
            Ptr<PerspectiveCamera> camera = CameraAt(at);
            Ptr<Node> parent(new Node());
            parent->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), turn));
            parent->GetLocal().SetTranslate(Vector3f(1, 0, 2));
            Ptr<BillboardNode> billboard(new BillboardNode(camera.Get()));
            parent->AttachChild(billboard.Get());
            Ptr<Node> sprite(new Node());
            sprite->GetLocal().SetTranslate(Vector3f(0, 0, 1));
            billboard->AttachChild(sprite.Get());
            parent->UpdateGS(0.0);

            // The billboard has no translation of its own and stands at the parent's (1, 0, 2).
            // For the camera at (10, 0, 0) the difference (9, 0, -2) normalizes to about (0.976,
            // 0, -0.217), which puts the sprite near x = 1.976, z = 1.783.
            Vector3f toCamera = at - Vector3f(1, 0, 2);
            toCamera.y = 0.0f;
            toCamera.Normalize();
            const Vector3f facing = FacingDirection(*billboard);
            EXPECT_NEAR(facing.x, toCamera.x, 1e-5f) << at.x << " " << turn;
            EXPECT_NEAR(facing.z, toCamera.z, 1e-5f) << at.x << " " << turn;
            // The subtree follows: the sprite one unit toward the camera.
            const Vector3f spriteAt = sprite->GetWorld().GetTranslate();
            EXPECT_NEAR(spriteAt.x, 1.0f + toCamera.x, 1e-5f);
            EXPECT_NEAR(spriteAt.z, 2.0f + toCamera.z, 1e-5f);
        }
    }
}

// Flattened onto the ground, the line to this camera has zero length and gives no heading. The
// exact comparison demands a true zero turn, without NaN or rounding residue.
TEST(BillboardNode, CameraStraightAboveTurnsByZero)
{
    Ptr<PerspectiveCamera> camera = CameraAt(Vector3f(0, 20, 0));
    Ptr<BillboardNode> billboard(new BillboardNode(camera.Get()));
    billboard->UpdateGS(0.0);
    Matrix3f identity;
    identity.MakeIdentity();
    EXPECT_EQ(billboard->GetWorld().GetMatrix(), identity);
}

TEST(BillboardNode, WithoutACameraItIsAPlainNode)
{
    Ptr<BillboardNode> billboard(new BillboardNode());
    billboard->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.3f));
    billboard->UpdateGS(0.0);
    EXPECT_EQ(billboard->GetWorld().GetMatrix(), billboard->GetLocal().GetMatrix());
}

// The camera is referenced, not attached as a child, yet the lookups visit it. The count of 1 also
// guards against reporting it twice.
TEST(BillboardNode, NameLookupReachesTheCamera)
{
    Ptr<PerspectiveCamera> camera = CameraAt(Vector3f(0, 0, 10));
    camera->SetName("eye");
    Ptr<BillboardNode> billboard(new BillboardNode(camera.Get()));
    Ptr<ScalingBillboardNode> scaling(new ScalingBillboardNode(camera.Get()));
    EXPECT_EQ(billboard->GetObjectByName("eye"), camera.Get());
    EXPECT_EQ(scaling->GetObjectByName("eye"), camera.Get());
    Array<Object*> all(0, 1);
    billboard->GetAllObjectsByName("eye", all);
    EXPECT_EQ(all.GetQuantity(), 1);
}

// Saving drops the camera link but keeps the child, so a loaded billboard needs a camera again
// before it can turn.
TEST(BillboardNode, StoredAsANodeWithoutTheCamera)
{
    Ptr<PerspectiveCamera> camera = CameraAt(Vector3f(0, 0, 10));
    Ptr<BillboardNode> billboard(new BillboardNode(camera.Get()));
    billboard->SetName("tree");
    billboard->AttachChild(new Node());
    Ptr<Object> object = LoadOne(SaveOne(billboard.Get()));
    BillboardNode* loaded = As<BillboardNode>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetBillboardCamera(), nullptr);
    EXPECT_EQ(loaded->GetUsedQuantity(), 1);
}

// From 10 units a model unit spans about 0.079 of the unit screen square: the
// node grows by its inverse. From 1.5 units it spans more than 1: no change.
TEST(ScalingBillboardNode, GrowsToAScreenUnitButNeverShrinks)
{
    struct Case {
        float distance;
        float expectedScale;
    };
    // (1, 1, 1) projects to (±1/(d − 1)); two screen coordinates of half that.
    const Case cases[] = {{10.0f, 2.0f * 9.0f / std::sqrt(2.0f)}, {30.0f, 2.0f * 29.0f / std::sqrt(2.0f)},
                          {1.5f, 1.0f}};
    // At distance 10 the depth is 9: half of 1/9 on two axes has length sqrt(2)/18, about 0.0786,
    // and its inverse is 12.73. At 1.5 the depth is 0.5 and the length 1.41, so the scale stays 1.
    for (const Case& c : cases) {
        Ptr<PerspectiveCamera> camera = CameraAt(Vector3f(0, 0, c.distance));
        Ptr<ScalingBillboardNode> node(new ScalingBillboardNode(camera.Get()));
        node->UpdateGS(0.0);
        EXPECT_FALSE(node->IsTooFar());
        EXPECT_NEAR(node->GetWorld().GetScale().x, c.expectedScale, 1e-3f * c.expectedScale) << c.distance;
        EXPECT_NEAR(node->GetWorld().GetScale().y, c.expectedScale, 1e-3f * c.expectedScale) << c.distance;
    }
}

// Without a camera the first update cannot measure a distance and leaves the scale at 1. Draw then
// brings in the renderer's camera, finds 50 beyond the limit of 40 and skips the leaf.
TEST(ScalingBillboardNode, BeyondMaxDistanceDrawsNothingAndKeepsItsScale)
{
    Ptr<PerspectiveCamera> camera = CameraAt(Vector3f(0, 0, 50));
    Ptr<ScalingBillboardNode> node(new ScalingBillboardNode());
    node->SetMaxDistance(40.0f);
    TestLeaf* leaf = new TestLeaf("marker");
    node->AttachChild(leaf);
    node->UpdateGS(0.0);
    EXPECT_FLOAT_EQ(node->GetWorld().GetScale().x, 1.0f);

    TestRenderer renderer;
    renderer.BeginScene(camera.Get());
    node->Draw(&renderer, true);
    EXPECT_TRUE(node->IsTooFar());
    EXPECT_EQ(node->GetBillboardCamera(), camera.Get()) << "the renderer's camera is taken over";
    EXPECT_FLOAT_EQ(node->GetWorld().GetScale().x, 1.0f);
    EXPECT_EQ(leaf->draws, 0);

    // Nearer than the limit: it draws, grown.
    camera->SetLocation(Vector3f(0, 0, 20), true);
    // The camera kept from the first Draw lets this update clear the flag before drawing. Growth
    // at distance 20 is 2 * 19 / sqrt(2), about 26.9.
    node->UpdateGS(0.0);
    EXPECT_FALSE(node->IsTooFar());
    node->Draw(&renderer, true);
    EXPECT_EQ(leaf->draws, 1);
    EXPECT_GT(node->GetWorld().GetScale().x, 10.0f);
    renderer.EndScene();
}

TEST(ScalingBillboardNode, RecordRoundTripAndHostileDistance)
{
    Ptr<ScalingBillboardNode> node(new ScalingBillboardNode());
    node->SetMaxDistance(123.5f);
    const std::vector<uint8_t> bytes = SaveOne(node.Get());
    Ptr<Object> object = LoadOne(bytes);
    ScalingBillboardNode* loaded = As<ScalingBillboardNode>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(loaded->GetMaxDistance(), 123.5f);
    Stream stream;
    EXPECT_EQ(node->GetDiskUsed(stream), node->Node::GetDiskUsed(stream) + 5);
    EXPECT_FLOAT_EQ(ScalingBillboardNode().GetMaxDistance(), FLT_MAX);

    // The scan steps by single bytes because the float need not be aligned in the stream. A NaN
    // distance must be refused, and so must a record that lacks its last one to five bytes.
    std::vector<uint8_t> hostile = bytes;
    const float marker = 123.5f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i + 4 <= hostile.size(); ++i)
        if (std::memcmp(&hostile[i], &marker, 4) == 0)
            std::memcpy(&hostile[i], &nan, 4);
    LogCapture log;
    EXPECT_EQ(LoadOne(hostile), nullptr);
    for (size_t cut = bytes.size() - 5; cut < bytes.size(); ++cut)
        EXPECT_EQ(LoadOne(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), nullptr);
}

} // namespace BillboardNodeTestLocal
