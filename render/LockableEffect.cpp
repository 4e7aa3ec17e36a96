#include "render/LockableEffect.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LockableEffect, "Ro3.LockableEffect", SceneObject);
RO3_REGISTER_FACTORY(LockableEffect);

namespace {
bool HasEnabledFlag(const Stream& stream) { return stream.GetVersion().GetValue() >= 109; }
} // namespace

LockableEffect::LockableEffect() : mEnabled(true), mTexturesToSkip(0) {}

LockableEffect::LockableEffect(VertexInterface* vertexData, ShaderDef* shaderDefinition)
    : mVertexData(vertexData), mShaderDef(shaderDefinition), mEnabled(true), mTexturesToSkip(0)
{
}

LockableEffect::~LockableEffect()
{
    if (Renderer* renderer = Renderer::GetCurrent())
        renderer->RemoveEffect(this);
}

Ptr<LockableEffect> LockableEffect::Clone() const
{
    Ptr<LockableEffect> clone(new LockableEffect());
    CopyTo(*clone);
    return clone;
}

void LockableEffect::Bind(Renderer* renderer)
{
    if (renderer != nullptr && mShaderDef)
        mShaderDef->Bind(renderer);
}

void LockableEffect::Unbind()
{
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer == nullptr)
        return;
    if (mShaderDef)
        mShaderDef->Unbind();
    if (mVertexData)
        mVertexData->ReleaseHardwareBuffer();
    renderer->RemoveEffect(this);
}

void LockableEffect::CopyTo(LockableEffect& target) const
{
    if (&target == this)
        return;
    target.mVertexData = mVertexData;
    target.mShaderDef = mShaderDef;
}

bool LockableEffect::IsEqual(const LockableEffect* other) const
{
    if (other == nullptr || other->GetTextureQuantity() != GetTextureQuantity())
        return false;
    if (mShaderDef || other->mShaderDef) {
        if (!mShaderDef || !other->mShaderDef || !mShaderDef->IsEqual(other->mShaderDef.Get()))
            return false;
    }
    if (!mVertexData && !other->mVertexData)
        return true;
    if (!mVertexData || !other->mVertexData)
        return false;
    const VertexDeclaration* mine = mVertexData->GetDeclaration();
    const VertexDeclaration* theirs = other->mVertexData->GetDeclaration();
    if (mine == nullptr || theirs == nullptr)
        return mine == theirs;
    return mine->IsEqual(theirs);
}

void LockableEffect::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    mTexturesToSkip = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
    stream.Read4(id);
    link.Add(id);
    int32_t textures = 0;
    if (!stream.ReadCount(textures, TEXTURE_RECORD_BYTES, "LockableEffect texture"))
        return;
    for (int32_t i = 0; i < textures; ++i) {
        stream.Read4(id);
        link.Add(id);
        uint8_t transform[TEXTURE_RECORD_BYTES - 4];
        stream.ReadBytes(TEXTURE_RECORD_BYTES - 4, transform);
    }
    mTexturesToSkip = textures;
    if (HasEnabledFlag(stream)) {
        uint8_t enabled = 1;
        stream.ReadBytes(1, &enabled);
        mEnabled = enabled != 0;
    }
}

void LockableEffect::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    link.LinkNext(stream, mVertexData);
    link.LinkNext(stream, mShaderDef);
    for (int32_t i = 0; i < mTexturesToSkip; ++i) {
        Ptr<Object> texture;
        link.LinkNext(stream, texture);
    }
    mTexturesToSkip = 0;
}

bool LockableEffect::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mVertexData.Get(), this, referenceText);
    stream.RegisterReference(mShaderDef.Get(), this, referenceText);
    return true;
}

void LockableEffect::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WritePointer(mVertexData.Get());
    stream.WritePointer(mShaderDef.Get());
    stream.Write4(GetTextureQuantity());
    if (HasEnabledFlag(stream)) {
        const uint8_t enabled = mEnabled ? 1 : 0;
        stream.WriteBytes(1, &enabled);
    }
}

int32_t LockableEffect::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(LockableEffect) - sizeof(SceneObject));
}

int32_t LockableEffect::GetDiskUsed(const Stream& stream) const
{
    return SceneObject::GetDiskUsed(stream) + 12 + TEXTURE_RECORD_BYTES * GetTextureQuantity() +
           (HasEnabledFlag(stream) ? 1 : 0);
}

} // namespace Ro3
