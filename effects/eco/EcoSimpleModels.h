#pragma once
// Plain scenery: scaled copies of any scene object, optionally held by a
// billboard node that turns them to the camera.
#include "effects/eco/EcoType.h"

#include <cstdint>

namespace Ro3 {

class EcoSimpleModel : public EcoIncarnation {
public:
    EcoSimpleModel(TiXmlElement* element, Node* modelScene, MwcRandom& random);
    ~EcoSimpleModel() override;

    static constexpr int32_t MAX_SIMPLE_MODELS = 64;
};

class EcoSimpleType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) override;
};

} // namespace Ro3
