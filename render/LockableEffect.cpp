/*
 * Holds what a mesh is drawn with: vertex data, a shader definition, and textures with transforms
 * under the same index. An effect is built empty, converted from a classic effect, cloned or
 * streamed; in streaming, Load queues ids, Link collects the objects, and OnLinked then converts
 * the legacy textures of older files. Bind ties the effect to one renderer at a time, and Unbind
 * and the destructor take it off that renderer's list. The shader queries at the end tell whether
 * the definition has loaded programs or a valid effect behind it.
 */
#include "render/LockableEffect.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Effect.h"
#include "render/Renderer.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/textures/TextureManager.h"

#include <algorithm>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LockableEffect, "Ro3.LockableEffect", SceneObject);
RO3_REGISTER_FACTORY(LockableEffect);

namespace {

// From version 109 on the record ends with one byte for the enabled flag. Load, Save and
// GetDiskUsed all ask here, so that they agree on the record's length.
bool HasEnabledFlag(const Stream& stream) { return stream.GetVersion().GetValue() >= 109; }

// Older files reference legacy textures, converted once the file is linked.
bool HasLockableTextures(const Stream& stream) { return stream.GetVersion().GetValue() >= 108; }

// One list entry (object and link) of the 32-bit layout the figures count.
const int32_t kLockableListEntryBytes = 8;

// A texture saved without a transform of its own.
constexpr TextureTransform kUnsetTransform = TextureTransform::Identity(0.0f, 0);

void ReadFloats(Stream& stream, float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        stream.Read4(values[i]);
}

void WriteFloats(Stream& stream, const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        stream.Write4(values[i]);
}

// Passes a null renderer on as a null manager, so that Bind and Unbind need one test for both
// cases.
TextureManager* ManagerOf(Renderer* renderer) { return renderer != nullptr ? renderer->GetTextureManager() : nullptr; }

} // namespace

LockableEffect::LockableEffect()
    : mPendingLegacy(0, 1), mTextures(8, 8), mTransforms(0, 1), mEnabled(true), mTexturesToLink(0)
{
}

LockableEffect::LockableEffect(VertexInterface* vertexData, ShaderDef* shaderDefinition) : LockableEffect()
{
    mVertexData = vertexData;
    mShaderDef = shaderDefinition;
}

LockableEffect::LockableEffect(const Effect& effect, int32_t hint) : LockableEffect()
{
    // The name is set before the conversion, because ConvertVertexData builds the vertex data's
    // name from it.
    SetName(effect.GetName());
    for (int32_t i = 0; i < effect.GetTextureQuantity(); ++i) {
        // A legacy slot that did not link still gives a texture: the empty one.
        Ptr<LTexture> texture(new LTexture(effect.GetTexture(i)));
        AppendTexture(texture.Get());
    }
    ConvertVertexData(effect, hint);
}

