#pragma once
// Pairs the flags of a track into gates. Each flag gets a key along the track
// curve (the curve parameter of its nearest point, or 1 plus how far it lies
// beyond the end), the flags are ordered by key (equal keys keep the order in
// which they were found), and consecutive flags form a gate two by two, the
// flag on the left of the course first.
#include "core/math/MathTypes.h"
#include "core/scene/SegmentedCurve.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class FlagGates {
public:
    struct Gate {
        int32_t first;  // indices into the flags handed to Build
        int32_t second;
    };

    // The key of a flag at that world position.
    static float GetKey(const SegmentedCurvef& curve, const Vector3f& position);
    // Which side of the course at mid key m the point lies on: 0 or more for the
    // first flag of a gate.
    static float GetSide(const SegmentedCurvef& curve, float midKey, const Vector3f& position);

    // The gates of the flags, in key order. An odd number of flags logs "found
    // odd number of flags" and gives none; a flag whose position or key is not
    // a finite number (broken content) is left out with a line before pairing.
    static std::vector<Gate> Build(const SegmentedCurvef& curve, const std::vector<Vector3f>& positions);
};

} // namespace Ro3
