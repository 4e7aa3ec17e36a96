/*
 * Turns loose flag positions into ordered gates. Build sorts the flags by GetKey and pairs
 * neighbours, and GetSide then settles which flag of a pair comes first. The indices in the result
 * refer to the caller's list, not to the sorted one.
 */
#include "race/mode/FlagGates.h"

#include "core/system/Log.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

float FlagGates::GetKey(const SegmentedCurvef& curve, const Vector3f& position)
{
    const float distance = curve.GetDistanceAt(position, false);
    // On a curve 500 long, a distance of 503 gives the key 4.
    const float length = curve.GetLength();
    if (distance >= 0.0f && distance > length)
        return distance + 1.0f - length;
    return curve.GetParameterAt(distance);
}

float FlagGates::GetSide(const SegmentedCurvef& curve, float midKey, const Vector3f& position)
{
    const Vector3f point = curve.GetPosition(curve.GetDistanceAtParameter(midKey));
    Vector3f direction(0.0f, 0.0f, 0.0f);
    curve.GetTangent(midKey, direction);
    // A cross product in the x-z plane; height plays no part. With direction (0, 0, 1), a flag 2
    // further along x gives 2.
    return (-direction.x) * position.z + direction.z * position.x -
           (point.x * direction.z + point.z * (-direction.x));
}

std::vector<FlagGates::Gate> FlagGates::Build(const SegmentedCurvef& curve, const std::vector<Vector3f>& positions)
{
    struct Keyed {
        int32_t index;
        float key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vector3f& p = positions[i];
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        const float key = finite ? GetKey(curve, p) : 0.0f;
        // A key that is not a number would break the ordering the sort relies on.
        if (!finite || !std::isfinite(key)) {
            LogError("FlagGates::Build: flag %d has no place on the course", static_cast<int32_t>(i));
            continue;
        }
        keyed.push_back({static_cast<int32_t>(i), key});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    std::vector<Gate> gates;
    if (keyed.size() % 2 != 0) {
        LogError("found odd number of flags");
        return gates;
    }
    for (size_t i = 0; i + 1 < keyed.size(); i += 2) {
        const Keyed& a = keyed[i];
        const Keyed& b = keyed[i + 1];
        const float mid = (a.key + b.key) / 2.0f;
        // Only the first flag is tested; the other is taken to stand opposite.
        if (GetSide(curve, mid, positions[static_cast<size_t>(a.index)]) >= 0.0f)
            gates.push_back({a.index, b.index});
        else
            gates.push_back({b.index, a.index});
    }
    return gates;
}

} // namespace Ro3