// Works in two passes: the first declares one element per source array and settles the vertex
// count, the second opens each element and copies the values. The vertex data is created in
// between, once the layout is complete.
void LockableEffect::ConvertVertexData(const Effect& effect, int32_t hint)
{
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    int32_t vertexCount = -1;
    // Stays true while each source array found reports itself external; a single one that does not
    // makes the whole vertex data unshared.
    bool shared = true;
    ColorRGBAArray* rgba = effect.GetColorRGBAs();
    // RGBA colours win: when both arrays are present, the RGB one is neither declared nor copied.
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
        // A missing array leaves a gap instead of moving later units down: arrays at units 0 and 2
        // become texture coordinates 0 and 2, and the second pass looks them up by the same
        // numbers.
        if (uvs == nullptr)
            continue;
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, unit, hint, uvs->GetName());
        vertexCount = uvs->GetQuantity();
        shared = shared && uvs->GetExternal() != 0;
    }
    // With no source array the count is still -1 here. Vertex data is created all the same, with 0
    // vertices.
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
            // The vertex count comes from the last array declared, so this array may be longer:
            // with 100 colours and 80 coordinate pairs, 80 colours are copied.
            const int32_t count = std::min(sourceCount, colors->GetQuantity());
            for (int32_t i = 0; i < count; ++i) {
                if (rgba != nullptr) {
                    colors->SetColor(i, rgba->GetData()[i]);
                } else {
                    const ColorRGB& color = rgb->GetData()[i];
                    // RGB colours carry no alpha; 1.0 makes the vertex opaque.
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
        // Bounded by both sides for the same reason as the colours, since the coordinate arrays
        // may differ in length.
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
    if (Renderer* renderer = mRenderer.ForRelease())
        renderer->RemoveEffect(this);
}

Ptr<LockableEffect> LockableEffect::Clone() const
{
    // The clone shares vertex data, shader definition and textures with this effect. It starts
    // without a renderer and needs a Bind of its own.
    Ptr<LockableEffect> clone(new LockableEffect());
    CopyTo(*clone);
    return clone;
}

void LockableEffect::Bind(Renderer* renderer)
{
    if (renderer == nullptr)
        return;
    // One renderer's list at a time, so that the release reaches the list
    // that holds the effect.
    Renderer* previous = mRenderer.Get();
    if (previous != nullptr && previous != renderer)
        previous->RemoveEffect(this);
    mRenderer = RendererHold(renderer);
    // Without a texture manager the textures alone are skipped; the shader definition is bound
    // either way.
    if (TextureManager* manager = ManagerOf(renderer)) {
        for (int32_t i = 0; i < mTextures.GetQuantity(); ++i) {
            if (mTextures[i])
                manager->Bind(mTextures[i].Get(), false);
        }
    }
    if (mShaderDef)
        mShaderDef->Bind(renderer);
}

void LockableEffect::Unbind()
{
    // With no renderer there is nothing to give back. The effect keeps its references to textures,
    // shader definition and vertex data, so it can be bound again later.
    Renderer* renderer = mRenderer.ForRelease();
    if (renderer == nullptr)
        return;
    if (TextureManager* manager = ManagerOf(renderer)) {
        for (int32_t i = 0; i < mTextures.GetQuantity(); ++i) {
            if (mTextures[i])
                manager->Unbind(mTextures[i].Get());
        }
    }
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
    // Textures are appended without their transforms: GetTextureTransform answers null for the new
    // slots until one is set or a later AppendTexture fills them. The target's name, enabled flag
    // and renderer stay its own.
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i)
        target.mTextures.Append(mTextures[i]);
}

LTexture* LockableEffect::GetTexture(int32_t index) const
{
    if (index < 0 || index >= mTextures.GetQuantity())
        return nullptr;
    return mTextures[index].Get();
}

void LockableEffect::AppendTexture(LTexture* texture)
{
    // Transforms are index-parallel to the textures: a texture appended after
    // copied ones without transforms fills their places with unset ones.
    while (mTransforms.GetQuantity() < mTextures.GetQuantity())
        mTransforms.Append(kUnsetTransform);
    // Two copied textures without transforms and one appended here end as three textures with the
    // transforms unset, unset, identity.
    mTextures.Append(Ptr<LTexture>(texture));
    mTransforms.Append(TextureTransform::Identity());
}

// Replaces the texture of an existing slot and leaves its transform alone; the list does not grow,
// so an index past the end is refused.
bool LockableEffect::SetTexture(int32_t index, LTexture* texture)
{
    if (index < 0 || index >= mTextures.GetQuantity())
        return false;
    mTextures[index] = Ptr<LTexture>(texture);
    return true;
}

// Null is also possible for a valid texture index, when that slot has no transform yet. The
// pointer leads into the list, so don't keep it across calls that append to or reload it.
const TextureTransform* LockableEffect::GetTextureTransform(int32_t index) const
{
    if (index < 0 || index >= mTransforms.GetQuantity())
        return nullptr;
    return &mTransforms[index];
}

void LockableEffect::SetTextureTransform(int32_t index, const TextureTransform& transform)
{
    if (index < 0 || index >= mTextures.GetQuantity())
        return;
    // Setting slot 2 when there are no transforms appends three unset ones and then overwrites the
    // last, so slots 0 and 1 read as unset.
    while (mTransforms.GetQuantity() <= index)
        mTransforms.Append(kUnsetTransform);
    mTransforms[index] = transform;
}

