/*
 * Checks the fitting of boxes and spheres to point sets, the containment tests, the corners of a
 * box and the merging of two volumes. The fits take a count, the points and optional flags that
 * choose among them; a set without usable points gives a marker volume instead of an error. Box
 * axes come out sorted by growing extent and with no fixed sign, so the tests compare directions
 * up to sign. Exact comparisons are kept for inputs whose results have no rounding to speak of.
 */
#include "core/math/BoundingVolumeFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace BoundingVolumeFitTestLocal {

using namespace Ro3;

namespace {

// The three low bits of the index choose the side on x, y and z. Index 5, binary 101, gives plus
// x, minus y and plus z.
std::vector<Vector3f> BoxCorners(const Vector3f& center, const Vector3f& half)
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                             center.z + ((i & 4) ? half.z : -half.z));
    return corners;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Accepts the opposite direction too, since an axis and its negative describe the same box. Both
// vectors must have unit length, or the product says nothing about the angle.
void ExpectParallel(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(std::fabs(actual.Dot(expected)), 1.0f, tolerance);
}

// The marker for an empty set is a box at the origin with the coordinate axes and extents of -1,
// which no real box has. It is set and not computed, so exact comparison is right.
bool IsEmptyMarkerBox(const OrientedBox& box)
{
    return box.center == Vector3f::ZERO && box.axis[0] == Vector3f::UNIT_X && box.axis[1] == Vector3f::UNIT_Y &&
           box.axis[2] == Vector3f::UNIT_Z && box.extent[0] == -1.0f && box.extent[1] == -1.0f &&
           box.extent[2] == -1.0f;
}

} // namespace

TEST(BoundingVolumeFit, OrientedBoxOfAxisAlignedBoxCorners)
{
    // Centre and half sizes are equal, so the corners run from the origin to (2, 4, 6). The three
    // different sizes keep the order of the axes unambiguous.
    const std::vector<Vector3f> corners = BoxCorners(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    const OrientedBox box = FitOrientedBox(8, corners.data(), nullptr);
    ExpectNear(box.center, Vector3f(1, 2, 3), 1e-5f);
    // Smallest extent first, because the eigenvalues are sorted increasing.
    EXPECT_NEAR(box.extent[0], 1.0f, 1e-5f);
    EXPECT_NEAR(box.extent[1], 2.0f, 1e-5f);
    EXPECT_NEAR(box.extent[2], 3.0f, 1e-5f);
    ExpectParallel(box.axis[0], Vector3f::UNIT_X, 1e-6f);
    ExpectParallel(box.axis[1], Vector3f::UNIT_Y, 1e-6f);
    ExpectParallel(box.axis[2], Vector3f::UNIT_Z, 1e-6f);
    // The axes form a rotation.
    EXPECT_NEAR(box.axis[0].Cross(box.axis[1]).Dot(box.axis[2]), 1.0f, 1e-6f);

    // The Gaussian box has the variances as extents.
    const OrientedBox gaussian = FitGaussianBox(8, corners.data(), nullptr);
    // On y, for example, the eight corners lie 2 away from the mean, so the squares sum to 32, and
    // 32 / 8 gives 4. The oriented box has the distance 2 there instead.
    EXPECT_NEAR(gaussian.extent[0], 1.0f, 1e-5f);
    EXPECT_NEAR(gaussian.extent[1], 4.0f, 1e-5f);
    EXPECT_NEAR(gaussian.extent[2], 9.0f, 1e-5f);
}

TEST(BoundingVolumeFit, OrientedBoxOfRotatedPointsEnclosesThemTightly)
{
    // A 2 × 6 × 10 box turned about a tilted axis, with its centre as a ninth point
    // (which keeps the principal axes).
    Quaternionf q(std::cos(0.4f), 0.0f, 0.0f, 0.0f);
    Vector3f axis(1, 2, 2);
    // The vector has length 3 and must be brought to length 1 first, or the quaternion would not
    // describe a pure rotation.
    axis.Normalize();
    // A quaternion holds half the angle, so 0.4 here turns the box by 0.8 radians.
    q.x = axis.x * std::sin(0.4f);
    q.y = axis.y * std::sin(0.4f);
    q.z = axis.z * std::sin(0.4f);
    Matrix3f rotation;
    q.ToRotationMatrix(rotation);
    const Vector3f center(5, -3, 2);
    std::vector<Vector3f> points;
    // The corners are turned about the origin first and moved to the centre afterwards; the other
    // order would move the centre as well.
    for (const Vector3f& corner : BoxCorners(Vector3f::ZERO, Vector3f(1, 3, 5)))
        points.push_back(center + rotation.TimesVector(corner));
    points.push_back(center);

    const OrientedBox box = FitOrientedBox(static_cast<int32_t>(points.size()), points.data(), nullptr);
    for (const Vector3f& point : points) {
        // The distance from the centre along each axis must not exceed that axis's extent, with a
        // little room for rounding.
        const Vector3f offset = point - box.center;
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(offset.Dot(box.axis[i])), box.extent[i] + 1e-4f);
    }
    const float expected[3] = {1, 3, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.extent[i], expected[i], 1e-4f);
        // The columns of the matrix are the turned x, y and z axes. They match the fitted axes by
        // index because the half sizes 1, 3 and 5 already grow in that order.
        ExpectParallel(box.axis[i], rotation.GetColumn(i), 1e-5f);
    }
    ExpectNear(box.center, center, 1e-4f);
}

