/*
 * Turns world-space caster points into shadow points in two passes. Rays along the light find the
 * ground near the reference point, and their hits define one plane onto which the points are slid
 * along the light. Rays straight down then sample terrain heights over the shadow's extent, and
 * each point takes its height from that grid. Every failing outcome is returned before the first
 * point is changed, so callers get their input back untouched.
 */
#include "scene/generated/ShadowProjector.h"

#include "core/system/Log.h"
#include "scene/Light.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShadowGround, "Ro3.ShadowGround", Object);

ShadowGround::~ShadowGround() = default;

namespace {

constexpr int32_t kGridSteps = 3;
constexpr float kProbeDistance = 50.0f;
// The downward rays start 0.5 above the reference height, so they reach 100 units below it.
constexpr float kGridDistance = 100.5f;

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Cell and fraction of a value on the grid's axis from low to high.
void GridPlace(float value, float low, float high, int32_t& cell, float& fraction)
{
    // A shadow with no extent on this axis would divide by zero below. The negated test also
    // catches values that are not numbers.
    if (!(high > low)) {
        cell = 0;
        fraction = 0.0f;
        return;
    }
    const float f = (value - low) / (high - low) * float(kGridSteps);
    // The clamp keeps cell + 1 inside the grid at the upper edge. From 0 to 6, the value 5 gives f
    // = 2.5, so cell 2 and fraction 0.5; the value 6 gives f = 3, so cell 2 and fraction 1.
    cell = std::clamp(static_cast<int32_t>(f), 0, kGridSteps - 1);
    fraction = f - float(cell);
}

} // namespace

ShadowProjector::Outcome ShadowProjector::Project(std::vector<Vector3f>& points, const Vector3f& reference,
                                                  const Light& light, ShadowGround& ground, int32_t group,
                                                  float boundRadius, float groundOffset, const char* meshName)
{
    Vector3f l;
    if (light.LightType == Light::LT_DIRECTIONAL || light.LightType == Light::LT_SPOT)
        l = light.GetDirection();
    else if (light.LightType == Light::LT_POINT)
        l = reference - light.GetLocation();
    else
        return NO_LIGHT;
    l.Normalize();

    const float r = 0.6f * boundRadius;
    const Vector3f probes[5] = {reference, reference - Vector3f(r, 0, 0), reference + Vector3f(r, 0, 0),
                                reference - Vector3f(0, 0, r), reference + Vector3f(0, 0, r)};
    Vector3f normalSum(0, 0, 0);
    Vector3f hitPoint(0, 0, 0);
    bool anyHit = false;
    // Normals of all hits are summed for an average slope, while the plane passes through the
    // point of the last probe that hit.
    for (const Vector3f& probe : probes) {
        ShadowGroundHit hit;
        if (ground.RayQuery(hit, probe, l, kProbeDistance, group)) {
            anyHit = true;
            normalSum += hit.normal;
            hitPoint = hit.point;
        }
    }
    if (!anyHit) {
        LogInfo("%s: no ground collision", meshName);
        LogInfo("  ref %f %f %f", reference.x, reference.y, reference.z);
        return NO_GROUND;
    }
    if (!IsFinite(hitPoint) || !IsFinite(normalSum))
        return BAD_GROUND;
    Vector3f n = normalSum;
    n.Normalize();
    const float d = -n.Dot(hitPoint);
    const float nl = n.Dot(l);
    // Written as a negated comparison so that a result that is no number also ends here, before
    // the division by nl.
    if (!(std::fabs(nl) >= PARALLEL_LIMIT))
        return PARALLEL;
    // Scaled so that its dot product with n is 1; subtracting it times a point's plane distance
    // lands the point on the plane. With n (0, 1, 0), d 0 and l (0.6, -0.8, 0) it is (-0.75, 1,
    // 0), and (0, 4, 0) moves to (3, 0, 0).
    const Vector3f scaledLight = l / nl;

    float minX = FLT_MAX, maxX = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
    for (Vector3f& v : points) {
        v = v - scaledLight * (n.Dot(v) + d);
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z);
        maxZ = std::max(maxZ, v.z);
    }
    // Without points the extents still hold their FLT_MAX start values and cannot span a grid.
    if (points.empty())
        return PROJECTED;

    float heights[kGridSteps + 1][kGridSteps + 1];
    // A miss, or a surface that takes no shadows, reuses the last accepted height in scan order;
    // before the first accepted hit that is the reference height.
    float previous = reference.y;
    for (int32_t i = 0; i <= kGridSteps; ++i) {
        for (int32_t j = 0; j <= kGridSteps; ++j) {
            const float x = minX + float(i) * (maxX - minX) / float(kGridSteps);
            const float z = minZ + float(j) * (maxZ - minZ) / float(kGridSteps);
            ShadowGroundHit hit;
            if (ground.RayQuery(hit, Vector3f(x, reference.y + 0.5f, z), Vector3f(0, -1, 0), kGridDistance, group) &&
                !(hit.hasSurface && !hit.takesShadows))
                previous = hit.point.y;
            heights[i][j] = previous;
        }
    }
    for (Vector3f& v : points) {
        int32_t i, j;
        float a, b;
        GridPlace(v.x, minX, maxX, i, a);
        GridPlace(v.z, minZ, maxZ, j, b);
        // Blends along x on both z edges of the cell, then along z. The plane's height is
        // discarded, so only x and z survive from the first pass.
        const float h0 = Lerp(heights[i][j], heights[i + 1][j], a);
        const float h1 = Lerp(heights[i][j + 1], heights[i + 1][j + 1], a);
        v.y = h0 * (1.0f - b) + h1 * b + groundOffset;
    }
    return PROJECTED;
}

} // namespace Ro3
