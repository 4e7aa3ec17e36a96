#include "render/LockableEffect.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Effect.h"
#include "render/Renderer.h"

#include <algorithm>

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

LockableEffect::LockableEffect(const Effect& effect, int32_t hint) : LockableEffect()
{
    SetName(effect.GetName());
    ConvertVertexData(effect, hint);
}

void LockableEffect::ConvertVertexData(const Effect& effect, int32_t hint)
{
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    int32_t vertexCount = -1;
    bool shared = true;
    ColorRGBAArray* rgba = effect.GetColorRGBAs();
    ColorRGBArray* rgb = rgba == nullptr ? effect.GetColorRGBs() : nullptr;
    if (rgba != nullptr) {
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, hint, rgba->GetName());
        vertexCount = rgba->GetQuantity();
        shared = shared && rgba->GetExternal() != 0;
    } else if (rgb != nullptr) {
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, hint, rgb->GetName());
        vertexCount = rgb->GetQuantity();
        shared = shared && rgb->GetExternal() != 0;
    }
    for (int32_t unit = 0; unit < effect.GetUVQuantity(); ++unit) {
        const Vector2fArray* uvs = effect.GetUVs(unit);
        if (uvs == nullptr)
            continue;
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, unit, hint, uvs->GetName());
        vertexCount = uvs->GetQuantity();
        shared = shared && uvs->GetExternal() != 0;
    }
    if (declaration->GetElementQuantity() == 0 || vertexCount < 0)
        vertexCount = 0;
    mVertexData = new VertexInterface(declaration, vertexCount);
    mVertexData->SetName(GetName() + "-eVI");
    mVertexData->SetShared(shared);

    if (rgba != nullptr || rgb != nullptr) {
        // Memory accesses pack in the default order, red in the lowest byte,
        // which both renderers read.
        if (VertexAccess* colors = mVertexData->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, true)) {
            const int32_t sourceCount = rgba != nullptr ? rgba->GetQuantity() : rgb->GetQuantity();
            const int32_t count = std::min(sourceCount, colors->GetQuantity());
            for (int32_t i = 0; i < count; ++i) {
                if (rgba != nullptr) {
                    colors->SetColor(i, rgba->GetData()[i]);
                } else {
                    const ColorRGB& color = rgb->GetData()[i];
                    colors->SetColor(i, ColorRGBA(color.r, color.g, color.b, 1.0f));
                }
            }
            mVertexData->ReleaseVertexAccess(colors);
        }
    }
    for (int32_t unit = 0; unit < effect.GetUVQuantity(); ++unit) {
        const Vector2fArray* uvs = effect.GetUVs(unit);
        if (uvs == nullptr)
            continue;
        VertexAccess* target = mVertexData->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, unit, true);
        if (target == nullptr)
            continue;
        const int32_t count = std::min(uvs->GetQuantity(), target->GetQuantity());
        for (int32_t i = 0; i < count; ++i) {
            float* pair = target->Get<float>(i);
            pair[0] = uvs->GetData()[i].x;
            pair[1] = uvs->GetData()[i].y;
        }
        mVertexData->ReleaseVertexAccess(target);
    }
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
