#pragma once
// The walls along the course (nets, hanging nets, boards) as rows of boxes in
// the skier's own world: each spline of a wall list is cut into equal pieces
// no longer than the list's longest segment, and every piece becomes a box
// standing on the terrain beside the spline.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Ro3 {

template <class Real> class SegmentedCurve;
using SegmentedCurvef = SegmentedCurve<float>;

class SkierCourseWalls {
public:
    struct Kind {
        const char* baseName;
        Vector3f halfAxes;
        float width;
        float height;
        float longestSegment;
    };
    // "nets_curve", "nets_hanging_curve", "boards_curve".
    static constexpr int32_t kKindCount = 3;
    static const Kind& GetKind(int32_t index);
    // Splines of a list are numbered from 1 up to this.
    static constexpr int32_t kMostSplines = 1000;

    struct Box {
        Vector3f centre;
        // Columns: side (the box's width), up (its height), forward (its length).
        Matrix3f frame;
        // The piece's length along the spline.
        float length;
    };

    // The boxes of one spline. The height query (may be empty) replaces each
    // end point's height by the terrain's. A spline of no length gives none.
    static std::vector<Box> ComputeBoxes(const SegmentedCurvef& spline, const Kind& kind,
                                         const std::function<bool(const Vector3f&, float&)>& terrainHeight);
};

} // namespace Ro3
