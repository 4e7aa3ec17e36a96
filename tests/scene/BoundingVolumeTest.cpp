/*
 * Exercises sphere and box bounding volumes by building small cases whose results can be worked
 * out by hand. The tests go from single operations (merging, plane sides, fitting to points,
 * transforming) to mixed ones, where a sphere and a box are copied, grown or tested against each
 * other. Scene nodes are then updated so that children of one kind are merged into a parent bound
 * of the other. The last test shoots rays and sends both volumes through a save and a load,
 * comparing the copies with what was stored. The volumes are held by Ptr.
 */
#include "scene/BoundingVolume.h"

#include "core/objects/Stream.h"
#include "scene/BoxBV.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "scene/SphereBV.h"
#include "scene/Transform.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace BoundingVolumeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Leaves the axes as the OrientedBox constructor sets them. The tests count on these being the
// world axes: extents 1, 2, 3 then reach along x, y and z.
OrientedBox MakeBox(const Vector3f& center, float e0, float e1, float e2)
{
    OrientedBox box;
    box.center = center;
    box.extent[0] = e0;
    box.extent[1] = e1;
    box.extent[2] = e2;
    return box;
}

} // namespace

// A radius of zero is a real point here, not an empty volume to be replaced. The point at x = 0
// and the ball ending at x = 11 span 11 units, hence radius 5.5 and centre 5.5.
TEST(BoundingVolume, SphereMergeKeepsAZeroRadiusPoint)
{
    Ptr<SphereBV> point(new SphereBV(Vector3f(0, 0, 0), 0.0f));
    Ptr<SphereBV> ball(new SphereBV(Vector3f(10, 0, 0), 1.0f));
    point->GrowToContain(*ball);
    EXPECT_FLOAT_EQ(point->GetRadius(), 5.5f);
    EXPECT_EQ(point->GetCenter(), Vector3f(5.5f, 0, 0));

    // One inside the other: the larger one.
    Ptr<SphereBV> big(new SphereBV(Vector3f(0, 0, 0), 10.0f));
    Ptr<SphereBV> small(new SphereBV(Vector3f(1, 0, 0), 1.0f));
    // The centres are 1 apart and the radii differ by 9, so the big sphere already holds the small
    // one. The spanning formula would give (1 + 1 + 10) / 2 = 6, too small, which is why
    // containment needs its own case.
    small->GrowToContain(*big);
    EXPECT_EQ(small->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(small->GetRadius(), 10.0f);
}

TEST(BoundingVolume, WhichSideEdges)
{
    // The plane is z = 2 and the signed distance is z - 2. A volume is on a side when that
    // distance reaches its radius, or for a box its extents projected on the normal. At distance 0
    // with size 0 both sides match, and the kinds settle the tie differently: a sphere answers -1,
    // a flat box 1. Swapping the order of the two comparisons in either class would break these
    // rows.
    const Plane3f plane(Vector3f(0, 0, 1), 2.0f);
    struct Case {
        const char* name;
        Ptr<BoundingVolume> volume;
        int32_t side;
    };
    const Case cases[] = {
        {"point sphere on the plane is outside", new SphereBV(Vector3f(5, 5, 2), 0.0f), -1},
        {"sphere touching from inside", new SphereBV(Vector3f(0, 0, 3), 1.0f), 1},
        {"sphere touching from outside", new SphereBV(Vector3f(0, 0, 1), 1.0f), -1},
        {"sphere across", new SphereBV(Vector3f(0, 0, 2.5f), 1.0f), 0},
        {"flat box on the plane is inside", new BoxBV(MakeBox(Vector3f(0, 0, 2), 3, 3, 0)), 1},
        {"box across", new BoxBV(MakeBox(Vector3f(0, 0, 2), 1, 1, 1)), 0},
        {"box below", new BoxBV(MakeBox(Vector3f(0, 0, -1), 1, 1, 1)), -1},
        {"box touching from below", new BoxBV(MakeBox(Vector3f(0, 0, 1), 1, 1, 1)), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.volume->WhichSide(plane), c.side) << c.name;
}

// Setting and getting the radius are not inverse for a box. The setter writes 2 into each half
// extent, while the getter returns the half diagonal, sqrt(4 + 4 + 4), about 3.46.
TEST(BoundingVolume, BoxRadiusIsTheExtentLength)
{
    Ptr<BoxBV> box(new BoxBV());
    box->SetRadius(2.0f);
    for (float extent : box->GetBox().extent)
        EXPECT_EQ(extent, 2.0f);
    EXPECT_FLOAT_EQ(box->GetRadius(), std::sqrt(12.0f));
    EXPECT_EQ(box->GetBVType(), BoundingVolume::BV_BOX);
}

TEST(BoundingVolume, SphereFitSkipsArraysWithoutUsablePoints)
{
    Ptr<SphereBV> sphere(new SphereBV(Vector3f(1, 2, 3), 4.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Ptr<Vector3fArray> poisoned(new Vector3fArray(2, new Vector3f[2]{Vector3f(nan, 0, 0), Vector3f(1, 1, 1)}));
    Ptr<Vector3fArray> empty(new Vector3fArray());
    // The sphere is not reset between the rounds, so its first centre and radius must survive all
    // three. One NaN coordinate rules out the whole array, even though its second point is usable.
    for (const Vector3fArray* points : {poisoned.Get(), empty.Get(), static_cast<Vector3fArray*>(nullptr)}) {
        sphere->ComputeFromData(points);
        EXPECT_EQ(sphere->GetCenter(), Vector3f(1, 2, 3));
        EXPECT_EQ(sphere->GetRadius(), 4.0f);
    }
    // The cast selects the overload taking a raw pointer and a count. A count of 3 with a null
    // pointer must leave the sphere as it was.
    sphere->ComputeFromData(static_cast<const Vector3f*>(nullptr), 3);
    EXPECT_EQ(sphere->GetRadius(), 4.0f);

    // The points at x = -1 and x = 3 give centre 1 and radius 2. The probes below are 1.5 and 2.5
    // away from that centre, one on each side of the surface.
    Ptr<Vector3fArray> good(new Vector3fArray(2, new Vector3f[2]{Vector3f(-1, 0, 0), Vector3f(3, 0, 0)}));
    sphere->ComputeFromData(good);
    EXPECT_EQ(sphere->GetCenter(), Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 2.0f);
    EXPECT_TRUE(sphere->Contains(Vector3f(2.5f, 0, 0)));
    EXPECT_FALSE(sphere->Contains(Vector3f(3.5f, 0, 0)));
}

// The norm of the scale (1, 2, 3) is its largest component, 3, so radius 2 becomes 6. The centre
// is scaled per axis and then moved: (1, 1, 1) becomes (1, 2, 3) and then (1, 12, 3).
TEST(BoundingVolume, TransformScalesByTheNorm)
{
    Transform transform;
    transform.SetScale(Vector3f(1, 2, 3));
    transform.SetTranslate(Vector3f(0, 10, 0));
    Ptr<SphereBV> sphere(new SphereBV(Vector3f(1, 1, 1), 2.0f));
    Ptr<SphereBV> mapped(new SphereBV());
    sphere->TransformBy(transform, *mapped);
    EXPECT_FLOAT_EQ(mapped->GetRadius(), 6.0f);
    EXPECT_EQ(mapped->GetCenter(), Vector3f(1, 12, 3));

    Ptr<BoxBV> box(new BoxBV(MakeBox(Vector3f(1, 1, 1), 1, 2, 3)));
    Ptr<BoxBV> mappedBox(new BoxBV());
    box->TransformBy(transform, *mappedBox);
    EXPECT_EQ(mappedBox->GetCenter(), Vector3f(1, 12, 3));
    // Box extents grow by the norm as well, not by the scale of their own axis: 1 becomes 3, where
    // the x scale alone would leave it at 1.
    EXPECT_EQ(mappedBox->GetBox().extent[0], 3.0f);
    EXPECT_EQ(mappedBox->GetBox().extent[2], 9.0f);
    // The axes are mapped by the matrix alone.
    EXPECT_EQ(mappedBox->GetBox().axis[1], Vector3f(0, 1, 0));
}

TEST(BoundingVolume, SpheresAndBoxesJoinByKind)
{
    // A box joins a sphere as its bounding sphere.
    Ptr<BoxBV> box(new BoxBV(MakeBox(Vector3f(10, 0, 0), 1, 2, 2)));
    Ptr<SphereBV> sphere(new SphereBV(Vector3f(0, 0, 0), 0.0f));
    sphere->CopyFrom(*box);
    EXPECT_EQ(sphere->GetCenter(), Vector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 3.0f);
    Ptr<SphereBV> grown(new SphereBV(Vector3f(0, 0, 0), 1.0f));
    // The box counts as a sphere of radius sqrt(1 + 4 + 4) = 3 around x = 10. Together with the
    // unit sphere it covers -1 to 13, so the radius is 7.
    grown->GrowToContain(*box);
    EXPECT_FLOAT_EQ(grown->GetRadius(), (10.0f + 1.0f + 3.0f) * 0.5f);
    EXPECT_TRUE(grown->TestIntersection(*box));

    // A sphere joins a box as a cube of its radius on the box's axes.
    OrientedBox turned = MakeBox(Vector3f(0, 0, 0), 1, 1, 1);
    // A quarter turn about z makes the target's axes differ from the defaults, so the check after
    // the copy can tell kept axes from reset ones.
    turned.axis[0] = Vector3f(0, 1, 0);
    turned.axis[1] = Vector3f(-1, 0, 0);
    Ptr<BoxBV> target(new BoxBV(turned));
    Ptr<SphereBV> ball(new SphereBV(Vector3f(4, 0, 0), 2.0f));
    target->CopyFrom(*ball);
    EXPECT_EQ(target->GetCenter(), Vector3f(4, 0, 0));
    EXPECT_EQ(target->GetBox().axis[0], Vector3f(0, 1, 0));
    for (float extent : target->GetBox().extent)
        EXPECT_EQ(extent, 2.0f);
    // The point is 1.9 from the centre along each axis, inside the cube but about 3.3 away in a
    // straight line. It would fail if the box still behaved like the sphere of radius 2.
    EXPECT_TRUE(target->Contains(Vector3f(5.9f, 1.9f, -1.9f)));

    Ptr<BoxBV> holder(new BoxBV(MakeBox(Vector3f(0, 0, 0), 1, 1, 1)));
    holder->GrowToContain(*ball);
    EXPECT_TRUE(holder->Contains(Vector3f(0, 0, 0)));
    EXPECT_TRUE(holder->Contains(Vector3f(5.9f, 0, 0)));
    EXPECT_FALSE(holder->TestIntersection(*Ptr<SphereBV>(new SphereBV(Vector3f(50, 0, 0), 1.0f))));

    // A sphere transformed into a box, and a box into a sphere.
    Ptr<BoxBV> boxResult(new BoxBV());
    ball->TransformBy(Transform(), *boxResult);
    EXPECT_EQ(boxResult->GetBox().extent[1], 2.0f);
    Ptr<SphereBV> sphereResult(new SphereBV());
    box->TransformBy(Transform(), *sphereResult);
    EXPECT_FLOAT_EQ(sphereResult->GetRadius(), 3.0f);
}

TEST(BoundingVolume, NodesMergeChildrenOfEitherKind)
{
    // Files hold boxes under sphere-bounded nodes, and the other way round.
    Ptr<Node> node(new Node());
    Ptr<TestLeaf> boxed(new TestLeaf("boxed"));
    boxed->SetWorldBound(new BoxBV(MakeBox(Vector3f(10, 0, 0), 1, 2, 2)));
    // Marks the hand-set box as up to date, so that the update uses it for the merge rather than a
    // bound derived from the leaf's model bound.
    boxed->SetWorldBoundIsCurrent(true);
    Ptr<TestLeaf> ball(new TestLeaf("ball"));
    ball->modelBound->SetRadius(1.0f);
    node->AttachChild(ball);
    node->AttachChild(boxed);
    node->UpdateGS(0.0);
    EXPECT_EQ(node->GetWorldBound()->GetKind(), BoundingVolume::BV_SPHERE);
    // Radius 1 at the origin and the box's bounding sphere of radius 3 at x = 10 give (10 + 1 + 3)
    // / 2 = 7.
    EXPECT_FLOAT_EQ(node->GetWorldBound()->GetRadius(), 7.0f);

    Ptr<Node> boxNode(new Node());
    // The kind of the existing bound decides the kind of the merge, so the box has to be in place
    // before the update.
    boxNode->SetWorldBound(new BoxBV());
    boxNode->AttachChild(new TestLeaf("origin"));
    Ptr<TestLeaf> far(new TestLeaf("far"));
    far->GetLocal().SetTranslate(Vector3f(0, 20, 0));
    far->modelBound->SetRadius(3.0f);
    boxNode->AttachChild(far);
    boxNode->UpdateGS(0.0);
    EXPECT_TRUE(boxNode->GetWorldBound()->Contains(Vector3f(0, 0, 0)));
    // Inside the cube that stands for the far leaf (half size 3 around y = 20), yet about 4.1 from
    // its centre and so outside the leaf's own sphere.
    EXPECT_TRUE(boxNode->GetWorldBound()->Contains(Vector3f(2.9f, 22.9f, 0)));
}

TEST(BoundingVolume, RaysAndRecords)
{
    Ray3f ray{Vector3f(-10, 0, 0), Vector3f(1, 0, 0)};
    Ray3f miss{Vector3f(-10, 5, 0), Vector3f(1, 0, 0)};
    Ptr<SphereBV> sphere(new SphereBV(Vector3f(0, 0, 0), 1.0f));
    Ptr<BoxBV> box(new BoxBV(MakeBox(Vector3f(0, 0, 0), 1, 1, 1)));
    EXPECT_TRUE(sphere->TestIntersection(ray));
    EXPECT_FALSE(sphere->TestIntersection(miss));
    EXPECT_TRUE(box->TestIntersection(ray));
    EXPECT_FALSE(box->TestIntersection(miss));

    Stream sizing;
    // Subtracting the base class share leaves what the volume itself adds: four floats for a
    // sphere, and fifteen for a box with its centre, three axes and three extents.
    EXPECT_EQ(sphere->GetDiskUsed(sizing) - sphere->SceneObject::GetDiskUsed(sizing), 16);
    EXPECT_EQ(box->GetDiskUsed(sizing) - box->SceneObject::GetDiskUsed(sizing), 60);
    sphere->SetCenter(Vector3f(1, 2, 3));
    sphere->SetRadius(4.5f);
    Ptr<Object> loadedSphere = LoadOne(SaveOne(sphere));
    SphereBV* sphereCopy = As<SphereBV>(loadedSphere);
    ASSERT_NE(sphereCopy, nullptr);
    EXPECT_EQ(sphereCopy->GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(sphereCopy->GetRadius(), 4.5f);

    // Three different extents and turned axes make a swapped or dropped field visible after the
    // load.
    OrientedBox turned = MakeBox(Vector3f(1, 2, 3), 4, 5, 6);
    turned.axis[0] = Vector3f(0, 0, 1);
    turned.axis[2] = Vector3f(-1, 0, 0);
    box->SetBox(turned);
    Ptr<Object> loaded = LoadOne(SaveOne(box));
    BoxBV* boxCopy = As<BoxBV>(loaded);
    ASSERT_NE(boxCopy, nullptr);
    EXPECT_EQ(boxCopy->GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(boxCopy->GetBox().axis[0], Vector3f(0, 0, 1));
    EXPECT_EQ(boxCopy->GetBox().axis[2], Vector3f(-1, 0, 0));
    EXPECT_EQ(boxCopy->GetBox().extent[2], 6.0f);

    Vector3f corners[8];
    boxCopy->GetCorners(corners);
    // Corner 1: C + e0·A0 − e1·A1 − e2·A2.
    EXPECT_EQ(corners[1], Vector3f(1, 2, 3) + Vector3f(0, 0, 4) - Vector3f(0, 5, 0) - Vector3f(-6, 0, 0));
    // The corner index is not a bit mask of signs: corner 6 takes plus on all three axes, which
    // gives (-5, 7, 7).
    EXPECT_EQ(corners[6], Vector3f(1, 2, 3) + Vector3f(0, 0, 4) + Vector3f(0, 5, 0) + Vector3f(-6, 0, 0));
}

} // namespace BoundingVolumeTestLocal
