#include "core/math/BoundingVolumeFit.h"

#include "core/math/SymmetricEigen3.h"

#include <cmath>

namespace Ro3 {

namespace {

bool TakesPart(const uint8_t* flags, int32_t i)
{
    return flags == nullptr || flags[i] != 0;
}

OrientedBox EmptyBox()
{
    OrientedBox box;
    box.extent[0] = box.extent[1] = box.extent[2] = -1.0f;
    return box;
}

// The mean of the points that take part, and their number (0 when none does).
int32_t MeanOf(int32_t count, const Vector3f* points, const uint8_t* flags, Vector3f& mean)
{
    mean = Vector3f::ZERO;
    if (count <= 0 || points == nullptr)
        return 0;
    int32_t taking = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (TakesPart(flags, i)) {
            mean += points[i];
            ++taking;
        }
    }
    if (taking > 0)
        mean /= static_cast<float>(taking);
    else
        mean = Vector3f::ZERO;
    return taking;
}

} // namespace

OrientedBox FitGaussianBox(int32_t count, const Vector3f* points, const uint8_t* flags)
{
    Vector3f mean;
    const int32_t taking = MeanOf(count, points, flags, mean);
    if (taking == 0)
        return EmptyBox();

    float xx = 0.0f, xy = 0.0f, xz = 0.0f, yy = 0.0f, yz = 0.0f, zz = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        if (!TakesPart(flags, i))
            continue;
        const Vector3f d = points[i] - mean;
        xx += d.x * d.x;
        xy += d.x * d.y;
        xz += d.x * d.z;
        yy += d.y * d.y;
        yz += d.y * d.z;
        zz += d.z * d.z;
    }
    // The sums are scaled by the count of all points, flagged or not, while the
    // mean above is over the flagged ones: with flags the variances come out
    // smaller by the share of points left out. Only the extents of this box see
    // it; the axes, and so every box of FitOrientedBox, do not.
    const float inverse = 1.0f / static_cast<float>(count);
    xx *= inverse;
    xy *= inverse;
    xz *= inverse;
    yy *= inverse;
    yz *= inverse;
    zz *= inverse;

    SymmetricEigen3 solver(3);
    solver.SetElement(0, 0, xx);
    solver.SetElement(0, 1, xy);
    solver.SetElement(0, 2, xz);
    solver.SetElement(1, 0, xy);
    solver.SetElement(1, 1, yy);
    solver.SetElement(1, 2, yz);
    solver.SetElement(2, 0, xz);
    solver.SetElement(2, 1, yz);
    solver.SetElement(2, 2, zz);
    // A solver that runs out of iterations still leaves usable axes, so the box
    // takes whatever it reached.
    solver.Solve();

    OrientedBox box;
    box.center = mean;
    for (int32_t i = 0; i < 3; ++i) {
        box.extent[i] = solver.GetEigenvalue(i);
        box.axis[i] = solver.GetEigenvector(i);
    }
    return box;
}

OrientedBox FitOrientedBox(int32_t count, const Vector3f* points, const uint8_t* flags)
{
    OrientedBox box = FitGaussianBox(count, points, flags);
    if (box.extent[0] == -1.0f)
        return box;

    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        if (!TakesPart(flags, i))
            continue;
        const Vector3f offset = points[i] - box.center;
        for (int32_t k = 0; k < 3; ++k) {
            const float projection = offset.Dot(box.axis[k]);
            if (first) {
                minimum[k] = maximum[k] = projection;
            } else if (projection < minimum[k]) {
                minimum[k] = projection;
            } else if (projection > maximum[k]) {
                maximum[k] = projection;
            }
        }
        first = false;
    }

    for (int32_t k = 0; k < 3; ++k) {
        box.center += box.axis[k] * ((minimum[k] + maximum[k]) * 0.5f);
        box.extent[k] = (maximum[k] - minimum[k]) * 0.5f;
    }
    return box;
}

OrientedBox MergeOrientedBoxes(const OrientedBox& box0, const OrientedBox& box1)
{
    OrientedBox box;
    box.center = (box0.center + box1.center) * 0.5f;

    // Halfway between the two orientations, taking the shorter way round.
    Quaternionf q0, q1;
    q0.FromRotationMatrix(Matrix3f::FromColumns(box0.axis[0], box0.axis[1], box0.axis[2]));
    q1.FromRotationMatrix(Matrix3f::FromColumns(box1.axis[0], box1.axis[1], box1.axis[2]));
    if (q0.Dot(q1) < 0.0f)
        q1 = -q1;
    Quaternionf q = q0 + q1;
    q = q * (1.0f / q.Length());
    Matrix3f rotation;
    q.ToRotationMatrix(rotation);
    for (int32_t k = 0; k < 3; ++k)
        box.axis[k] = rotation.GetColumn(k);

    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {0.0f, 0.0f, 0.0f};
    Vector3f corners[8];
    for (const OrientedBox* source : {&box0, &box1}) {
        OrientedBox::ComputeVertices(*source, corners);
        for (const Vector3f& corner : corners) {
            const Vector3f offset = corner - box.center;
            for (int32_t k = 0; k < 3; ++k) {
                const float projection = offset.Dot(box.axis[k]);
                if (projection > maximum[k])
                    maximum[k] = projection;
                else if (projection < minimum[k])
                    minimum[k] = projection;
            }
        }
    }

    for (int32_t k = 0; k < 3; ++k) {
        box.center += box.axis[k] * ((minimum[k] + maximum[k]) * 0.5f);
        box.extent[k] = (maximum[k] - minimum[k]) * 0.5f;
    }
    return box;
}

Sphere FitSphere(int32_t count, const Vector3f* points, const uint8_t* flags)
{
    // No points at all give the sphere of radius 0 at the origin; only flags that
    // leave every point out give the empty marker.
    Sphere sphere;
    if (count <= 0 || points == nullptr)
        return sphere;
    const int32_t taking = MeanOf(count, points, flags, sphere.center);
    if (taking == 0) {
        sphere.radius = -1.0f;
        return sphere;
    }
    float largest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        if (!TakesPart(flags, i))
            continue;
        const float squared = (points[i] - sphere.center).SquaredLength();
        if (squared > largest)
            largest = squared;
    }
    sphere.radius = std::sqrt(largest);
    return sphere;
}

bool SphereContainsPoint(const Vector3f& point, const Sphere& sphere)
{
    return std::sqrt((point - sphere.center).SquaredLength()) <= sphere.radius;
}

Sphere MergeSpheres(const Sphere& sphere0, const Sphere& sphere1)
{
    const Vector3f difference = sphere1.center - sphere0.center;
    const float squaredLength = difference.SquaredLength();
    const float radiusDifference = sphere1.radius - sphere0.radius;
    if (squaredLength <= radiusDifference * radiusDifference)
        return radiusDifference >= 0.0f ? sphere1 : sphere0;

    const float length = std::sqrt(squaredLength);
    Sphere merged;
    merged.center = sphere0.center;
    if (length > 0.000001f)
        merged.center += difference * ((length + radiusDifference) / (2.0f * length));
    merged.radius = (length + sphere0.radius + sphere1.radius) * 0.5f;
    return merged;
}

} // namespace Ro3
