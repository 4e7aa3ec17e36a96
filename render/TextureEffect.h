#pragma once
// A scene-file effect of the texturing kind: an effect with nothing of its
// own, kept as its own class because scene files name it.
#include "render/Effect.h"

namespace Ro3 {

class TextureEffect : public Effect {
    RO3_DECLARE_RTTI
public:
    TextureEffect();
    ~TextureEffect() override;

    int32_t GetMemoryUsed() const override;
};

} // namespace Ro3
