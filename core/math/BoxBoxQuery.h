#pragma once
// Oriented box against oriented box: the separating-axis test over the 15
// candidate axes (three face axes of each box and their nine cross products),
// static and with constant velocities.
#include "core/math/IntersectionQuery.h"
#include "core/math/OrientedBox.h"

namespace Ro3 {

// One axis of a moving separating-axis test: interval 1 moves at `speed` relative
// to interval 0. Narrows [first, last], the time span in which the intervals
// overlap, and answers true when they cannot overlap within [0, tmax].
bool SeparatedOnAxis(float min0, float max0, float min1, float max1, float speed, float tmax, float& first,
                     float& last);

class BoxBoxQuery : public IntersectionQuery {
public:
    BoxBoxQuery(const OrientedBox& box0, const OrientedBox& box1);

    bool Test() override;
    // The first contact time goes to the contact time.
    bool TestMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

private:
    const OrientedBox* mBox0;
    const OrientedBox* mBox1;
};

} // namespace Ro3
