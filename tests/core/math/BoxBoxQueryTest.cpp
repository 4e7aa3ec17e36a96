/*
 * Checks box-against-box overlap, standing and moving, against hand-worked cases and a slower
 * reference. The random boxes come from the shared SimpleRandom sequence, so the seed has to be
 * set before the first one is drawn. The reference projects corners and yields signed gaps; a
 * query must report overlap when the largest gap is negative, unless that gap is too near zero to
 * judge. SeparatedOnAxis is checked on its own, with the first and last contact times passed in
 * and narrowed.
 */
#include "core/math/BoxBoxQuery.h"

#include "core/math/MathHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace BoxBoxQueryTestLocal {

using namespace Ro3;

namespace {

// Leaves the axes as OrientedBox sets them up; the cases below count on these being the coordinate
// axes. Extents are half sizes: extent 1 at center 0 spans -1 to 1.
OrientedBox Box(const Vector3f& center, float e0, float e1, float e2)
{
    OrientedBox box;
    box.center = center;
    box.extent[0] = e0;
    box.extent[1] = e1;
    box.extent[2] = e2;
    return box;
}

// SimpleRandom yields 0 to 32766, so both ends can come out: between -1 and 1, a draw of 0 gives
// -1, 16383 gives 0 and 32766 gives 1.
float Uniform(float low, float high)
{
    return low + (high - low) * static_cast<float>(SimpleRandom()) / 32766.0f;
}

OrientedBox RandomBox()
{
    Quaternionf q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    // Without unit length the matrix would not be a pure rotation, and its columns could not serve
    // as box axes.
    q = q * (1.0f / q.Length());
    Matrix3f rotation;
    q.ToRotationMatrix(rotation);
    OrientedBox box = Box(Vector3f(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)), Uniform(0.1f, 2),
                          Uniform(0.1f, 2), Uniform(0.1f, 2));
    for (int i = 0; i < 3; ++i)
        box.axis[i] = rotation.GetColumn(i);
    return box;
}

// Independent reference: project all sixteen corners on each candidate axis and
// keep the largest gap between the two intervals (positive = separated), for the
// face axes and for the cross-product axes.
void ReferenceGaps(const OrientedBox& box0, const OrientedBox& box1, double& faceGap, double& crossGap)
{
    Vector3f corners0[8], corners1[8];
    OrientedBox::ComputeVertices(box0, corners0);
    OrientedBox::ComputeVertices(box1, corners1);
    // The axis is taken by value because Normalize changes it. Unit length makes the gap a true
    // distance, so one threshold fits the face axes and the shorter cross products alike. The
    // cross product of parallel axes is zeroed by Normalize; both intervals then shrink to 0 and
    // the gap is 0.
    auto gapOn = [&](Vector3f axis) {
        axis.Normalize();
        double min0 = 1e30, max0 = -1e30, min1 = 1e30, max1 = -1e30;
        for (int i = 0; i < 8; ++i) {
            const double p0 = double(corners0[i].x) * axis.x + double(corners0[i].y) * axis.y + double(corners0[i].z) * axis.z;
            const double p1 = double(corners1[i].x) * axis.x + double(corners1[i].y) * axis.y + double(corners1[i].z) * axis.z;
            min0 = std::min(min0, p0);
            max0 = std::max(max0, p0);
            min1 = std::min(min1, p1);
            max1 = std::max(max1, p1);
        }
        // One difference per side, and the larger one counts. Intervals 0..1 and 3..4 give max(2,
        // -4) = 2, apart; 0..2 and 1..3 give max(-1, -3) = -1, overlapping by 1.
        return std::max(min1 - max0, min0 - max1);
    };
    faceGap = -1e30;
    crossGap = -1e30;
    for (int i = 0; i < 3; ++i) {
        // Two boxes are disjoint exactly when one of these fifteen axes shows a gap, so the
        // largest gap decides.
        faceGap = std::max(faceGap, gapOn(box0.axis[i]));
        faceGap = std::max(faceGap, gapOn(box1.axis[i]));
        for (int j = 0; j < 3; ++j)
            crossGap = std::max(crossGap, gapOn(box0.axis[i].Cross(box1.axis[j])));
    }
}

} // namespace

