#pragma once
// Window and pixel measures of the GUI, from the platform system. A window of
// 0 x 0 pixels (display settings not yet set) counts as one pixel each way,
// logged once, so that nothing divides by zero.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class Object;

// The window's size in pixels, at least 1.
int32_t GetWindowWidth();
int32_t GetWindowHeight();
// The configured screen ratio (width / height); 1 without a system or a valid ratio.
float GetScreenRatio();
// (window width / window height) / screen ratio; 1 without a system.
float GetPixelAspect();
// The height of one pixel in GUI units: 1 / window height.
float GetPixelHeight();
// The width of one pixel in GUI units: pixel aspect / window height.
float GetPixelAspectPerHeight();
// trunc((window width + 0.5) * x) / window width; the Y form with the height.
float SnapToPixelX(float x);
float SnapToPixelY(float y);

// Component-wise bounds of a lockable geometry's vertex positions (a geometry
// whose positions cannot be read counts, with the bounds left as they were),
// or the union of the bounds of a node's children, recursively; false for
// anything else and for a node without geometry below it.
bool ComputeSceneBounds(Object* object, Vector3f& minimum, Vector3f& maximum);
// max - min of ComputeSceneBounds.
bool ComputeSceneSize(Object* object, Vector3f& size);

} // namespace Ro3
