/*
 * Holds a texture's blend settings, sampling settings, size and image source, and guards them with
 * four lock flags. An acquire call tests and sets its flag under mLock, but the flag stays set
 * after the mutex is let go, so the holder keeps the lock between calls and must release it.
 * Writers get a pointer to a settings block; the matching release refreshes that block's hash and
 * then the state hash, which covers both blocks, the size and the format. A texture starts from an
 * image definition, a render-target description, a legacy texture or a stream record.
 */
#include "render/textures/LTexture.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"
#include "render/textures/Texture.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LTexture, "Ro3.LTexture", Object);
RO3_REGISTER_FACTORY(LTexture);

namespace {
// Fields of the 32-bit layout the memory figure counts.
const int32_t kTextureMemoryBytes = 224;

using Guard = std::lock_guard<std::recursive_mutex>;
} // namespace

LTexture::LTexture(ImageDefinition* definition)
    : mStateHash(0), mTextureType(TT_2D), mDepthBuffer(0), mWidth(0), mHeight(0), mDepth(1), mFormat(0),
      mIsRenderTarget(false), mIsShared(true), mImageDefinition(definition), mUsedThisFrame(false),
      mDataLocked(false), mRendererLocked(false), mBlendParamsLocked(false), mTexParamsLocked(false),
      mRenderer(nullptr)
{
    ComputeHashes();
}

// A render target is given no image definition, and this is the only constructor that starts with
// mIsShared false.
LTexture::LTexture(int32_t textureType, int32_t format, int32_t depthBuffer, int32_t width, int32_t height,
                   int32_t depth)
    : mStateHash(0), mTextureType(textureType), mDepthBuffer(depthBuffer), mWidth(width), mHeight(height),
      mDepth(depth), mFormat(format), mIsRenderTarget(true), mIsShared(false), mUsedThisFrame(false),
      mDataLocked(false), mRendererLocked(false), mBlendParamsLocked(false), mTexParamsLocked(false),
      mRenderer(nullptr)
{
    ComputeHashes();
}

LTexture::LTexture(const Texture* legacy)
    : mStateHash(0), mTextureType(TT_2D), mDepthBuffer(0), mWidth(1), mHeight(1), mDepth(1), mFormat(0),
      mIsRenderTarget(false), mIsShared(true), mUsedThisFrame(false), mDataLocked(false), mRendererLocked(false),
      mBlendParamsLocked(false), mTexParamsLocked(false), mRenderer(nullptr)
{
    // Null is allowed and gives a 1 x 1 texture named "empty" with default settings. The hashes
    // are computed here too, because the early return skips the call at the end.
    if (legacy == nullptr) {
        SetName("empty");
        ComputeHashes();
        return;
    }
    mBlendParams.ApplyMode = legacy->ApplyMode;
    mBlendParams.BlendColor = legacy->BlendColor;
    for (int32_t i = 0; i < BlendParams::COMBINE_QUANTITY; ++i)
        mBlendParams.Combine[i] = legacy->Combine[i];
    mTexParams.CorrectionHint = legacy->CorrectionHint;
    mTexParams.WrapS = legacy->WrapS;
    mTexParams.WrapT = legacy->WrapT;
    mTexParams.MagFilter = legacy->MagFilter;
    mTexParams.MinFilter = legacy->MinFilter;
    mTexParams.TexGenMode = legacy->TexGenMode;
    mTexParams.BorderColor = legacy->BorderColor;
    // NO_BORDER_COLOR marks a legacy texture without a border colour of its own, so opaque white
    // takes its place.
    if (mTexParams.BorderColor == TexParams::NO_BORDER_COLOR)
        mTexParams.BorderColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mTexParams.LodBias = legacy->LodBias;
    mTexParams.Anisotropy = TexParams::AN_MEDIUM;
    mFormat = legacy->Format;
    mWidth = legacy->Width;
    mHeight = legacy->Height;
    mIsRenderTarget = legacy->IsRenderTarget();
    mImageDefinition = legacy->GetImageDefinition();
    SetName(legacy->GetName());
    if (mImageDefinition == nullptr)
        LogWarning("LTexture: legacy texture ImageDefinition is NULL");
    ComputeHashes();
}

