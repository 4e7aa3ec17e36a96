#pragma once
// Base of the small query objects that decide whether two geometric objects
// intersect and, for some pairs, where. A caller builds a query on the stack over
// two objects it owns, calls one operation, reads the results and drops the query;
// the query keeps only pointers and must not outlive the objects. All arithmetic
// is in 32-bit floats; in every test equality counts as intersecting.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

// A ray runs from its origin along its direction (parameters t >= 0).
struct Ray3f {
    Vector3f origin;
    Vector3f direction;
};

// Queries on a line accept only points at or beyond the origin as well.
struct Line3f {
    Vector3f origin;
    Vector3f direction;
};

struct Triangle3f {
    Vector3f vertex[3];
};

class IntersectionQuery {
public:
    enum IntersectionType : int32_t { TYPE_EMPTY = 0, TYPE_POINT = 1, TYPE_SEGMENT = 2 };

    IntersectionQuery() : mContactTime(0.0f), mIntersectionType(TYPE_EMPTY) {}
    virtual ~IntersectionQuery() = default;

    // The objects move with constant velocities; true when they meet within [0, tmax].
    virtual bool TestMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    virtual bool Test();
    virtual bool FindMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1);
    virtual bool Find();

    // The first contact time found by a moving query.
    float GetContactTime() const { return mContactTime; }
    int32_t GetIntersectionType() const { return mIntersectionType; }

protected:
    float mContactTime;
    int32_t mIntersectionType;
};

} // namespace Ro3