TEST(BoundingVolumeFit, FlagsSelectThePoints)
{
    const Vector3f points[4] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(100, 100, 100), Vector3f(0, 0, 0)};
    // Leaves out the far point (100, 100, 100). If it were counted, both the centre and the size
    // would be plainly wrong.
    const uint8_t flags[4] = {1, 1, 0, 1};
    const Sphere sphere = FitSphere(4, points, flags);
    EXPECT_EQ(sphere.center, Vector3f::ZERO);
    EXPECT_EQ(sphere.radius, 1.0f);
    const OrientedBox box = FitOrientedBox(4, points, flags);
    ExpectNear(box.center, Vector3f::ZERO, 1e-6f);
    // The selected points spread along x only, so x becomes the last axis, the one with the
    // largest extent.
    EXPECT_NEAR(box.extent[2], 1.0f, 1e-6f);
    ExpectParallel(box.axis[2], Vector3f::UNIT_X, 1e-6f);
}

TEST(BoundingVolumeFit, EmptyPointSetsGiveTheMarkers)
{
    const Vector3f points[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    const uint8_t noFlags[2] = {0, 0};
    struct Case {
        int32_t count;
        const Vector3f* points;
        const uint8_t* flags;
        float sphereRadius;
    };
    // Zero points without flags used to divide by the count and read a missing
    // point; every empty set gives the marker box. The sphere marks only a set
    // whose flags leave no point out (radius −1); no points at all give the
    // sphere of radius 0 at the origin.
    const Case cases[] = {{2, points, noFlags, -1.0f},
                          {0, points, nullptr, 0.0f},
                          {0, points, noFlags, 0.0f},
                          {0, nullptr, nullptr, 0.0f},
                          {-3, points, nullptr, 0.0f},
                          {2, nullptr, nullptr, 0.0f}};
    // A count of zero or below and a null point array are all treated as an empty set. The null
    // arrays come with a count of 2 as well, so the fits must check the pointer and not just the
    // count.
    for (const Case& c : cases) {
        EXPECT_TRUE(IsEmptyMarkerBox(FitGaussianBox(c.count, c.points, c.flags))) << c.count;
        EXPECT_TRUE(IsEmptyMarkerBox(FitOrientedBox(c.count, c.points, c.flags))) << c.count;
        const Sphere sphere = FitSphere(c.count, c.points, c.flags);
        EXPECT_EQ(sphere.radius, c.sphereRadius) << c.count;
        EXPECT_EQ(sphere.center, Vector3f::ZERO) << c.count;
    }
}

TEST(BoundingVolumeFit, GaussianBoxVarianceDividesByTheWholeCount)
{
    // The mean is over the flagged points, but the covariance sums are divided
    // by the count of all points, flagged or not.
    const Vector3f points[6] = {Vector3f(-1, 0, 0),    Vector3f(1, 0, 0), Vector3f(100, 100, 100),
                                Vector3f(-50, 7, 3),   Vector3f(0, 0, 0), Vector3f(9, 9, 9)};
    const uint8_t firstTwo[6] = {1, 1, 0, 0, 0, 0};
    const uint8_t firstTwoOfThree[3] = {1, 1, 0};
    // The added fifth point is the origin, which is also the mean. It adds nothing to the sum of
    // squares, so the variance stays 2 / 6.
    const uint8_t firstTwoAndOrigin[6] = {1, 1, 0, 0, 1, 0};
    struct Case {
        const char* name;
        int32_t count;
        const uint8_t* flags;
        float variance; // along x, the largest
    };
    // The chosen points at x = -1 and x = 1 give a sum of squares of 2 in each case. Divided by
    // counts of 2, 3 and 6 that is 1, 2 / 3 and 1 / 3.
    const Case cases[] = {
        {"two points, no flags", 2, nullptr, 1.0f},
        {"two of three flagged", 3, firstTwoOfThree, 2.0f / 3.0f},
        {"two of six flagged", 6, firstTwo, 2.0f / 6.0f},
        {"three of six flagged", 6, firstTwoAndOrigin, 2.0f / 6.0f},
    };
    for (const Case& c : cases) {
        const OrientedBox box = FitGaussianBox(c.count, points, c.flags);
        // The centre stays at the origin although the points left out lie far away, so they do not
        // enter the mean.
        ExpectNear(box.center, Vector3f::ZERO, 1e-6f);
        EXPECT_NEAR(box.extent[0], 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(box.extent[1], 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(box.extent[2], c.variance, 1e-6f) << c.name;
        ExpectParallel(box.axis[2], Vector3f::UNIT_X, 1e-6f);
    }
}

TEST(BoundingVolumeFit, SphereOfPointsReachesTheFarthest)
{
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(2, 2, 0)};
    const Sphere sphere = FitSphere(4, points, nullptr);
    // The centre is the mean of the points, and the radius is the distance to the farthest one.
    // Here each point lies at a distance of the square root of 2.
    EXPECT_EQ(sphere.center, Vector3f(1, 1, 0));
    EXPECT_EQ(sphere.radius, std::sqrt(2.0f));
    for (const Vector3f& point : points)
        EXPECT_TRUE(SphereContainsPoint(point, sphere));
    // Starts at the second point with a count of 1; a single point is its own centre and gives
    // radius 0, not an empty marker.
    const Sphere single = FitSphere(1, points + 1, nullptr);
    EXPECT_EQ(single.center, Vector3f(2, 0, 0));
    EXPECT_EQ(single.radius, 0.0f);
}

TEST(BoundingVolumeFit, ContainmentIncludesTheSurface)
{
    // The axes are not set, so the cases rely on a new box having the coordinate axes. With that
    // it spans -1 to 3 on x, 0 to 2 on y and 0.5 to 1.5 on z.
    OrientedBox box;
    box.center = Vector3f(1, 1, 1);
    box.extent[0] = 2;
    box.extent[1] = 1;
    box.extent[2] = 0.5f;
    struct Case {
        Vector3f point;
        bool inside;
    };
    // The second case takes the next float above 3, the smallest step that must already count as
    // outside.
    const Case boxCases[] = {
        {Vector3f(3, 1, 1), true},                         // on a face
        {Vector3f(std::nextafter(3.0f, 4.0f), 1, 1), false}, // just beyond
        {Vector3f(-1, 0, 0.5f), true},                     // on an edge
        {Vector3f(1, 1, 1.6f), false},
        {Vector3f(1, 1, 1), true},
    };
    for (const Case& c : boxCases)
        EXPECT_EQ(OrientedBox::ContainsPoint(c.point, box), c.inside) << c.point.x << " " << c.point.z;

    const Sphere sphere(Vector3f(0, 0, 0), 2.0f);
    // The point (1, 1, 1) is about 1.73 from the centre and inside; with 1.2 on each axis the
    // distance is about 2.08 and outside.
    const Case sphereCases[] = {
        {Vector3f(2, 0, 0), true},
        {Vector3f(0, std::nextafter(2.0f, 3.0f), 0), false},
        {Vector3f(1, 1, 1), true},
        {Vector3f(1.2f, 1.2f, 1.2f), false},
    };
    for (const Case& c : sphereCases)
        EXPECT_EQ(SphereContainsPoint(c.point, sphere), c.inside) << c.point.x;
}

TEST(BoundingVolumeFit, ComputeVerticesGivesTheEightCorners)
{
    OrientedBox box;
    box.center = Vector3f(1, 2, 3);
    // The first two axes are a quarter turn about z, so extent 1 applies along y and extent 2
    // along x. That is why the expected half sizes are (2, 1, 3).
    box.axis[0] = Vector3f(0, 1, 0);
    box.axis[1] = Vector3f(-1, 0, 0);
    box.axis[2] = Vector3f(0, 0, 1);
    box.extent[0] = 1;
    box.extent[1] = 2;
    box.extent[2] = 3;
    Vector3f vertices[8];
    OrientedBox::ComputeVertices(box, vertices);
    std::vector<Vector3f> expected = BoxCorners(Vector3f(1, 2, 3), Vector3f(2, 1, 3));
    for (const Vector3f& corner : expected) {
        // Each corner must occur exactly once. This rules out missing and repeated corners without
        // fixing the order in which they are written.
        int found = 0;
        for (const Vector3f& vertex : vertices)
            found += vertex == corner ? 1 : 0;
        EXPECT_EQ(found, 1) << corner.x << " " << corner.y << " " << corner.z;
    }
}

TEST(BoundingVolumeFit, MergeSpheres)
{
    struct Case {
        Sphere a, b, expected;
    };
    // For separate spheres the result just spans both. Radius 1 at x = 0 and at x = 4 reaches from
    // -1 to 5, so the centre is 2 and the radius 3. In the next case the span on y is -1 to 9,
    // giving centre 4 and radius 5.
    const Case cases[] = {
        // One contains the other: that one, unchanged.
        {Sphere(Vector3f(0, 0, 0), 5), Sphere(Vector3f(1, 0, 0), 1), Sphere(Vector3f(0, 0, 0), 5)},
        {Sphere(Vector3f(1, 0, 0), 1), Sphere(Vector3f(0, 0, 0), 5), Sphere(Vector3f(0, 0, 0), 5)},
        {Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(4, 0, 0), 1), Sphere(Vector3f(2, 0, 0), 3)},
        {Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(0, 6, 0), 3), Sphere(Vector3f(0, 4, 0), 5)},
        // Equal spheres: the second.
        {Sphere(Vector3f(1, 1, 1), 2), Sphere(Vector3f(1, 1, 1), 2), Sphere(Vector3f(1, 1, 1), 2)},
    };
    for (const Case& c : cases) {
        const Sphere merged = MergeSpheres(c.a, c.b);
        EXPECT_EQ(merged.center, c.expected.center);
        EXPECT_EQ(merged.radius, c.expected.radius);
    }
}

