// Collision soups from object-file bytes (a track's "Collision.PolySoup") into
// the terrain: whatever loads is added material by material, built into the
// quadtree and queried on a grid of points over and around it. Bad triangles
// must be skipped, a build past the leaf-entry budget refused, every query must
// stay inside the tree, and no query at a finite point may answer NaN.
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "core/scene/PolySoup.h"
#include "physics/HeightMapPolySoupP2.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace TerrainFuzzLocal {

namespace {

// A triangle as large as the whole terrain is listed in all 262,144 leaves;
// the build's budget on leaf entries bounds what many of them cost, and a
// smaller budget than the default keeps each input quick.
constexpr size_t kMaxInputSize = 4096;
constexpr int32_t kMaxTriangles = 64;
constexpr int64_t kLeafEntryBudget = 1 << 21;

bool IsFinite(const Ro3::Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Query(const Ro3::HeightMapPolySoupP2& terrain, const Ro3::Vector3f& point)
{
    Ro3::Vector3f normal(0, 1, 0);
    int32_t surfaceId = 0;
    const float exact = terrain.GetHeight(point, normal, surfaceId, true);
    const float approximate = terrain.GetHeight(point, normal, surfaceId, false);
    Ro3::RayHitP2 hit{Ro3::Vector3f(0, 0, 0), Ro3::Vector3f(0, 0, 0), 0.0f, 0};
    const bool cast = terrain.CastRay(hit, point, Ro3::Vector3f(0, 1, 0), 1000.0f, -1);
    // A cast finds exactly the exact height, which is 0.0 when it finds nothing.
    if (cast != (exact != 0.0f))
        std::abort();
    if (cast && !(hit.point.y == exact || (hit.point.y != hit.point.y && exact != exact)))
        std::abort();
    Ro3::PointContactP2 contact{};
    const bool inside = terrain.GetPointInfo(point, contact);
    if (inside && !(contact.depth > 0.0f))
        std::abort();
    // Kept triangles have finite normals: a finite point gets no NaN.
    if (IsFinite(point) && (std::isnan(exact) || std::isnan(approximate) || (cast && std::isnan(hit.normal.y)) ||
                            (inside && std::isnan(contact.normal.y))))
        std::abort();
    Ro3::Vector3f minimum;
    Ro3::Vector3f maximum;
    if (terrain.GetLeafBounds(point, minimum, maximum) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size > kMaxInputSize)
        return 0;
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)) || !stream.LinkOnly())
        return 0;
    for (int32_t top = 0; top < stream.GetTopLevelQuantity(); ++top) {
        Ro3::Object* object = stream.GetTopLevel(top);
        if (object == nullptr || !object->IsDerived(Ro3::PolySoup::TYPE))
            continue;
        const Ro3::PolySoup& soup = *static_cast<Ro3::PolySoup*>(object);
        if (soup.GetTriangles().GetQuantity() > kMaxTriangles)
            continue;
        Ro3::HeightMapPolySoupP2 terrain;
        // Distinct material indices add disjoint sets of triangles.
        terrain.AddTriangles(soup, soup.GetMaterialIndex(Ro3::String("physTrack")));
        if (soup.GetMaterialIndex(Ro3::String("physTrack")) != 1)
            terrain.AddTriangles(soup, 1);
        if (soup.GetMaterialIndex(Ro3::String("physTrack")) != -1)
            terrain.AddTriangles(soup, -1);
        if (terrain.GetTriangleCount() > soup.GetTriangles().GetQuantity())
            std::abort();
        terrain.SetLeafEntryBudget(kLeafEntryBudget);
        const bool built = terrain.Build();
        if (terrain.GetLeafEntryCount() > kLeafEntryBudget || (!built && terrain.GetLeafEntryCount() != 0))
            std::abort();

        const Ro3::Vector3f low = terrain.GetBoundsMinimum();
        const Ro3::Vector3f high = terrain.GetBoundsMaximum();
        for (int32_t i = -1; i <= 9; ++i) {
            for (int32_t j = -1; j <= 9; ++j) {
                const float u = static_cast<float>(i) / 8.0f;
                const float w = static_cast<float>(j) / 8.0f;
                const float x = low.x + (high.x - low.x) * u;
                const float z = low.z + (high.z - low.z) * w;
                Query(terrain, Ro3::Vector3f(x, low.y, z));
                Query(terrain, Ro3::Vector3f(x, high.y + 1.0f, z));
            }
        }
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (const Ro3::Vector3f& odd : {Ro3::Vector3f(nan, 0, nan), Ro3::Vector3f(inf, -inf, -inf),
                                         Ro3::Vector3f(FLT_MAX, FLT_MAX, -FLT_MAX), Ro3::Vector3f(0, 0, 0)})
            Query(terrain, odd);
    }
    return 0;
}

} // namespace TerrainFuzzLocal
