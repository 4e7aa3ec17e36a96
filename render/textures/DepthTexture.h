#pragma once
// The older stored depth texture: a legacy texture in modulate mode with two
// words of its own that only the object file reads and writes.
#include "render/textures/Texture.h"

#include <cstdint>

namespace Ro3 {

class DepthTexture : public Texture {
    RO3_DECLARE_RTTI
public:
    // Modulate mode; the words 512 and 0.
    DepthTexture();
    ~DepthTexture() override;

    // Record after the texture's: the second word, then the first.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    int32_t FirstWord;
    int32_t SecondWord;
};

} // namespace Ro3