namespace {

// Two empty slots count as the same; an empty one never equals a filled one.
bool SameTexture(const LTexture* mine, const LTexture* theirs)
{
    if (mine == theirs)
        return true;
    return mine != nullptr && theirs != nullptr && mine->IsEqual(theirs);
}

} // namespace

bool LockableEffect::IsEqual(const LockableEffect* other) const
{
    if (other == nullptr || other->GetTextureQuantity() != GetTextureQuantity())
        return false;
    // Each texture of the other effect answers for one texture of this one, so
    // that a repeated texture does not stand in for a different one.
    std::vector<bool> used(static_cast<size_t>(other->mTextures.GetQuantity()), false);
    // The order of the textures does not matter: A, B equals B, A. But A, A differs from A, B,
    // because the second A finds its partner used. As the quantities are equal, checking this one
    // direction is enough.
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i) {
        bool matched = false;
        for (int32_t j = 0; j < other->mTextures.GetQuantity() && !matched; ++j) {
            if (used[static_cast<size_t>(j)] || !SameTexture(mTextures[i].Get(), other->mTextures[j].Get()))
                continue;
            used[static_cast<size_t>(j)] = true;
            matched = true;
        }
        if (!matched)
            return false;
    }
    if (mShaderDef || other->mShaderDef) {
        if (!mShaderDef || !other->mShaderDef || !mShaderDef->IsEqual(other->mShaderDef.Get()))
            return false;
    }
    if (!mVertexData && !other->mVertexData)
        return true;
    if (!mVertexData || !other->mVertexData)
        return false;
    // The vertex layout is compared, not the vertices: the same declaration with other contents
    // still counts as equal. Transforms and the enabled flag play no part either.
    const VertexDeclaration* mine = mVertexData->GetDeclaration();
    const VertexDeclaration* theirs = other->mVertexData->GetDeclaration();
    if (mine == nullptr || theirs == nullptr)
        return mine == theirs;
    return mine->IsEqual(theirs);
}

void LockableEffect::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    mTexturesToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Link appends its textures, while the transforms are read here; both lists have to start at 0
    // for their indices to agree, also when an effect is loaded again.
    mTextures.SetQuantity(0);
    mTransforms.SetQuantity(0);
    mPendingLegacy.SetQuantity(0);
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
    stream.Read4(id);
    link.Add(id);
    int32_t textures = 0;
    if (!stream.ReadCount(textures, TEXTURE_RECORD_BYTES, "LockableEffect texture"))
        return;
    // One record is a reference, 9 + 3 + 3 floats and the dimension: 4 + 60 + 4 = 68 bytes. Save
    // must write the same fields in the same order.
    for (int32_t i = 0; i < textures; ++i) {
        stream.Read4(id);
        link.Add(id);
        TextureTransform transform = kUnsetTransform;
        ReadFloats(stream, transform.rotation, 9);
        ReadFloats(stream, transform.translation, 3);
        ReadFloats(stream, transform.scale, 3);
        stream.Read4(transform.dimension);
        mTransforms.Append(transform);
    }
    // After a refused count this stays 0, so Link adds no textures.
    mTexturesToLink = textures;
    // A file without the byte leaves the flag as it was, which is true for a newly made effect.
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
    const bool lockable = HasLockableTextures(stream);
    for (int32_t i = 0; i < mTexturesToLink; ++i) {
        Ptr<LTexture> texture;
        if (lockable) {
            link.LinkNext(stream, texture);
        } else {
            // The slot waits for the legacy texture to be converted once its
            // own links are resolved.
            Ptr<Texture> legacy;
            link.LinkNext(stream, legacy);
            // Fills the list up to the slot about to be added, so that the legacy texture gets the
            // same index as its slot; OnLinked pairs the two by index.
            while (mPendingLegacy.GetQuantity() < mTextures.GetQuantity())
                mPendingLegacy.Append(Ptr<Texture>());
            mPendingLegacy.Append(legacy);
        }
        // For an older file this is an empty placeholder that OnLinked fills.
        mTextures.Append(texture);
    }
    mTexturesToLink = 0;
}