LTexture::~LTexture()
{
    if (mRendererLocked)
        LogErrorTo(gLogRenderer2, "~LTexture: ERROR, renderer lock still active");
    if (mBlendParamsLocked)
        LogErrorTo(gLogRenderer2, "~LTexture: ERROR, blend params lock still active");
    if (mTexParamsLocked)
        LogErrorTo(gLogRenderer2, "~LTexture: ERROR, texture params lock still active");
    if (mDataLocked)
        LogErrorTo(gLogRenderer2, "~LTexture: ERROR, texture image data lock still active");
    // Unbinding happens in the destructor body, while the members are still alive for the manager
    // to use; a texture without a renderer or manager skips it.
    if (mRenderer != nullptr && mRenderer->GetTextureManager() != nullptr)
        mRenderer->GetTextureManager()->Unbind(this);
}

// Compares the settings and the image source; size, format and the render-target flag play no
// part.
bool LTexture::IsEqual(const LTexture* other) const
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // The hashes are only a quick key: different blocks can share one.
    if (!mBlendParams.HasSameCombination(other->mBlendParams) || !mTexParams.HasSameFields(other->mTexParams))
        return false;
    const ImageDefinition* mine = mImageDefinition.Get();
    const ImageDefinition* theirs = other->mImageDefinition.Get();
    // File images match by their two file names, so separate definitions of the same files count
    // as equal. Other kinds must be the same object, and two missing definitions also match.
    if (mine != nullptr && theirs != nullptr && mine->IsDerived(FileImageDefinition::TYPE) &&
        theirs->IsDerived(FileImageDefinition::TYPE)) {
        const auto* mineFile = static_cast<const FileImageDefinition*>(mine);
        const auto* theirsFile = static_cast<const FileImageDefinition*>(theirs);
        return mineFile->GetImageFileName() == theirsFile->GetImageFileName() &&
               mineFile->GetAlphaFileName() == theirsFile->GetAlphaFileName();
    }
    return mine == theirs;
}

// ---- The lock flags

BlendParams* LTexture::AcquireBlendParamsLock()
{
    // Refused only while this lock is already held or the renderer lock is on; the sampling and
    // data locks do not stand in its way. The flag records no owner, so a second call from the
    // same thread gets null as well.
    Guard guard(mLock);
    if (mBlendParamsLocked || mRendererLocked)
        return nullptr;
    mBlendParamsLocked = true;
    return &mBlendParams;
}

void LTexture::ReleaseBlendParamsLock()
{
    Guard guard(mLock);
    if (!mBlendParamsLocked) {
        LogErrorTo(gLogRenderer2, "LTexture::ReleaseBlendParamsLock(): Warning, no lock to release");
        return;
    }
    // The holder may have written the block: hashes that stayed behind would
    // let a changed texture pass for its old self.
    mBlendParams.ComputeHash();
    ComputeStateHash();
    mBlendParamsLocked = false;
}

TexParams* LTexture::AcquireTexParamsLock()
{
    Guard guard(mLock);
    if (mTexParamsLocked || mRendererLocked)
        return nullptr;
    mTexParamsLocked = true;
    return &mTexParams;
}

void LTexture::ReleaseTexParamsLock()
{
    Guard guard(mLock);
    if (!mTexParamsLocked) {
        LogErrorTo(gLogRenderer2, "LTexture::ReleaseTexParamsLock(): Warning, no lock to release");
        return;
    }
    mTexParams.ComputeHash();
    ComputeStateHash();
    mTexParamsLocked = false;
}

bool LTexture::AcquireRendererLock()
{
    Guard guard(mLock);
    // The renderer lock excludes the other three in both directions: it needs all of them free,
    // and each of them is refused while it is on.
    if (mRendererLocked || mDataLocked || mBlendParamsLocked || mTexParamsLocked)
        return false;
    mRendererLocked = true;
    return true;
}

void LTexture::ReleaseRendererLock()
{
    Guard guard(mLock);
    if (!mRendererLocked) {
        LogErrorTo(gLogRenderer2, "LTexture::ReleaseRendererLock(): Warning, no lock to release (%s)",
                   GetName().GetText());
        return;
    }
    // No hash is refreshed, since this lock hands out no pointer to write through.
    mRendererLocked = false;
}

