/*
 * Keeps the references of a scene-file effect to its colours, textures and coordinate arrays, and
 * carries them through copying and streaming. Loading takes two passes: Load queues the ids of the
 * referenced objects and remembers the list lengths, then Link takes the objects out in the same
 * order. Register and Save walk the references in that order too, and the disk figure follows the
 * record that Save writes.
 */
#include "render/Effect.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Effect, "Ro3.Effect", SceneObject);
RO3_REGISTER_FACTORY(Effect);

namespace {
// One list entry (object and link) of the 32-bit layout the figures count.
const int32_t kListEntryBytes = 8;
} // namespace

Effect::Effect() : mTextures(8, 8), mUVs(8, 8), mWord(0), mTexturesToLink(0), mUVsToLink(0) {}

Effect::~Effect() = default;

Ptr<Effect> Effect::Clone() const
{
    // Made from the runtime type, so that a derived effect clones into its own class; the virtual
    // CopyTo then fills in the derived fields as well.
    const Ptr<Object> made(NewFromRtti(GetType()));
    if (!made || !made->IsDerived(Effect::TYPE))
        return Ptr<Effect>();
    Ptr<Effect> clone(static_cast<Effect*>(made.Get()));
    CopyTo(*clone);
    return clone;
}

bool Effect::IsSupported() const { return true; }

void Effect::CopyTo(Effect& target) const
{
    if (&target == this)
        return;
    target.mColorRGBs = mColorRGBs;
    target.mColorRGBAs = mColorRGBAs;
    // The lists grow instead of being replaced: a target with 2 textures that takes 3 ends with 5.
    // Pointers are copied, so both effects share the arrays behind them.
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i)
        target.mTextures.Append(mTextures[i]);
    for (int32_t i = 0; i < mUVs.GetQuantity(); ++i)
        target.mUVs.Append(mUVs[i]);
    target.mWord = mWord;
}

void Effect::AppendTexture(Texture* texture) { mTextures.Append(Ptr<Texture>(texture)); }

Texture* Effect::GetTexture(int32_t index) const
{
    if (index < 0 || index >= mTextures.GetQuantity())
        return nullptr;
    return mTextures[index].Get();
}

Vector2fArray* Effect::GetUVs(int32_t index) const
{
    if (index < 0 || index >= mUVs.GetQuantity())
        return nullptr;
    return mUVs[index].Get();
}

void Effect::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Cleared ahead of the early returns, so that a failed load leaves no old counts for Link to
    // act on.
    mTexturesToLink = 0;
    mUVsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
    stream.Read4(id);
    link.Add(id);
    int32_t textures = 0;
    if (!stream.ReadCount(textures, 4, "Effect texture"))
        return;
    for (int32_t i = 0; i < textures; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    int32_t uvs = 0;
    if (!stream.ReadCount(uvs, 4, "Effect texture coordinate"))
        return;
    for (int32_t i = 0; i < uvs; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    // Set once both lists are read: a refusal at either count leaves both at 0, and Link appends
    // nothing.
    mTexturesToLink = textures;
    mUVsToLink = uvs;
}

void Effect::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    link.LinkNext(stream, mColorRGBs);
    link.LinkNext(stream, mColorRGBAs);
    // One LinkNext answers one id queued by Load. An entry without an object is appended too,
    // which keeps the indices as the file has them.
    for (int32_t i = 0; i < mTexturesToLink; ++i) {
        Ptr<Texture> texture;
        link.LinkNext(stream, texture);
        mTextures.Append(texture);
    }
    for (int32_t i = 0; i < mUVsToLink; ++i) {
        Ptr<Vector2fArray> uvs;
        link.LinkNext(stream, uvs);
        mUVs.Append(uvs);
    }
    mTexturesToLink = 0;
    mUVsToLink = 0;
}

bool Effect::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mColorRGBs.Get(), this, referenceText);
    stream.RegisterReference(mColorRGBAs.Get(), this, referenceText);
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i)
        stream.RegisterReference(mTextures[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mUVs.GetQuantity(); ++i)
        stream.RegisterReference(mUVs[i].Get(), this, referenceText);
    return true;
}

void Effect::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WritePointer(mColorRGBs.Get());
    stream.WritePointer(mColorRGBAs.Get());
    stream.Write4(mTextures.GetQuantity());
    for (int32_t i = 0; i < mTextures.GetQuantity(); ++i)
        stream.WritePointer(mTextures[i].Get());
    stream.Write4(mUVs.GetQuantity());
    for (int32_t i = 0; i < mUVs.GetQuantity(); ++i)
        stream.WritePointer(mUVs[i].Get());
}

int32_t Effect::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Effect) - sizeof(SceneObject)) +
           kListEntryBytes * (mTextures.GetQuantity() + mUVs.GetQuantity());
}

int32_t Effect::GetDiskUsed(const Stream& stream) const
{
    // Two references and two counts make the 16 bytes; with 2 textures and 1 coordinate array the
    // part beyond the base is 16 + 4 x 3 = 28.
    return SceneObject::GetDiskUsed(stream) + 16 + 4 * (mTextures.GetQuantity() + mUVs.GetQuantity());
}

} // namespace Ro3
