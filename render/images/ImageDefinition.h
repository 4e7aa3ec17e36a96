#pragma once
// The root of the image definitions: what says where a texture's image comes
// from. A texture holds one definition, and the texture manager picks a loader
// by the definition's class. It adds nothing to the scene object.
#include "core/scene/SceneObject.h"

namespace Ro3 {

class ImageDefinition : public SceneObject {
    RO3_DECLARE_RTTI
public:
    ~ImageDefinition() override;

protected:
    ImageDefinition();
};

} // namespace Ro3