LTextureData* LTexture::AcquireLTextureDataLock()
{
    Guard guard(mLock);
    if (mRendererLocked || mDataLocked)
        return nullptr;
    // A texture without a renderer skips the device test; with one, the data is given out only
    // while the device is ready.
    if (mRenderer != nullptr && !mRenderer->IsDeviceReady())
        return nullptr;
    // With no data the answer is null and the flag stays clear, so a caller that got null has
    // nothing to release.
    if (mTextureData)
        mDataLocked = true;
    return mTextureData.Get();
}

void LTexture::ReleaseLTextureDataLock()
{
    Guard guard(mLock);
    if (!mDataLocked) {
        LogErrorTo(gLogRenderer2, "LTexture::ReleaseLTextureDataLock(): Warning, no lock to release");
        return;
    }
    mDataLocked = false;
}

bool LTexture::IsLocked()
{
    Guard guard(mLock);
    return mDataLocked || mRendererLocked || mBlendParamsLocked || mTexParamsLocked;
}

// ---- The rest of the interface

void LTexture::SetApplyMode(int32_t mode)
{
    // Goes through the lock so that the release brings the hashes up to date. When the lock is
    // refused, the mode stays as it was and the caller is not told.
    BlendParams* blending = AcquireBlendParamsLock();
    if (blending == nullptr)
        return;
    blending->ApplyMode = mode;
    ReleaseBlendParamsLock();
}

void LTexture::SetTextureData(LTextureData* data)
{
    Guard guard(mLock);
    if (mDataLocked || mRendererLocked)
        LogErrorTo(gLogRenderer2, "LTexture::SetTextureData: texture is locked, cannot set data");
    mTextureData = data;
}

void LTexture::SetShared(bool shared)
{
    if (mTextureData)
        LogError("LTexture::SetShared(): error, texture already bound");
    mIsShared = shared;
}

void LTexture::Invalidate()
{
    // The mutex is recursive, so code called from here can enter this texture's locking methods
    // again on the same thread. Without a manager the data reference is simply dropped.
    Guard guard(mLock);
    TextureManager* manager = mRenderer != nullptr ? mRenderer->GetTextureManager() : nullptr;
    if (manager != nullptr)
        manager->InvalidateTexture(this);
    else
        mTextureData = nullptr;
}

void LTexture::SetTypeFromImage(const Image* image)
{
    // Six faces make a cube; another count, or no image, makes a 2D texture. The type is not part
    // of the state hash, so nothing is recomputed.
    mTextureType = image != nullptr && image->GetFaceQuantity() == 6 ? TT_CUBE : TT_2D;
}

void LTexture::SetSize(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
    ComputeStateHash();
}

void LTexture::ComputeHashes()
{
    mBlendParams.ComputeHash();
    mTexParams.ComputeHash();
    // Reads both block hashes, so it has to come after them.
    ComputeStateHash();
}

void LTexture::ComputeStateHash()
{
    // Each size product wraps in 32 bits and is sign-extended; the sum wraps
    // in 64 bits.
    auto widened = [](uint32_t factor, int32_t value) {
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(factor * static_cast<uint32_t>(value))));
    };
    // A width of 1024 adds 67 * 1024 = 68608. A width of 40,000,000 gives 2,680,000,000, which
    // passes the int32_t limit and is added as -1,614,967,296.
    const uint64_t sum = 59u * static_cast<uint64_t>(mTexParams.Hash) + 61u * static_cast<uint64_t>(mBlendParams.Hash) +
                         widened(67u, mWidth) + widened(71u, mHeight) + widened(73u, mDepth) + widened(79u, mFormat);
    mStateHash = static_cast<int64_t>(sum);
}

// ---- The object file

