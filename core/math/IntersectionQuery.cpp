/*
 * Default answers for the query operations: one that a derived class does not override reports no
 * intersection.
 */
#include "core/math/IntersectionQuery.h"

namespace Ro3 {

bool IntersectionQuery::TestMoving(float, const Vector3f&, const Vector3f&)
{
    return false;
}

bool IntersectionQuery::Test()
{
    return false;
}

bool IntersectionQuery::FindMoving(float, const Vector3f&, const Vector3f&)
{
    return false;
}

bool IntersectionQuery::Find()
{
    return false;
}

} // namespace Ro3
