#include "scene/BoundingVolume.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BoundingVolume, "Ro3.BoundingVolume", SceneObject);

BoundingVolume::BoundingVolume(int32_t kind) : mKind(kind) {}

BoundingVolume::~BoundingVolume() = default;

} // namespace Ro3
