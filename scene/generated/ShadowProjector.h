#pragma once
// What both shadow meshes share: the ground they are laid on (an object the
// skier's physics supplies, answering ray queries) and the projection of
// world-space caster points along the light onto the ground plane under the
// caster, then onto the terrain sampled on a 4 x 4 grid.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Light;

// What a ray query found.
struct ShadowGroundHit {
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    // Set to 1.1 before the query, as the ground expects.
    float limit = 1.1f;
    // Whether the query named the surface it hit, and whether that surface
    // takes shadows.
    bool hasSurface = false;
    bool takesShadows = true;
};

// The ground under a shadow. Abstract: the physics side derives from it.
class ShadowGround : public Object {
    RO3_DECLARE_RTTI
public:
    ~ShadowGround() override;
    // True on a hit within maxDistance of start along direction.
    virtual bool RayQuery(ShadowGroundHit& hit, const Vector3f& start, const Vector3f& direction, float maxDistance,
                          int32_t group) = 0;
};

class ShadowProjector {
public:
    enum Outcome : int32_t {
        PROJECTED = 0,
        // Not a directional, point or spot light.
        NO_LIGHT = 1,
        // No probe under the caster hit the ground (logged).
        NO_GROUND = 2,
        // A hit point or normal that is no number.
        BAD_GROUND = 3,
        // The light runs along the ground (|N . L| below 1e-6): the shadow
        // would go off to infinity, so it keeps its last shape.
        PARALLEL = 4
    };
    static constexpr float PARALLEL_LIMIT = 1e-6f;

    // points: the caster's vertices in world space, replaced by the shadow's.
    // reference: the caster's reference point; boundRadius: the shadow
    // mesh's world bound radius; meshName names the mesh in log lines.
    static Outcome Project(std::vector<Vector3f>& points, const Vector3f& reference, const Light& light,
                           ShadowGround& ground, int32_t group, float boundRadius, float groundOffset,
                           const char* meshName);
};

} // namespace Ro3