TEST(BoundingVolumeFit, MergedBoxContainsBothBoxes)
{
    OrientedBox box0;
    box0.center = Vector3f(0, 0, 0);
    box0.extent[0] = 1;
    box0.extent[1] = 2;
    box0.extent[2] = 0.5f;
    OrientedBox box1;
    box1.center = Vector3f(4, 1, 0);
    // Turns the second box by half a radian about z, while the first keeps the axes of a new box.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    box1.axis[0] = Vector3f(c, s, 0);
    box1.axis[1] = Vector3f(-s, c, 0);
    box1.axis[2] = Vector3f(0, 0, 1);
    box1.extent[0] = 1;
    box1.extent[1] = 1;
    box1.extent[2] = 1;

    const OrientedBox merged = MergeOrientedBoxes(box0, box1);
    // The axes are a rotation halfway between the two: a quarter radian about z.
    ExpectParallel(merged.axis[0], Vector3f(std::cos(0.25f), std::sin(0.25f), 0), 1e-6f);
    ExpectParallel(merged.axis[2], Vector3f::UNIT_Z, 1e-6f);
    EXPECT_NEAR(merged.axis[0].Cross(merged.axis[1]).Dot(merged.axis[2]), 1.0f, 1e-6f);
    Vector3f corners[8];
    // Containing the eight corners is enough: both boxes are convex, so the rest of each box lies
    // inside the merged one too.
    for (const OrientedBox* box : {&box0, &box1}) {
        OrientedBox::ComputeVertices(*box, corners);
        for (const Vector3f& corner : corners) {
            const Vector3f offset = corner - merged.center;
            for (int i = 0; i < 3; ++i)
                EXPECT_LE(std::fabs(offset.Dot(merged.axis[i])), merged.extent[i] + 1e-5f);
        }
    }
    // Tight along z: both boxes reach from −1 to 1 there.
    EXPECT_NEAR(merged.extent[2], 1.0f, 1e-6f);

    // Merging a box with itself gives the same box.
    const OrientedBox same = MergeOrientedBoxes(box1, box1);
    // Compared with a tolerance because the centre and extents are worked out again, even when
    // both inputs are equal.
    ExpectNear(same.center, box1.center, 1e-5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(same.extent[i], box1.extent[i], 1e-5f);
        ExpectParallel(same.axis[i], box1.axis[i], 1e-6f);
    }
}

} // namespace BoundingVolumeFitTestLocal
