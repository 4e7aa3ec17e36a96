#pragma once
// The skier's physics skeleton as data: the seven shapes its sixteen bodies
// use and, per body in creation order, the bone it starts at, the bone it
// points toward (or a fixed offset), its mass, shape, friction and the values
// handed to the joint with its parent body.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class SkierBodyTable {
public:
    static constexpr int32_t kShapeCount = 7;
    static constexpr int32_t kBodyCount = 16;
    // The largest float: a joint axis without a limit.
    static constexpr float kFree = 3.4028235e38f;

    struct Shape {
        bool ellipsoid;
        Vector3f halfAxes;
    };
    struct Body {
        const char* from;
        // Null: the body spans along the offset.
        const char* toward;
        Vector3f offset;
        float mass;
        int32_t shape;
        float limits[3];
        float jointValues[3];
        float last;
        float friction;
        // Bodies 1 to 6: the ones whose touches the contact report judges.
        bool core;
        // 0.1 × identity instead of the shape's inertia (poles and feet).
        bool fixedInertia;
    };

    static const Shape& GetShape(int32_t index);
    static const Body& GetBody(int32_t index);
};

} // namespace Ro3
