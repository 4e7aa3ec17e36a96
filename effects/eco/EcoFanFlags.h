#pragma once
// Flags waved by fans: copies of a vertex-animated mesh raised to a height
// and scaled, each instance turned to a random heading and started at a
// random phase of its animation.
#include "effects/eco/EcoType.h"

#include <cstdint>

namespace Ro3 {

class EcoFanFlag : public EcoIncarnation {
public:
    EcoFanFlag(TiXmlElement* element, Node* modelScene, MwcRandom& random);
    ~EcoFanFlag() override;

    Ptr<Spatial> InstantiateModel(int32_t index) override;

    // The playback speed of the last prepared model, which every instance uses.
    double GetSpeed() const { return mSpeed; }

    static constexpr int32_t MAX_FLAG_MODELS = 64;

private:
    double mSpeed;
    MwcRandom* mRandom;
};

class EcoFanFlagsType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) override;
};

} // namespace Ro3
