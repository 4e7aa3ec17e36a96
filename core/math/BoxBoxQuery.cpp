#include "core/math/BoxBoxQuery.h"

#include <cmath>

namespace Ro3 {

namespace {

// Above this cosine two axes count as parallel; their cross products are then
// nearly zero and would give false separations.
const float PARALLEL_CUTOFF = 1.0f - 0.000001f;

// The projections of both boxes onto one candidate axis, expressed in box0's
// frame: centre offset D·L, the radii of the two boxes, and the speed W·L.
struct Projection {
    float center;
    float radius0;
    float radius1;
    float speed;
};

// The 15 candidate axes, in the order face axes of box0, face axes of box1, then
// the cross products A_i × B_j. With c_ij = A_i·B_j, AD_i = A_i·D and AW_i = A_i·W
// every quantity follows from these dot products alone.
class AxisSet {
public:
    AxisSet(const OrientedBox& box0, const OrientedBox& box1, const Vector3f& velocity)
    {
        const Vector3f offset = box1.center - box0.center;
        parallel = false;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                c[i][j] = box0.axis[i].Dot(box1.axis[j]);
                absC[i][j] = std::fabs(c[i][j]);
                if (absC[i][j] > PARALLEL_CUTOFF)
                    parallel = true;
            }
            ad[i] = box0.axis[i].Dot(offset);
            aw[i] = box0.axis[i].Dot(velocity);
            bd[i] = box1.axis[i].Dot(offset);
            bw[i] = box1.axis[i].Dot(velocity);
            ea[i] = box0.extent[i];
            eb[i] = box1.extent[i];
        }
    }

    Projection FaceOfBox0(int i) const
    {
        return {ad[i], ea[i], eb[0] * absC[i][0] + eb[1] * absC[i][1] + eb[2] * absC[i][2], aw[i]};
    }

    Projection FaceOfBox1(int j) const
    {
        return {bd[j], ea[0] * absC[0][j] + ea[1] * absC[1][j] + ea[2] * absC[2][j], eb[j], bw[j]};
    }

    // A_i × B_j, with (i, i1, i2) and (j, j1, j2) cyclic.
    Projection Cross(int i, int j) const
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        return {ad[i2] * c[i1][j] - ad[i1] * c[i2][j], ea[i1] * absC[i2][j] + ea[i2] * absC[i1][j],
                eb[j1] * absC[i][j2] + eb[j2] * absC[i][j1], aw[i2] * c[i1][j] - aw[i1] * c[i2][j]};
    }

    bool parallel;

private:
    float c[3][3], absC[3][3];
    float ad[3], aw[3], bd[3], bw[3];
    float ea[3], eb[3];
};

template <class Visit> bool ForEachAxis(const AxisSet& axes, Visit visit)
{
    for (int i = 0; i < 3; ++i)
        if (!visit(axes.FaceOfBox0(i)))
            return false;
    for (int j = 0; j < 3; ++j)
        if (!visit(axes.FaceOfBox1(j)))
            return false;
    // With a parallel pair the cross products are unreliable; the face axes
    // decide alone.
    if (axes.parallel)
        return true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!visit(axes.Cross(i, j)))
                return false;
    return true;
}

} // namespace

bool SeparatedOnAxis(float min0, float max0, float min1, float max1, float speed, float tmax, float& first,
                     float& last)
{
    if (max1 < min0) {
        // Interval 1 lies below interval 0.
        if (speed <= 0.0f)
            return true;
        float time = (min0 - max1) / speed;
        if (time > first)
            first = time;
        if (first > tmax)
            return true;
        time = (max0 - min1) / speed;
        if (time < last)
            last = time;
        return first > last;
    }
    if (max0 < min1) {
        // Interval 1 lies above interval 0.
        if (speed >= 0.0f)
            return true;
        float time = (max0 - min1) / speed;
        if (time > first)
            first = time;
        if (first > tmax)
            return true;
        time = (min0 - max1) / speed;
        if (time < last)
            last = time;
        return first > last;
    }
    // Overlapping now: only the time of parting can narrow.
    if (speed > 0.0f) {
        const float time = (max0 - min1) / speed;
        if (time < last)
            last = time;
    } else if (speed < 0.0f) {
        const float time = (min0 - max1) / speed;
        if (time < last)
            last = time;
    }
    return first > last;
}

BoxBoxQuery::BoxBoxQuery(const OrientedBox& box0, const OrientedBox& box1) : mBox0(&box0), mBox1(&box1) {}

bool BoxBoxQuery::Test()
{
    const AxisSet axes(*mBox0, *mBox1, Vector3f::ZERO);
    return ForEachAxis(axes, [](const Projection& p) { return !(std::fabs(p.center) > p.radius0 + p.radius1); });
}

bool BoxBoxQuery::TestMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    const AxisSet axes(*mBox0, *mBox1, velocity1 - velocity0);
    float first = 0.0f, last = Mathf::MAX_REAL;
    const bool meet = ForEachAxis(axes, [&](const Projection& p) {
        return !SeparatedOnAxis(-p.radius0, p.radius0, p.center - p.radius1, p.center + p.radius1, p.speed, tmax,
                                first, last);
    });
    mContactTime = first;
    return meet;
}

} // namespace Ro3
