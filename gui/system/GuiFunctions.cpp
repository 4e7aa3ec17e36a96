/*
 * Turns the platform system's window size, screen ratio and aspect correction into the measures
 * the GUI works with, and finds the extent of scene objects. The measures are asked from the
 * system anew at each call, so they follow a resize, but values fetched before and after one do
 * not belong together. The bounds functions walk a node tree down to its geometries, read the
 * vertex positions there and join the boxes on the way back up; the size is the difference of the
 * two corners.
 */
#include "gui/system/GuiFunctions.h"

#include "app/system/System.h"
#include "core/system/LogCategories.h"
#include "render/buffers/VertexAccess.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cstring>

#include <atomic>
#include <cmath>

namespace Ro3 {

namespace {

std::atomic<bool> gZeroWindowLogged(false);

int32_t AtLeastOnePixel(int32_t pixels)
{
    if (pixels > 0)
        return pixels;
    // The exchange returns the earlier value, so the first caller alone logs, even when several
    // threads get here together.
    if (!gZeroWindowLogged.exchange(true))
        LogWarningTo(gLogGui, "GuiSystem::GetWindowSize: the window has no size yet, one pixel is used");
    return 1;
}

} // namespace

int32_t GetWindowWidth()
{
    System* system = GetSystem();
    return AtLeastOnePixel(system != nullptr ? system->GetWidth() : 0);
}

int32_t GetWindowHeight()
{
    System* system = GetSystem();
    return AtLeastOnePixel(system != nullptr ? system->GetHeight() : 0);
}

float GetScreenRatio()
{
    System* system = GetSystem();
    const float ratio = system != nullptr ? system->GetScreenRatio() : 1.0f;
    // The ratio is a divisor in GetPixelAspect, so zero, negative, infinite and NaN values are
    // replaced here.
    return std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0f;
}

float GetPixelAspect()
{
    System* system = GetSystem();
    const float aspect = system != nullptr ? system->GetAspectCorrection() : 1.0f;
    if (std::isfinite(aspect) && aspect > 0.0f)
        return aspect;
    // Without a usable correction the aspect is worked out: 1280 x 1024 pixels at a ratio of 4:3
    // give 1.25 / 1.333 = 0.9375. None of the divisors can be zero.
    return static_cast<float>(GetWindowWidth()) / static_cast<float>(GetWindowHeight()) / GetScreenRatio();
}

float GetPixelHeight() { return 1.0f / static_cast<float>(GetWindowHeight()); }

float GetPixelAspectPerHeight() { return GetPixelAspect() / static_cast<float>(GetWindowHeight()); }

float SnapToPixelX(float x)
{
    const float width = static_cast<float>(GetWindowWidth());
    // The extra half keeps a position that is already on a pixel from dropping to the one before
    // through rounding. At 800 pixels, 0.3345 becomes trunc(267.77) / 800 = 0.33375, and 0.33375
    // gives trunc(267.17) / 800, the same again.
    return std::trunc((width + 0.5f) * x) / width;
}

float SnapToPixelY(float y)
{
    const float height = static_cast<float>(GetWindowHeight());
    return std::trunc((height + 0.5f) * y) / height;
}

namespace {

// Callers must set both corners beforehand, since they stay untouched when there are no vertices,
// no position access or another position type.
void ReadGeometryBounds(LockableGeometry* geometry, Vector3f& minimum, Vector3f& maximum)
{
    VertexInterface* vertices = geometry->GetVertices();
    const int32_t count = vertices != nullptr ? vertices->GetVertexQuantity() : 0;
    if (count <= 0)
        return;
    VertexAccess* positions =
        vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    if (positions == nullptr)
        return;
    const int32_t type = positions->GetType();
    if (type == VertexDeclaration::TYPE_FLOAT3 || type == VertexDeclaration::TYPE_FLOAT4) {
        // The smaller of the two counts keeps the loop inside the position data.
        const int32_t quantity = std::min(count, positions->GetQuantity());
        for (int32_t i = 0; i < quantity; ++i) {
            float point[3];
            std::memcpy(point, positions->GetElement(i), sizeof point);
            // The first point replaces the caller's values, which would otherwise become part of
            // the box.
            if (i == 0) {
                minimum = Vector3f(point[0], point[1], point[2]);
                maximum = minimum;
                continue;
            }
            minimum = Vector3f(std::min(minimum.x, point[0]), std::min(minimum.y, point[1]),
                               std::min(minimum.z, point[2]));
            maximum = Vector3f(std::max(maximum.x, point[0]), std::max(maximum.y, point[1]),
                               std::max(maximum.z, point[2]));
        }
    }
    // Also reached for position types that are not read, so an access once obtained is released on
    // each path.
    vertices->ReleaseVertexAccess(positions);
}

} // namespace

bool ComputeSceneBounds(Object* object, Vector3f& minimum, Vector3f& maximum)
{
    if (LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(object)) {
        ReadGeometryBounds(geometry, minimum, maximum);
        return true;
    }
    Node* node = dynamic_cast<Node*>(object);
    if (node == nullptr)
        return false;
    bool found = false;
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        // The child starts from a copy of the bounds so far. A geometry that cannot be read hands
        // them back unchanged, so after a first hit it adds nothing to the union.
        Vector3f childMinimum = minimum;
        Vector3f childMaximum = maximum;
        if (!ComputeSceneBounds(node->GetChild(i), childMinimum, childMaximum))
            continue;
        if (!found) {
            minimum = childMinimum;
            maximum = childMaximum;
            found = true;
            continue;
        }
        minimum = Vector3f(std::min(minimum.x, childMinimum.x), std::min(minimum.y, childMinimum.y),
                           std::min(minimum.z, childMinimum.z));
        maximum = Vector3f(std::max(maximum.x, childMaximum.x), std::max(maximum.y, childMaximum.y),
                           std::max(maximum.z, childMaximum.z));
    }
    return found;
}

bool ComputeSceneSize(Object* object, Vector3f& size)
{
    Vector3f minimum(0.0f, 0.0f, 0.0f);
    Vector3f maximum(0.0f, 0.0f, 0.0f);
    if (!ComputeSceneBounds(object, minimum, maximum))
        return false;
    size = Vector3f(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z);
    return true;
}

} // namespace Ro3