void LockableEffect::OnLinked()
{
    SceneObject::OnLinked();
    // Files with lockable textures leave the pending list empty, so the loop does not run for
    // them.
    const int32_t count = std::min(mPendingLegacy.GetQuantity(), mTextures.GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        if (mPendingLegacy[i] && !mTextures[i])
            mTextures[i] = new LTexture(mPendingLegacy[i].Get());
    }
    // Lets go of the pending references, so that another call converts nothing twice.
    mPendingLegacy.SetQuantity(0);
}

bool LockableEffect::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mVertexData.Get(), this, referenceText);
    stream.RegisterReference(mShaderDef.Get(), this, referenceText);
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i)
        stream.RegisterReference(mTextures[i].Get(), this, referenceText);
    return true;
}

void LockableEffect::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WritePointer(mVertexData.Get());
    stream.WritePointer(mShaderDef.Get());
    stream.Write4(mTextures.GetQuantity());
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i) {
        stream.WritePointer(mTextures[i].Get());
        // A slot without a transform is written with the unset one, which keeps the records
        // equally long and gives a reloaded effect one transform per texture.
        const TextureTransform* stored = GetTextureTransform(i);
        const TextureTransform& transform = stored != nullptr ? *stored : kUnsetTransform;
        WriteFloats(stream, transform.rotation, 9);
        WriteFloats(stream, transform.translation, 3);
        WriteFloats(stream, transform.scale, 3);
        stream.Write4(transform.dimension);
    }
    if (HasEnabledFlag(stream)) {
        const uint8_t enabled = mEnabled ? 1 : 0;
        stream.WriteBytes(1, &enabled);
    }
}

int32_t LockableEffect::GetMemoryUsed() const
{
    // Counts the list entries and transforms held here, but not the vertex data, shader definition
    // or textures they refer to.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(LockableEffect) - sizeof(SceneObject)) +
           kLockableListEntryBytes * (mTextures.GetQuantity() + mPendingLegacy.GetQuantity()) +
           static_cast<int32_t>(sizeof(TextureTransform)) * mTransforms.GetQuantity();
}

int32_t LockableEffect::GetDiskUsed(const Stream& stream) const
{
    // Two references and the texture count make the 12 bytes. With two 68-byte texture records and
    // the flag, the part beyond the base is 12 + 136 + 1 = 149.
    return SceneObject::GetDiskUsed(stream) + 12 + TEXTURE_RECORD_BYTES * GetTextureQuantity() +
           (HasEnabledFlag(stream) ? 1 : 0);
}

bool LockableEffect::HasValidShader() const
{
    const ShaderDef* definition = mShaderDef.Get();
    if (definition == nullptr)
        return false;
    // A program definition needs both its vertex and its pixel program present and loaded. Any
    // other class goes to HasShaderEffect, which answers false unless it is an effect definition.
    if (definition->IsDerived(ShaderProgramDef::TYPE)) {
        const auto* programs = static_cast<const ShaderProgramDef*>(definition);
        return programs->GetVertexProgram() != nullptr && programs->GetVertexProgram()->IsLoaded() &&
               programs->GetPixelProgram() != nullptr && programs->GetPixelProgram()->IsLoaded();
    }
    return HasShaderEffect();
}

bool LockableEffect::HasShaderEffect() const
{
    const ShaderDef* definition = mShaderDef.Get();
    if (definition == nullptr || !definition->IsDerived(ShaderEffectDef::TYPE))
        return false;
    // The type check above makes the cast possible. A valid effect whose technique is 0 still
    // counts as having none to draw with.
    const CgEffect* effect = static_cast<const ShaderEffectDef*>(definition)->GetEffect();
    return effect != nullptr && effect->IsValid() && effect->GetTechnique() != 0;
}

} // namespace Ro3
