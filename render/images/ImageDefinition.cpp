/*
 * Gives the image definitions a common run-time type directly under SceneObject.
 */
#include "render/images/ImageDefinition.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ImageDefinition, "Ro3.ImageDefinition", SceneObject);

ImageDefinition::ImageDefinition() = default;

ImageDefinition::~ImageDefinition() = default;

} // namespace Ro3