TEST(BoxBoxQuery, StaticCases)
{
    struct Case {
        const char* name;
        OrientedBox box1;
        bool intersect;
    };
    const OrientedBox box0 = Box(Vector3f(0, 0, 0), 1, 1, 1);
    // Touching counts as overlap: half sizes 1 and 1 reach a center distance of 2, while 2.001
    // leaves a gap of 0.001. On z, box 1 ends at -3 + 1.5 = -1.5, half a unit below box 0.
    const Case cases[] = {
        {"touching face to face", Box(Vector3f(2, 0, 0), 1, 1, 1), true},
        {"touching edge to edge", Box(Vector3f(2, 2, 0), 1, 1, 1), true},
        {"apart on x", Box(Vector3f(2.001f, 0, 0), 1, 1, 1), false},
        {"apart on z", Box(Vector3f(0, 0, -3), 1, 1, 1.5f), false},
        {"inside", Box(Vector3f(0.1f, 0.2f, 0.3f), 0.1f, 0.1f, 0.1f), true},
        {"around", Box(Vector3f(0, 0, 0), 5, 5, 5), true},
    };
    for (const Case& c : cases) {
        BoxBoxQuery query(box0, c.box1);
        EXPECT_EQ(query.Test(), c.intersect) << c.name;
        // The answer must not depend on which box comes first.
        BoxBoxQuery swapped(c.box1, box0);
        EXPECT_EQ(swapped.Test(), c.intersect) << c.name;
    }
}

TEST(BoxBoxQuery, MatchesAProjectionReferenceOnRandomBoxes)
{
    // With the seed fixed, the n printed on a mismatch leads back to the same pair of boxes.
    SimpleRandomSeed(12345);
    int separatedOnlyByCrossAxis = 0;
    int compared = 0;
    for (int n = 0; n < 4000; ++n) {
        const OrientedBox box0 = RandomBox();
        const OrientedBox box1 = RandomBox();
        double faceGap, crossGap;
        ReferenceGaps(box0, box1, faceGap, crossGap);
        const double gap = std::max(faceGap, crossGap);
        if (std::fabs(gap) < 1e-3)
            continue; // too close to call in float
        ++compared;
        BoxBoxQuery query(box0, box1);
        ASSERT_EQ(query.Test(), gap < 0) << n;
        if (faceGap < 0 && crossGap > 0)
            ++separatedOnlyByCrossAxis;
    }
    // Fails if the skip above swallows so many pairs that little is left to compare.
    EXPECT_GT(compared, 3000);
    // The table must reach the edge-to-edge cases that only the nine cross
    // products decide.
    EXPECT_GT(separatedOnlyByCrossAxis, 20);
}

TEST(BoxBoxQuery, ParallelAxesSkipTheCrossProducts)
{
    // Same orientation, tilted: every c_ij is 0 or ±1, the face axes decide.
    OrientedBox box0 = Box(Vector3f(0, 0, 0), 1, 1, 1);
    // Both cos 45° and sin 45°, so the first two axes are turned 45° about z and stay
    // perpendicular.
    const float h = std::sqrt(0.5f);
    box0.axis[0] = Vector3f(h, h, 0);
    box0.axis[1] = Vector3f(-h, h, 0);
    OrientedBox box1 = box0;
    // Half sizes 1 + 1 along the shared axis make 2 the touching distance; 2.01 further down
    // leaves a gap of 0.01.
    box1.center = box0.axis[0] * 2.0f;
    BoxBoxQuery touching(box0, box1);
    EXPECT_TRUE(touching.Test());
    box1.center = box0.axis[0] * 2.01f;
    BoxBoxQuery apart(box0, box1);
    EXPECT_FALSE(apart.Test());
}

