#pragma once
// Fitting oriented boxes and spheres to point sets, containment tests and merging
// two volumes into one that holds both. All arithmetic in 32-bit floats.
//
// A point set is a count, that many points and optional flags (one byte per point,
// non-zero = the point takes part; null = all points take part). A set in which no
// point takes part gives the empty markers: a box with the unit axes and extents
// (−1, −1, −1), a sphere of radius −1. No points at all (a count of 0) give the
// marker box too, but the sphere of radius 0 at the origin.
#include "core/math/MathTypes.h"
#include "core/math/OrientedBox.h"
#include "core/math/Sphere.h"

#include <cstdint>

namespace Ro3 {

// Box at the mean of the points, with the principal axes of their covariance;
// extent i is eigenvalue i (the variance along axis i, increasing). The
// covariance sums are divided by the count of all points, also with flags.
OrientedBox FitGaussianBox(int32_t count, const Vector3f* points, const uint8_t* flags);
// The principal axes of FitGaussianBox, with centre and extents made to enclose
// every point that takes part.
OrientedBox FitOrientedBox(int32_t count, const Vector3f* points, const uint8_t* flags);
// A box around the corners of both, its orientation halfway between theirs.
OrientedBox MergeOrientedBoxes(const OrientedBox& box0, const OrientedBox& box1);

// Sphere at the mean of the points, reaching the farthest one.
Sphere FitSphere(int32_t count, const Vector3f* points, const uint8_t* flags);
bool SphereContainsPoint(const Vector3f& point, const Sphere& sphere);
Sphere MergeSpheres(const Sphere& sphere0, const Sphere& sphere1);

} // namespace Ro3
