/*
 * Adds to a shader definition an effect file name, a list of texture names and a table from
 * samplers to textures. The file name and texture names go into the record; the table and the
 * effect are run-time state, set from outside through SetSamplerTexture and SetEffect. Both lists
 * grow when written past their end and answer reads outside their range with empty text or -1.
 */
#include "render/shaders/ShaderEffectDef.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderEffectDef, "Ro3.ShaderEffectDef", ShaderDef);
RO3_REGISTER_FACTORY(ShaderEffectDef);

ShaderEffectDef::ShaderEffectDef() : ShaderEffectDef("", "", false, "")
{
}

ShaderEffectDef::ShaderEffectDef(const String& effectFileName, const String& parameterFileName, bool flag,
                                 const String& identifier)
    : ShaderDef(parameterFileName, flag, identifier), mTextureNames(0, 1), mEffectFileName(effectFileName),
      mSamplerTextures(0, 1)
{
}

ShaderEffectDef::~ShaderEffectDef() = default;

void ShaderEffectDef::SetEffect(CgEffect* effect)
{
    mEffect = effect;
}

ShaderDef* ShaderEffectDef::Clone() const
{
    // The file name is the current one, so a replacement applied earlier carries over. The effect
    // and the sampler table stay behind, and the copy gets its own effect when it is bound.
    auto* clone = new ShaderEffectDef(mEffectFileName, GetParameterFileName(), GetFlag(), GetIdentifier());
    clone->mTextureNames = mTextureNames;
    return clone;
}

String ShaderEffectDef::GetTextureName(int32_t index) const
{
    // Returned by value, because an index outside the list has no stored text to refer to.
    return index >= 0 && index < mTextureNames.GetQuantity() ? mTextureNames[index] : String();
}

void ShaderEffectDef::SetTextureName(int32_t index, const String& name)
{
    if (index < 0)
        return;
    if (index >= mTextureNames.GetQuantity())
        mTextureNames.SetQuantity(index + 1);
    mTextureNames[index] = name;
}

int32_t ShaderEffectDef::GetSamplerTexture(int32_t sampler) const
{
    return sampler >= 0 && sampler < mSamplerTextures.GetQuantity() ? mSamplerTextures[sampler] : -1;
}

void ShaderEffectDef::SetSamplerTexture(int32_t sampler, int32_t texture)
{
    if (sampler < 0)
        return;
    // Sampler 2 on an empty table appends three entries of -1, then the last one takes the
    // texture; samplers 0 and 1 still read as -1.
    while (mSamplerTextures.GetQuantity() <= sampler)
        mSamplerTextures.Append(-1);
    mSamplerTextures[sampler] = texture;
}

bool ShaderEffectDef::AllSamplersAssigned() const
{
    return mSamplerTextures.GetQuantity() == mTextureNames.GetQuantity();
}

void ShaderEffectDef::Load(Stream& stream, StreamLink& link)
{
    ShaderDef::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.ReadString(mEffectFileName);
    // The old names go before the count is read, so a refused count leaves an empty list and not
    // stale names.
    mTextureNames.SetQuantity(0);
    int32_t count = 0;
    // Each name takes at least its four-byte length.
    if (!stream.ReadCount(count, 4, "ShaderEffectDef texture name"))
        return;
    // The failure test on each pass ends the loop early on a truncated record, whatever count
    // promised.
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        String name;
        stream.ReadString(name);
        mTextureNames.Append(name);
    }
}

void ShaderEffectDef::Save(Stream& stream)
{
    ShaderDef::Save(stream);
    stream.WriteString(mEffectFileName);
    stream.Write4(mTextureNames.GetQuantity());
    for (const String& name : mTextureNames)
        stream.WriteString(name);
}

int32_t ShaderEffectDef::GetMemoryUsed() const
{
    int32_t used = ShaderDef::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShaderEffectDef) - sizeof(ShaderDef)) +
                   mEffectFileName.GetLength() + 4 * mSamplerTextures.GetQuantity();
    for (const String& name : mTextureNames)
        used += static_cast<int32_t>(sizeof(String)) + name.GetLength();
    return used;
}

int32_t ShaderEffectDef::GetDiskUsed(const Stream& stream) const
{
    // Eight covers the length word of the effect file name and the name count; texture names of 2
    // and 1 characters then add 6 and 5.
    int32_t used = ShaderDef::GetDiskUsed(stream) + 8 + mEffectFileName.GetLength();
    for (const String& name : mTextureNames)
        used += 4 + name.GetLength();
    return used;
}

} // namespace Ro3
