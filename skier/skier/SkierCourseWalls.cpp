/*
 * Turns a spline into a chain of boxes that follows the ground. The spline is cut into equal
 * pieces, the ends of each piece are moved to terrain height where one is known, and the box's
 * axes and centre are then derived from those two ends. The kind supplies the cross-section and
 * the longest piece allowed.
 */
#include "skier/skier/SkierCourseWalls.h"

#include "core/scene/SegmentedCurve.h"

#include <cmath>

namespace Ro3 {

namespace {

const SkierCourseWalls::Kind kKinds[SkierCourseWalls::kKindCount] = {
    {"nets_curve", Vector3f(0.6f, 1.0f, 1.5f), 1.2f, 2.0f, 3.0f},
    {"nets_hanging_curve", Vector3f(0.6f, 2.0f, 1.5f), 1.2f, 4.0f, 3.0f},
    {"boards_curve", Vector3f(0.6f, 0.65f, 1.5f), 1.2f, 1.3f, 3.0f},
};

Vector3f Normalised(const Vector3f& v)
{
    const float length = v.Length();
    // A zero vector stays zero, which avoids a division by zero.
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

} // namespace

const SkierCourseWalls::Kind& SkierCourseWalls::GetKind(int32_t index)
{
    return kKinds[index < 0 ? 0 : (index >= kKindCount ? kKindCount - 1 : index)];
}

std::vector<SkierCourseWalls::Box> SkierCourseWalls::ComputeBoxes(
    const SegmentedCurvef& spline, const Kind& kind, const std::function<bool(const Vector3f&, float&)>& terrainHeight)
{
    std::vector<Box> boxes;
    const float length = spline.GetLength();
    // A curve without length (or one that is not a number) has no wall to build.
    if (!(length > 0.0f) || !(kind.longestSegment > 0.0f))
        return boxes;
    // Length 10 with a longest segment of 3 gives 4 pieces of 2.5; an exact 9 also gives 4, of
    // 2.25 each.
    const int32_t count = static_cast<int32_t>(length / kind.longestSegment) + 1;
    const float step = length / static_cast<float>(count);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    boxes.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Vector3f p0 = spline.GetPosition(static_cast<float>(i) * step);
        Vector3f p1 = spline.GetPosition(static_cast<float>(i + 1) * step);
        if (terrainHeight) {
            float height = 0.0f;
            // Where the query finds no terrain, the spline's own height stays.
            if (terrainHeight(p0, height))
                p0.y = height;
            if (terrainHeight(p1, height))
                p1.y = height;
        }
        const Vector3f forward = Normalised(p1 - p0);
        const Vector3f side = Normalised(up.Cross(forward));
        const Vector3f upright = Normalised(forward.Cross(side));
        Box box;
        // The ends lie on the box's bottom edge, not its middle: a box 1.2 wide and 2 high is
        // moved 0.6 sideways and 1 along its own upright, which leans with the slope.
        box.centre = (p0 + p1) * 0.5f + upright * (kind.height * 0.5f) + side * (kind.width * 0.5f);
        box.frame = Matrix3f::FromColumns(side, upright, forward);
        box.length = step;
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace Ro3