TEST(BoxBoxQuery, MovingBoxesFirstContact)
{
    const OrientedBox box0 = Box(Vector3f(0, 0, 0), 1, 1, 1);
    struct Case {
        const char* name;
        OrientedBox box1;
        Vector3f velocity0;
        Vector3f velocity1;
        float tmax;
        bool meet;
        float contactTime;
    };
    // The gap on x is 5 - 1 - 1 = 3, so a closing speed of 1 meets at time 3. Only the relative
    // velocity counts: 0.5 against -0.5 gives the same result. Passing beside fails because y
    // keeps a gap of 3 - 2 = 1. Boxes that overlap at the start meet at 0 even while moving apart.
    const Case cases[] = {
        {"approaching", Box(Vector3f(5, 0, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 10, true, 3},
        {"both moving", Box(Vector3f(5, 0, 0), 1, 1, 1), Vector3f(0.5f, 0, 0), Vector3f(-0.5f, 0, 0), 10, true, 3},
        {"too late", Box(Vector3f(5, 0, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 2, false, 0},
        {"receding", Box(Vector3f(5, 0, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10, false, 0},
        {"standing apart", Box(Vector3f(5, 0, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10, false, 0},
        {"overlapping at start", Box(Vector3f(1, 0, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(3, 0, 0), 10, true,
         0},
        {"passing beside", Box(Vector3f(5, 3, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 10, false, 0},
        {"diagonal approach", Box(Vector3f(5, 5, 0), 1, 1, 1), Vector3f(0, 0, 0), Vector3f(-1, -1, 0), 10, true,
         3},
    };
    for (const Case& c : cases) {
        BoxBoxQuery query(box0, c.box1);
        EXPECT_EQ(query.TestMoving(c.tmax, c.velocity0, c.velocity1), c.meet) << c.name;
        // The 0 in the rows without a meeting is a filler and is not compared.
        if (c.meet) {
            EXPECT_FLOAT_EQ(query.GetContactTime(), c.contactTime) << c.name;
        }
    }
}

TEST(SeparatedOnAxis, IntervalsAndSpeeds)
{
    struct Case {
        float min0, max0, min1, max1, speed, tmax;
        bool separated;
        float first;
        float last;
    };
    const float big = 3.4028235e38f;
    // Speed is that of interval 1 relative to interval 0. In the first row the gap 3 - 1 = 2
    // closes at time 2 and the intervals part after 4 - 0 = 4. In the fourth, distances 3 and 5 at
    // speed 2 give 1.5 and 2.5.
    const Case cases[] = {
        {0, 1, 3, 4, -1, 10, false, 2, 4},   // interval 1 above, approaching
        {0, 1, 3, 4, 1, 10, true, 0, big},   // above, receding
        {0, 1, 3, 4, 0, 10, true, 0, big},   // above, standing
        {0, 1, -4, -3, 2, 10, false, 1.5f, 2.5f}, // below, approaching
        {0, 1, -4, -3, 2, 1, true, 1.5f, big},    // contact after tmax
        {0, 1, 0.5f, 2, 1, 10, false, 0, 0.5f},   // overlapping, moving up
        {0, 1, 0.5f, 2, -1, 10, false, 0, 2},     // overlapping, moving down
        {0, 1, 0.5f, 2, 0, 10, false, 0, big},    // overlapping, standing
    };
    for (const Case& c : cases) {
        // Both are carried in and out from axis to axis, so each row starts with the widest span.
        float first = 0.0f, last = big;
        EXPECT_EQ(SeparatedOnAxis(c.min0, c.max0, c.min1, c.max1, c.speed, c.tmax, first, last), c.separated);
        // Compared for separated rows too: with tmax 1, first has already moved to 1.5 when the
        // limit rejects it.
        EXPECT_EQ(first, c.first);
        if (!c.separated) {
            EXPECT_EQ(last, c.last);
        }
    }
    // An earlier axis that already fixed a later first contact than this axis's
    // last contact separates.
    float first = 5.0f, last = 3.4028235e38f;
    // Interval 1 leaves upwards at 1 - 0.5 = 0.5, long before the 5 passed in.
    EXPECT_TRUE(SeparatedOnAxis(0, 1, 0.5f, 2, 1, 10, first, last));
}

} // namespace BoxBoxQueryTestLocal
