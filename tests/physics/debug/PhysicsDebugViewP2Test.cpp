/*
 * Rebuilds a debug view of a physics world and inspects the polylines it produces by colour,
 * position and order. Bodies, pending contacts and the terrain leaf under the focus point each add
 * their lines, and the tests identify them by the emissive colour of the material. A rebuild
 * replaces the previous geometry and uses up the world's contact lists. The view hangs a root node
 * under the given parent and takes it away again when it is destroyed.
 */
#include "core/objects/Ptr.h"
#include "physics/BoxShapeP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/debug/PhysicsDebugViewP2.h"
#include "physics/PhysicsTestHelpers.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PhysicsDebugViewP2TestLocal {

using namespace Ro3;

// Compares the emissive colour exactly, so a shade slightly off gives "other". A polyline without
// a material gives "none" and is not read further.
std::string ColourOf(const Polyline& lines)
{
    auto* material = static_cast<MaterialState*>(lines.GetGlobalState(GlobalState::MATERIAL));
    if (material == nullptr)
        return "none";
    const ColorRGBA& e = material->Emissive;
    if (e.r == 1 && e.g == 0 && e.b == 0)
        return "red";
    if (e.r == 0 && e.g == 0 && e.b == 1)
        return "blue";
    if (e.r == 0 && e.g == 1 && e.b == 0)
        return "lime";
    if (e.r == 1 && e.g == 1 && e.b == 0)
        return "yellow";
    return "other";
}

// Keeps the order of the view's geometry, so comparing the result checks the drawing order as well
// as the colours.
std::vector<std::string> Colours(const PhysicsDebugViewP2& view)
{
    std::vector<std::string> colours;
    for (int32_t i = 0; i < view.GetGeometry().GetQuantity(); ++i)
        colours.push_back(ColourOf(*view.GetGeometry()[i]));
    return colours;
}

struct Scene {
    // Declared before the world and so destroyed after it: the bodies are made with a pointer to
    // this box.
    BoxShapeP2 box{0.5f, 0.5f, 0.5f};
    PhysicsWorldP2 world{0.01f, 0.0f, -9.81f, 0.0f};
    Ptr<Node> parent{new Node()};
    Scene() { Ro3Test::InitWithQuarterMargins(box); }
    // A static body is made with mass 0 and the static flag, a moving one by the shared helper.
    // The sleeping flag is set before the body enters the world.
    RigidBodyP2* Add(const Vector3f& position, bool isStatic = false, bool sleeping = false)
    {
        RigidBodyP2* body = isStatic ? new RigidBodyP2(&box, Ro3Test::IdentityMatrix(), 0.0f, position,
                                                       Ro3Test::IdentityMatrix(), true, 0)
                                     : Ro3Test::NewBody(box, position, 0);
        body->mSleeping = sleeping;
        EXPECT_TRUE(world.AddBody(body));
        return body;
    }
};

// Bodies up to 50 units from the focus point are drawn, red when moving;
// static and sleeping ones only when asked for, lime and blue.
TEST(PhysicsDebugViewP2, BodiesNearTheFocusAreDrawnInTheColourOfTheirState)
{
    Scene scene;
    PhysicsDebugViewP2 view(scene.parent.Get(), &scene.world);
    view.mFocusPoint = Vector3f(0, 0, 0);
    // 49.9 and 50.1 lie on either side of the limit of 50, along different axes.
    RigidBodyP2* near = scene.Add(Vector3f(49.9f, 0, 0));
    scene.Add(Vector3f(0, 0, 50.1f));
    scene.Add(Vector3f(1, 0, 0), true);
    scene.Add(Vector3f(0, 1, 0), false, true);
    view.Rebuild();
    // Of the four bodies the second is too far away, and the static and the sleeping one are not
    // asked for yet.
    ASSERT_EQ((std::vector<std::string>{"red"}), Colours(view));
    // The drawn probe mesh sits where the body is, in pairs of points.
    const Polyline& lines = *view.GetGeometry()[0];
    EXPECT_EQ(near->mPosition.x, lines.GetWorld().GetTranslate().x);
    EXPECT_TRUE(lines.IsWorldCurrent());
    // The points are separate segments and not one running line, which is why their number must be
    // even.
    EXPECT_FALSE(lines.IsContiguous());
    EXPECT_EQ(0, lines.GetVertices()->GetQuantity() % 2);
    EXPECT_GT(lines.GetVertices()->GetQuantity(), 0);

    view.mShowStatic = true;
    view.mShowSleeping = true;
    view.Rebuild();
    // The colours follow the order in which the bodies were added. A single red shows that the
    // second rebuild did not add to the first.
    EXPECT_EQ((std::vector<std::string>{"red", "lime", "blue"}), Colours(view));
}