void LTexture::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The reads below take 84 bytes for the blend block, 48 for the sampling block, 12 for the
    // sizes, 2 for the flags, 4 for the type and 4 for the definition id, 154 in all.
    if (stream.GetRemaining() < RECORD_BYTES) {
        LogErrorTo(gLogRenderer2, "LTexture::Load: the record of '%s' needs %d bytes, %d left", GetName().GetText(),
                   RECORD_BYTES, stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    // The record goes into locals first and reaches the members only after the checks, so a
    // rejected one leaves the settings, size and flags unchanged.
    BlendParams blending;
    stream.Read4(blending.ApplyMode);
    ReadColorRGBA(stream, blending.BlendColor);
    stream.Read4Array(BlendParams::COMBINE_QUANTITY, blending.Combine);
    TexParams sampling;
    stream.Read4(sampling.CorrectionHint);
    stream.Read4(sampling.WrapS);
    stream.Read4(sampling.WrapT);
    stream.Read4(sampling.MagFilter);
    stream.Read4(sampling.MinFilter);
    stream.Read4(sampling.TexGenMode);
    ReadColorRGBA(stream, sampling.BorderColor);
    stream.Read4(sampling.LodBias);
    stream.Read4(sampling.Anisotropy);
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    stream.Read4(width);
    stream.Read4(height);
    stream.Read4(depth);
    bool renderTarget = false;
    bool shared = false;
    stream.ReadBool(renderTarget);
    stream.ReadBool(shared);
    int32_t textureType = 0;
    stream.Read4(textureType);
    uint32_t definitionId = 0;
    stream.Read4(definitionId);
    // Queues the id for Link, which picks it up with LinkNext; both sides must handle the same
    // number of ids in the same order.
    link.Add(definitionId);
    if (stream.HasLoadFailed())
        return;
    const char* problem = nullptr;
    // The second check runs only when the first block passes, so problem keeps the text of
    // whichever block failed.
    if (!blending.IsValid(problem) || !sampling.IsValid(problem))
        problem = problem != nullptr ? problem : "word";
    else if (textureType < 0 || textureType >= TT_QUANTITY)
        problem = "texture type";
    if (problem != nullptr) {
        LogErrorTo(gLogRenderer2, "LTexture::Load: '%s' has a %s outside its table", GetName().GetText(), problem);
        stream.FailLoad();
        return;
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (blending.Combine[BlendParams::CW_RGB_OPERAND0 + i] == BlendParams::CO_ONE_MINUS_SRC_ALPHA) {
            LogError("Warning, using the ONE_MINUS_SRC_ALPHA parameter will lead to an error under DX on older ATI "
                     "graphics cards.");
            break;
        }
    }
    // Stored trilinear textures load as anisotropic at the middle level.
    if (sampling.MinFilter == TexParams::MN_LINEAR_LINEAR) {
        // Saving after such a load writes the changed filter and level, so the stored trilinear
        // value does not come back.
        sampling.MinFilter = TexParams::MN_ANISOTROPIC;
        sampling.Anisotropy = TexParams::AN_MEDIUM;
    }
    mBlendParams = blending;
    mTexParams = sampling;
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mIsRenderTarget = renderTarget;
    mIsShared = shared;
    mTextureType = textureType;
    ComputeHashes();
}

void LTexture::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    link.LinkNext(stream, mImageDefinition);
}

bool LTexture::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // The image definition is registered only when the base call answers true; otherwise the walk
    // stops at this texture.
    if (!Object::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mImageDefinition.Get(), this, referenceText);
    return true;
}

void LTexture::Save(Stream& stream)
{
    // Order and widths must match Load field for field, since the record has no tags. The
    // definition goes last and is read back as an id.
    Object::Save(stream);
    stream.Write4(mBlendParams.ApplyMode);
    WriteColorRGBA(stream, mBlendParams.BlendColor);
    stream.Write4Array(BlendParams::COMBINE_QUANTITY, mBlendParams.Combine);
    stream.Write4(mTexParams.CorrectionHint);
    stream.Write4(mTexParams.WrapS);
    stream.Write4(mTexParams.WrapT);
    stream.Write4(mTexParams.MagFilter);
    stream.Write4(mTexParams.MinFilter);
    stream.Write4(mTexParams.TexGenMode);
    WriteColorRGBA(stream, mTexParams.BorderColor);
    stream.Write4(mTexParams.LodBias);
    stream.Write4(mTexParams.Anisotropy);
    stream.Write4(mWidth);
    stream.Write4(mHeight);
    stream.Write4(mDepth);
    stream.WriteBool(mIsRenderTarget);
    stream.WriteBool(mIsShared);
    stream.Write4(mTextureType);
    stream.WritePointer(mImageDefinition.Get());
}

// Adds a fixed 224 bytes instead of a sizeof, so this part of the figure does not change with the
// build's pointer size.
int32_t LTexture::GetMemoryUsed() const { return Object::GetMemoryUsed() + kTextureMemoryBytes; }

int32_t LTexture::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
