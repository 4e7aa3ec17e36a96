/*
 * Reads, links, registers and writes the older texture record, in which blending and sampling
 * words are mixed. A load reads the base part, then the words, and changes the texture's own words
 * only once they have passed their checks. The image definition is known only by its id until Link
 * resolves it. The load and Save must keep the same order of words.
 */
#include "render/textures/Texture.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/textures/TexParams.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Texture, "Ro3.Texture", SceneObject);
RO3_REGISTER_FACTORY(Texture);

Texture::Texture(bool isRenderTarget)
    : CorrectionHint(TexParams::CH_NICEST), ApplyMode(BlendParams::AM_REPLACE), WrapS(TexParams::WM_CLAMP_TO_EDGE),
      WrapT(TexParams::WM_CLAMP_TO_EDGE), MagFilter(TexParams::MG_LINEAR), MinFilter(TexParams::MN_LINEAR_LINEAR),
      TexGenMode(TexParams::TG_NONE), BlendColor(0.0f, 0.0f, 0.0f, 0.0f), BorderColor(TexParams::NO_BORDER_COLOR),
      LodBias(0.0f), Width(0), Height(0), ExtraWord(0), Format(0), mIsRenderTarget(isRenderTarget)
{
    // The combine words are copied from a default blending block, so both classes start from the
    // same set.
    const BlendParams defaults;
    for (int32_t i = 0; i < BlendParams::COMBINE_QUANTITY; ++i)
        Combine[i] = defaults.Combine[i];
}

Texture::~Texture() = default;

// A bad record is also marked as failed on the stream, so the answer can be dropped here.
void Texture::Load(Stream& stream, StreamLink& link) { LoadTexturePart(stream, link); }

bool Texture::LoadTexturePart(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return false;
    // The bias came with version 1.1: with sixteen combine words the record takes 132 bytes from
    // then on and 128 before. The size is checked first, so a short record fails before any of
    // these words is read.
    const bool withBias = !(stream.GetVersion() < StreamVersion(1, 1));
    const int32_t needed = withBias ? RECORD_BYTES : RECORD_BYTES_BEFORE_1_1;
    if (stream.GetRemaining() < needed) {
        LogError("Texture::Load: the record of '%s' needs %d bytes, %d left", GetName().GetText(), needed,
                 stream.GetRemaining());
        stream.FailLoad();
        return false;
    }
    // Temporary blocks, so that a failed read or a word outside its table leaves the texture's own
    // words as they were.
    TexParams sampling;
    BlendParams blending;
    stream.Read4(sampling.CorrectionHint);
    stream.Read4(blending.ApplyMode);
    stream.Read4(sampling.WrapS);
    stream.Read4(sampling.WrapT);
    stream.Read4(sampling.MagFilter);
    stream.Read4(sampling.MinFilter);
    stream.Read4(sampling.TexGenMode);
    ReadColorRGBA(stream, blending.BlendColor);
    ReadColorRGBA(stream, sampling.BorderColor);
    stream.Read4Array(BlendParams::COMBINE_QUANTITY, blending.Combine);
    sampling.LodBias = 0.0f;
    if (withBias)
        stream.Read4(sampling.LodBias);
    uint32_t definitionId = 0;
    stream.Read4(definitionId);
    // Link takes this id up through LinkNext. The base part goes first in both methods, and that
    // order has to stay matched.
    link.Add(definitionId);
    if (stream.HasLoadFailed())
        return false;
    const char* problem = nullptr;
    // The record has no anisotropy word, so that check is off. The sampling test resets problem
    // but runs only when the blending test has passed, so the text logged belongs to the test that
    // failed.
    if (!blending.IsValid(problem) || !sampling.IsValid(problem, false)) {
        LogError("Texture::Load: '%s' has a %s outside its table", GetName().GetText(), problem);
        stream.FailLoad();
        return false;
    }
    CorrectionHint = sampling.CorrectionHint;
    ApplyMode = blending.ApplyMode;
    WrapS = sampling.WrapS;
    WrapT = sampling.WrapT;
    MagFilter = sampling.MagFilter;
    MinFilter = sampling.MinFilter;
    TexGenMode = sampling.TexGenMode;
    BlendColor = blending.BlendColor;
    BorderColor = sampling.BorderColor;
    for (int32_t i = 0; i < BlendParams::COMBINE_QUANTITY; ++i)
        Combine[i] = blending.Combine[i];
    LodBias = sampling.LodBias;
    LogWarning("WARNING: loaded Ro3::Texture '%s', please convert to LTexture", GetName().GetText());
    return true;
}

void Texture::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    link.LinkNext(stream, mImageDefinition);
}

bool Texture::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // When the base part refuses, the definition is not registered either and the caller gets the
    // refusal.
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mImageDefinition.Get(), this, referenceText);
    return true;
}

void Texture::Save(Stream& stream)
{
    // Width, Height, Format and the render-target flag are not written, so a texture read back
    // keeps what its constructor gave them.
    SceneObject::Save(stream);
    stream.Write4(CorrectionHint);
    stream.Write4(ApplyMode);
    stream.Write4(WrapS);
    stream.Write4(WrapT);
    stream.Write4(MagFilter);
    stream.Write4(MinFilter);
    stream.Write4(TexGenMode);
    WriteColorRGBA(stream, BlendColor);
    WriteColorRGBA(stream, BorderColor);
    stream.Write4Array(BlendParams::COMBINE_QUANTITY, Combine);
    stream.Write4(LodBias);
    stream.WritePointer(mImageDefinition.Get());
}

int32_t Texture::GetMemoryUsed() const
{
    // The image definition counts only as the pointer held here, not with its own size.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Texture) - sizeof(SceneObject));
}

int32_t Texture::GetDiskUsed(const Stream& stream) const
{
    const bool withBias = !(stream.GetVersion() < StreamVersion(1, 1));
    return SceneObject::GetDiskUsed(stream) + (withBias ? RECORD_BYTES : RECORD_BYTES_BEFORE_1_1);
}

} // namespace Ro3