TEST(PhysicsDebugViewP2, ContactsAreDrawnOnceAndTheWorldsListsEmptied)
{
    Scene scene;
    PhysicsDebugViewP2 view(scene.parent.Get(), &scene.world);
    // Points and normals are parallel lists, so each point is appended with its normal at the same
    // index.
    scene.world.GetDebugContactPoints().Append(Vector3f(1, 2, 3));
    scene.world.GetDebugContactNormals().Append(Vector3f(0, 1, 0));
    scene.world.GetDebugContactPoints().Append(Vector3f(4, 5, 6));
    scene.world.GetDebugContactNormals().Append(Vector3f(1, 0, 0));
    view.Rebuild();
    ASSERT_EQ((std::vector<std::string>{"yellow", "yellow"}), Colours(view));
    // The line runs from the contact point to the point plus its normal: x goes from 4 to 4 + 1 =
    // 5.
    const Vector3f* second = view.GetGeometry()[1]->GetVertices()->GetData();
    EXPECT_EQ(4.0f, second[0].x);
    EXPECT_EQ(5.0f, second[1].x);
    EXPECT_EQ(0, scene.world.GetDebugContactPoints().GetQuantity());
    EXPECT_EQ(0, scene.world.GetDebugContactNormals().GetQuantity());
    // No step has run in between, so the emptied lists leave nothing to draw and the old lines
    // must be gone.
    view.Rebuild();
    EXPECT_TRUE(Colours(view).empty());
}

TEST(PhysicsDebugViewP2, AWorldWithoutTerrainDrawsNoLeaf)
{
    Scene scene;
    PhysicsDebugViewP2 view(scene.parent.Get(), &scene.world);
    view.Rebuild();
    // Nothing was added to the world, so a missing terrain has to be passed over without any line.
    EXPECT_EQ(0, view.GetGeometry().GetQuantity());
}

// The terrain leaf under the focus point: one red loop per triangle raised
// by 0.01, the lime square one unit over the leaf plane, and its normal.
TEST(PhysicsDebugViewP2, TheLeafUnderTheFocusShowsItsTrianglesSquareAndNormal)
{
    Scene scene;
    HeightMapPolySoupP2 terrain;
    Ro3Test::BuildFlatTerrain(terrain, 2.0f, 20.0f);
    scene.world.AddTerrain(&terrain);
    PhysicsDebugViewP2 view(scene.parent.Get(), &scene.world);
    view.mFocusPoint = Vector3f(1, 2, 1);
    view.Rebuild();
    const std::vector<std::string> colours = Colours(view);
    // Also guards the subtraction below, which is unsigned and would wrap round with fewer than
    // two lines.
    ASSERT_GE(colours.size(), 3u);
    // The last two lines are the square and the normal, and all before them are triangles. With 4
    // lines the triangles are 0 and 1, the square 2 and the normal 3.
    const size_t triangles = colours.size() - 2;
    for (size_t i = 0; i < triangles; ++i) {
        EXPECT_EQ("red", colours[i]);
        const Polyline& loop = *view.GetGeometry()[static_cast<int32_t>(i)];
        EXPECT_TRUE(loop.IsClosed());
        // The ground height of 2 plus the lift of 0.01.
        EXPECT_FLOAT_EQ(2.01f, loop.GetVertices()->GetData()[0].y);
    }
    EXPECT_EQ("lime", colours[triangles]);
    EXPECT_FLOAT_EQ(3.0f, view.GetGeometry()[static_cast<int32_t>(triangles)]->GetVertices()->GetData()[0].y);
    const Vector3f* normal = view.GetGeometry()[static_cast<int32_t>(triangles + 1)]->GetVertices()->GetData();
    // The normal starts on the leaf plane at 2 and ends one unit higher, level with the square.
    EXPECT_FLOAT_EQ(2.0f, normal[0].y);
    EXPECT_FLOAT_EQ(3.0f, normal[1].y);
}

TEST(PhysicsDebugViewP2, ClearAndTheEndOfTheViewLeaveTheSceneAsItWas)
{
    Scene scene;
    scene.Add(Vector3f(0, 0, -5));
    {
        PhysicsDebugViewP2 view(scene.parent.Get(), &scene.world);
        ASSERT_EQ(1, scene.parent->GetQuantity());
        view.Rebuild();
        ASSERT_EQ(1, view.GetGeometry().GetQuantity());
        // Holds the root beyond the view's own use of it, so its children can be counted after
        // Clear.
        Ptr<Node> root(view.GetRoot());
        view.Clear();
        EXPECT_EQ(0, view.GetGeometry().GetQuantity());
        // Child slots may be empty, so the ones in use are counted instead of comparing
        // GetQuantity with 0.
        int32_t children = 0;
        for (int32_t i = 0; i < root->GetQuantity(); ++i)
            children += root->GetChild(i) != nullptr ? 1 : 0;
        EXPECT_EQ(0, children);
    }
    // The view was destroyed at the end of the inner block, and its root must have left the
    // parent.
    int32_t children = 0;
    for (int32_t i = 0; i < scene.parent->GetQuantity(); ++i)
        children += scene.parent->GetChild(i) != nullptr ? 1 : 0;
    EXPECT_EQ(0, children);
}

} // namespace PhysicsDebugViewP2TestLocal
