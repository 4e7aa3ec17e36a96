#pragma once
// A shader definition that names an effect file: the effect's samplers are
// matched by name against the definition's texture names, one per texture of
// the lockable effect, and the table of which texture each sampler took is kept
// here.
#include "core/containers/Array.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderDef.h"

namespace Ro3 {

class ShaderEffectDef : public ShaderDef {
    RO3_DECLARE_RTTI
public:
    ShaderEffectDef();
    ShaderEffectDef(const String& effectFileName, const String& parameterFileName, bool flag,
                    const String& identifier);
    ~ShaderEffectDef() override;

    // The same four values and every texture name; no sampler table.
    ShaderDef* Clone() const override;

    const String& GetEffectFileName() const { return mEffectFileName; }
    void SetEffectFileName(const String& fileName) { mEffectFileName = fileName; }
    // The effect the shader manager made (or shares) once it loaded valid.
    CgEffect* GetEffect() const { return mEffect.Get(); }
    void SetEffect(CgEffect* effect);
    int32_t GetTextureNameCount() const { return mTextureNames.GetQuantity(); }
    // Empty text outside the list.
    String GetTextureName(int32_t index) const;
    // Grows the list (with empty names) as needed; a negative index is ignored.
    void SetTextureName(int32_t index, const String& name);
    // -1 beyond the table.
    int32_t GetSamplerTexture(int32_t sampler) const;
    // Grows the table to sampler + 1 entries, new ones -1, then sets the entry;
    // a negative sampler is ignored.
    void SetSamplerTexture(int32_t sampler, int32_t texture);
    int32_t GetSamplerTextureCount() const { return mSamplerTextures.GetQuantity(); }
    // True when the table has an entry per texture name.
    bool AllSamplersAssigned() const;

    // Record: the definition's, the effect file name, the texture-name count and each name.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Array<String> mTextureNames;
    String mEffectFileName;
    Array<int32_t> mSamplerTextures;
    Ptr<CgEffect> mEffect;
};

} // namespace Ro3
