/*
 * Derives a box's corners and tests points against it by measuring along its axes, which must have
 * unit length for the extents to be distances.
 */
#include "core/math/OrientedBox.h"

#include <cmath>

namespace Ro3 {

OrientedBox::OrientedBox() : center(Vector3f::ZERO), axis{Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z}, extent{1.0f, 1.0f, 1.0f} {}

void OrientedBox::ComputeVertices(const OrientedBox& box, Vector3f vertices[8])
{
    const Vector3f scaled[3] = {box.axis[0] * box.extent[0], box.axis[1] * box.extent[1],
                                box.axis[2] * box.extent[2]};
    for (int corner = 0; corner < 8; ++corner) {
        Vector3f vertex = box.center;
        for (int i = 0; i < 3; ++i) {
            // Bit i of the corner number picks the side along axis i: corner 5, binary 101, is
            // plus, minus, plus.
            if (corner & (1 << i))
                vertex += scaled[i];
            else
                vertex -= scaled[i];
        }
        vertices[corner] = vertex;
    }
}

bool OrientedBox::ContainsPoint(const Vector3f& point, const OrientedBox& box)
{
    const Vector3f offset = point - box.center;
    // Extents of -1 reject every finite point, since an absolute value is at least 0.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(offset.Dot(box.axis[i])) > box.extent[i])
            return false;
    return true;
}

} // namespace Ro3
