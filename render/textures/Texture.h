#pragma once
// The older stored texture: a scene object with the blending and sampling
// words side by side and an image definition. It is only read from old object
// files and converted into an LTexture wherever it is met.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "render/images/ImageDefinition.h"
#include "render/textures/BlendParams.h"

#include <cstdint>

namespace Ro3 {

class Texture : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // The stored words after the scene-object part: seven int32 words, two
    // colours, sixteen combine words, the bias (from version 1.1) and the
    // definition's reference.
    static constexpr int32_t RECORD_BYTES = 7 * 4 + 16 + 16 + 4 * BlendParams::COMBINE_QUANTITY + 4 + 4;
    static constexpr int32_t RECORD_BYTES_BEFORE_1_1 = RECORD_BYTES - 4;

    explicit Texture(bool isRenderTarget = false);
    ~Texture() override;

    ImageDefinition* GetImageDefinition() const { return mImageDefinition.Get(); }
    void SetImageDefinition(ImageDefinition* definition) { mImageDefinition = definition; }
    bool IsRenderTarget() const { return mIsRenderTarget; }

    // Logs that the texture should be converted; a word outside its table
    // fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    // Always writes the bias.
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    int32_t CorrectionHint;
    int32_t ApplyMode;
    int32_t WrapS;
    int32_t WrapT;
    int32_t MagFilter;
    int32_t MinFilter;
    int32_t TexGenMode;
    ColorRGBA BlendColor;
    // (-1, -1, -1, -1): no border colour.
    ColorRGBA BorderColor;
    int32_t Combine[BlendParams::COMBINE_QUANTITY];
    float LodBias;
    int32_t Width;
    int32_t Height;
    // Not stored; kept for the size figure.
    int32_t ExtraWord;
    int32_t Format;

protected:
    // Reads the texture's own words; false (logged, the load failed) when
    // they are cut short or outside their tables.
    bool LoadTexturePart(Stream& stream, StreamLink& link);

private:
    Ptr<ImageDefinition> mImageDefinition;
    bool mIsRenderTarget;
};

} // namespace Ro3
