/*
 * Extends the legacy texture with two stored words. Load and Save let the base texture handle its
 * part first and then move the second word before the first, the reverse of their declaration
 * order.
 */
#include "render/textures/DepthTexture.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DepthTexture, "Ro3.DepthTexture", Texture);
RO3_REGISTER_FACTORY(DepthTexture);

namespace {
const int32_t kDepthRecordBytes = 8;
} // namespace

DepthTexture::DepthTexture() : FirstWord(512), SecondWord(0) { ApplyMode = BlendParams::AM_MODULATE; }

DepthTexture::~DepthTexture() = default;

void DepthTexture::Load(Stream& stream, StreamLink& link)
{
    if (!LoadTexturePart(stream, link))
        return;
    // Checking the length before either read keeps both words at their old values when the record
    // is cut short.
    if (stream.GetRemaining() < kDepthRecordBytes) {
        LogError("DepthTexture::Load: the record of '%s' needs %d bytes, %d left", GetName().GetText(),
                 kDepthRecordBytes, stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    stream.Read4(SecondWord);
    stream.Read4(FirstWord);
}

void DepthTexture::Save(Stream& stream)
{
    Texture::Save(stream);
    stream.Write4(SecondWord);
    stream.Write4(FirstWord);
}

// The two words take the same 8 bytes in memory as in the file.
int32_t DepthTexture::GetMemoryUsed() const { return Texture::GetMemoryUsed() + kDepthRecordBytes; }

int32_t DepthTexture::GetDiskUsed(const Stream& stream) const
{
    return Texture::GetDiskUsed(stream) + kDepthRecordBytes;
}

} // namespace Ro3
