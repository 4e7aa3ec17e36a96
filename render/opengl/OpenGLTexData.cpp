/*
 * Creates OpenGL textures, either filled from images or as empty render targets.
 * OpenGLRenderer::CreateTexture checks the image, picks the 2D or cube Create by texture type, and
 * keeps the result only if it reports itself made. Create generates and binds a texture name,
 * locks the texture's parameters, fits the size to the card's limit, then uploads levels or
 * allocates storage with a frame buffer, and ends in FinishCreate. Some failures return early with
 * an object whose mCreated is still false. The OpenGL context must be current for all of this.
 */
#include "render/opengl/OpenGLTexData.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/images/Image.h"
#include "render/opengl/OpenGLEntryPoints.h"
#include "render/opengl/OpenGLRenderer.h"
#include "render/opengl/OpenGLTables.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace Ro3 {

// The third argument names the parent class. OpenGLTexData::Of depends on this chain to recognise
// both the 2D and the cube type.
RO3_IMPLEMENT_RTTI(OpenGLTexData, "Ro3.OpenGLTexData", LTextureData);
RO3_IMPLEMENT_RTTI(OpenGLTexData2d, "Ro3.OpenGLTexData2d", OpenGLTexData);
RO3_IMPLEMENT_RTTI(OpenGLTexDataCube, "Ro3.OpenGLTexDataCube", OpenGLTexData);
RO3_REGISTER_FACTORY(OpenGLTexData2d);
RO3_REGISTER_FACTORY(OpenGLTexDataCube);

namespace {

using T = OpenGLTables;

// Edge length of a mip level, never below 1 as OpenGL expects: 64 shifted by 3 gives 8, and 64
// shifted by 9 gives 1. Shifting a 32-bit value by 32 or more is undefined, so large shifts are
// answered without shifting.
int32_t Shifted(int32_t size, int32_t shift) { return std::max(1, shift >= 31 ? 0 : size >> shift); }

// Counts how often the value can be halved before it reaches 1: 128 gives 7, and 100 gives 6. Zero
// and negative values give 0.
int32_t FloorLog2(int32_t value)
{
    int32_t log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

// Wraps, filters, anisotropy and border colour of the bound texture.
void ApplySampler(GLenum target, const TexParams& sampling, int32_t anisotropy)
{
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(T::Map(T::WRAP, sampling.WrapS)));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(T::Map(T::WRAP, sampling.WrapT)));
    // Reads the error here so that a wrap failure is logged apart from the filter and border calls
    // that follow.
    if (glGetError() != GL_NO_ERROR)
        LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture glTexParameteri/GL_TEXTURE_WRAP failed");
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(T::Map(T::MAG_FILTER, sampling.MagFilter)));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(T::Map(T::MIN_FILTER, sampling.MinFilter)));
    // Scales the renderer's anisotropy by the texture's level and cuts the result to a whole
    // number: with 16, the 0.5 level gives 8 and the 0.2 level gives 3. It is skipped when the
    // renderer's value is 1 or less.
    if (anisotropy > 1 && sampling.MinFilter == TexParams::MN_ANISOTROPIC)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        static_cast<float>(static_cast<int32_t>(T::AnisotropyFactor(sampling.Anisotropy) *
                                                                static_cast<float>(anisotropy))));
    if (sampling.HasBorderColor()) {
        const GLfloat border[4] = {sampling.BorderColor.r, sampling.BorderColor.g, sampling.BorderColor.b,
                                   sampling.BorderColor.a};
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }
    // OpenGL keeps an error until it is read, so this check also covers the filter and anisotropy
    // calls above.
    if (glGetError() != GL_NO_ERROR)
        LogError("OpenGLRenderer::CreateTexture glTexParameteri/GL_TEXTURE_BORDER_COLOR failed");
}

// Both parameter blocks of the texture, released on every way out.
class ParameterLocks {
public:
    // Members are initialised in the order they are declared, so the sampling lock is taken before
    // the blend lock. A null texture takes no lock and leaves both pointers null.
    explicit ParameterLocks(LTexture* texture)
        : mTexture(texture)
        , sampling(texture != nullptr ? texture->AcquireTexParamsLock() : nullptr)
        , blend(texture != nullptr ? texture->AcquireBlendParamsLock() : nullptr)
    {
    }
    // Releases in the reverse order of acquiring, and only the locks that were obtained.
    ~ParameterLocks()
    {
        if (blend != nullptr)
            mTexture->ReleaseBlendParamsLock();
        if (sampling != nullptr)
            mTexture->ReleaseTexParamsLock();
    }
    // A copy would release the same locks a second time.
    ParameterLocks(const ParameterLocks&) = delete;
    ParameterLocks& operator=(const ParameterLocks&) = delete;

private:
    LTexture* mTexture;

public:
    TexParams* sampling;
    BlendParams* blend;
};

} // namespace

// ---- Base

OpenGLTexData::OpenGLTexData()
    : mCreated(false)
    , mTextureName(0)
    , mFrameBuffer(0)
    , mDepthRenderBuffer(0)
    , mLastLevel(0)
{
    mDepth = 1;
}

// Does not delete the OpenGL objects. Each derived class calls DeleteObjects in its own
// destructor, and a new subclass has to do the same.
OpenGLTexData::~OpenGLTexData() = default;

// Checked downcast: gives null for null data and for data of another class.
OpenGLTexData* OpenGLTexData::Of(LTextureData* data)
{
    return data != nullptr && data->IsDerived(TYPE) ? static_cast<OpenGLTexData*>(data) : nullptr;
}

// Setting the names to 0 makes a repeated call do nothing. The frame-buffer functions come from
// the entry point table and can be null, so each is tested before use.
void OpenGLTexData::DeleteObjects()
{
    if (mTextureName != 0)
        glDeleteTextures(1, &mTextureName);
    if (mFrameBuffer != 0 && Gl().DeleteFramebuffers != nullptr)
        Gl().DeleteFramebuffers(1, &mFrameBuffer);
    if (mDepthRenderBuffer != 0 && Gl().DeleteRenderbuffers != nullptr)
        Gl().DeleteRenderbuffers(1, &mDepthRenderBuffer);
    mTextureName = 0;
    mFrameBuffer = 0;
    mDepthRenderBuffer = 0;
    // Discards an error left by the deletes, so that the next check elsewhere does not report it
    // as its own.
    glGetError();
}

int32_t OpenGLTexData::GetMemoryUsed() const { return LTextureData::GetMemoryUsed() + 4 + 12; }

// Leaves the new texture bound, which the upload and parameter calls in Create rely on. It also
// opens the colour mask, and CreateTexture later reapplies the cached colour buffer state.
void OpenGLTexData::GenerateAndBind(uint32_t target)
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Reads any error left by earlier code first, so that the check below concerns only the
    // generate and bind calls.
    if (glGetError() != GL_NO_ERROR)
        LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture found old error!");
    glGenTextures(1, &mTextureName);
    glBindTexture(target, mTextureName);
    if (glGetError() != GL_NO_ERROR)
        LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture glGenTextures/glBindTexture failed");
}

// The lower bound of 1 also applies without a renderer. FitSize relies on it: halving ends at 0,
// so its loop would never stop with a negative limit.
int32_t OpenGLTexData::GetMaxSize(OpenGLRenderer* renderer)
{
    return std::max(renderer != nullptr ? renderer->GetCapabilities().maxTextureSize : 0, 1);
}

// Halves both edges together to keep the proportions, and returns the count so that the caller can
// skip as many mip levels. With a limit of 2048, 8192x1024 becomes 2048x256 after 2 halvings.
int32_t OpenGLTexData::FitSize(int32_t maxSize, int32_t width, int32_t height)
{
    int32_t halvings = 0;
    while (maxSize < width || maxSize < height) {
        width /= 2;
        height /= 2;
        ++halvings;
    }
    mWidth = width;
    mHeight = height;
    return halvings;
}

// Builds a frame buffer with level 0 of the texture as colour and a new render buffer as depth.
// FitSize must have run, because the depth storage uses mWidth and mHeight. The frame buffer stays
// bound on return so that the caller can test it for completeness, and the caller must then unbind
// it.
void OpenGLTexData::AttachDepthBuffer(uint32_t textureTarget)
{
    GlEntryPoints& gl = Gl();
    gl.GenFramebuffers(1, &mFrameBuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER_EXT, mFrameBuffer);
    gl.GenRenderbuffers(1, &mDepthRenderBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER_EXT, mDepthRenderBuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, mWidth, mHeight);
    gl.BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, textureTarget, mTextureName, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, mDepthRenderBuffer);
}

// Last step of a successful creation, and the only place here that sets mCreated to true. An early
// return in Create skips it, which is how CreateTexture learns of the failure through IsMade. It
// leaves no texture bound to the target.
void OpenGLTexData::FinishCreate(uint32_t target, const TexParams& sampling, OpenGLRenderer* renderer)
{
    glBindTexture(target, mTextureName);
    ApplySampler(target, sampling, renderer != nullptr ? renderer->GetAnisotropy() : 1);
    glBindTexture(target, 0);
    glGetError();
    mCreated = true;
    mIsCreated = true;
}

// ---- 2D

OpenGLTexData2d::OpenGLTexData2d() = default;

OpenGLTexData2d::~OpenGLTexData2d() { DeleteObjects(); }

// Returns a new object even when an upload fails, so callers must test IsMade. With an image it
// uploads levels; without one it allocates an empty render target sized from the texture, or 1x1
// if that is null too.
OpenGLTexData2d* OpenGLTexData2d::Create(Image* image, LTexture* texture, int32_t skipLevels,
                                         OpenGLRenderer* renderer)
{
    OpenGLTexData2d* data = new OpenGLTexData2d();
    data->GenerateAndBind(GL_TEXTURE_2D);
    ParameterLocks locks(texture);
    TexParams fallbackSampling;
    // A reference, so the filter change below is written into the locked block rather than a copy.
    // The local block serves when no lock was obtained.
    TexParams& sampling = locks.sampling != nullptr ? *locks.sampling : fallbackSampling;

    const int32_t maxSize = GetMaxSize(renderer);
    const int32_t halvings = data->FitSize(
        maxSize, image != nullptr ? std::max(image->GetWidth(), 1) : (texture != nullptr ? texture->GetWidth() : 1),
        image != nullptr ? std::max(image->GetHeight(), 1) : (texture != nullptr ? texture->GetHeight() : 1));

    if (image != nullptr) {
        const int32_t imageWidth = std::max(image->GetWidth(), 1);
        const int32_t imageHeight = std::max(image->GetHeight(), 1);
        // The larger of the two counts, not their sum: a requested skip of 1 and 2 halvings drop 2
        // levels.
        const int32_t skip = std::max(skipLevels, halvings);
        if (imageWidth > maxSize)
            LogInfo("Warning: texture width > graphics card capabilities, shrinking by %i miplevels", skip);
        if (imageHeight > maxSize)
            LogInfo("Warning: texture height > graphics card capabilities, shrinking by %i miplevels", skip);
        // With a single stored level there is nothing for a mipmapping filter to read.
        if (image->GetLevelCount() <= 1)
            sampling.MinFilter = TexParams::MN_LINEAR;
        const int32_t levelWidth = Shifted(imageWidth, skip);
        const int32_t levelHeight = Shifted(imageHeight, skip);
        // Length of the full chain down to 1x1. A 256x64 image with skip 1 starts at 128x32, so
        // this gives 7 + 1 = 8 levels.
        int32_t levels = FloorLog2(std::max(levelWidth, levelHeight)) + 1;
        if (sampling.MinFilter == TexParams::MN_NEAREST || sampling.MinFilter == TexParams::MN_LINEAR)
            levels = 1;
        data->mOmittedLevels = skip;
        const OpenGLTables::TextureFormat format = OpenGLTables::Format(image->GetFormat());
        int32_t lastUploaded = -1;
        for (int32_t level = 0; level < levels; ++level) {
            // OpenGL levels start at 0 whatever was skipped: with skip 2, image level 2 becomes
            // level 0.
            const int32_t source = skip + level;
            const int32_t w = Shifted(imageWidth, source);
            const int32_t h = Shifted(imageHeight, source);
            // The full chain can be longer than what the image stores, so the level is compared
            // with the count before its data is requested.
            uint8_t* bytes = source < image->GetLevelCount() ? image->GetLevelData(source, 0) : nullptr;
            // The chain ends where a level's bytes no longer cover its edges.
            if (bytes != nullptr && !image->LevelMatchesEdges(source))
                break;
            if (image->IsCompressed()) {
                if (Gl().CompressedTexImage2D == nullptr || bytes == nullptr)
                    continue;
                Gl().CompressedTexImage2D(GL_TEXTURE_2D, level, static_cast<GLenum>(format.internalFormat), w, h, 0,
                                          image->GetLevelSize(source), bytes);
                if (glGetError() != GL_NO_ERROR) {
                    LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture glCompressedTexImage2D failed");
                    // A failed compressed level does not end the creation. The loop goes on, and
                    // this level is not recorded in lastUploaded.
                    continue;
                }
                lastUploaded = level;
                continue;
            }
            // Rows are packed without padding. With OpenGL's default alignment of 4, a row of 3
            // RGB pixels would be read as 12 bytes instead of 9.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            if (glGetError() != GL_NO_ERROR)
                LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture glPixelStorei failed");
            if (bytes == nullptr)
                continue;
            glTexImage2D(GL_TEXTURE_2D, level, format.internalFormat, w, h, 0, format.pixelFormat, format.pixelType,
                         bytes);
            // Unlike the compressed case, an error here abandons the texture: FinishCreate is not
            // reached, so mCreated stays false.
            if (OpenGLRenderer::CheckGLError("OpenGLRenderer::CreateTexture2d glTexImage2D failed")) {
                LogErrorTo(gLogRenderer, "with level=%d, format=%d, width=%d, height=%d", level,
                           format.internalFormat, w, h);
                return data;
            }
            lastUploaded = level;
        }
        // A chain cut short (a shrunk picture, a picture missing levels)
        // would leave the texture incomplete, and OpenGL draws an incomplete
        // mipmapped texture as no texture at all.
        data->mLastLevel = std::max(lastUploaded, 0);
        // Limits sampling to the levels that were uploaded. A 256x256 image storing 4 levels has a
        // full chain of 9, but with no skip only levels 0 to 3 arrive and the maximum becomes 3.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, data->mLastLevel);
    } else {
        const OpenGLTables::TextureFormat format =
            OpenGLTables::Format(texture != nullptr ? texture->GetFormat() : Image::RGBA8);
        // A null pointer reserves storage and leaves the pixels undefined until something is drawn
        // or loaded.
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, data->mWidth, data->mHeight, 0, format.pixelFormat,
                     format.pixelType, nullptr);
        // These wraps and filters apply while the frame buffer is built and tested. FinishCreate
        // then replaces them with the values from sampling, but leaves the compare function alone.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGetError();
        // Every target is drawn into through a frame-buffer object; only a
        // target with a depth buffer gets the depth render buffer.
        if (texture != nullptr)
            data->CreateFrameBuffer(texture->GetDepthBuffer() != 0);
    }
    data->FinishCreate(GL_TEXTURE_2D, sampling, renderer);
    return data;
}

// Attaches the texture to a new frame buffer. It needs the texture's storage to exist already. On
// failure both object names end up as 0, while the texture itself is kept.
bool OpenGLTexData2d::CreateFrameBuffer(bool withDepth)
{
    GlEntryPoints& gl = Gl();
    // AttachDepthBuffer calls these functions without testing them, so they are checked before
    // anything is generated.
    if (gl.GenFramebuffers == nullptr || gl.BindFramebuffer == nullptr || gl.GenRenderbuffers == nullptr ||
        gl.BindRenderbuffer == nullptr || gl.RenderbufferStorage == nullptr || gl.FramebufferTexture2D == nullptr ||
        gl.FramebufferRenderbuffer == nullptr)
        return false;
    if (withDepth) {
        AttachDepthBuffer(GL_TEXTURE_2D);
    } else {
        gl.GenFramebuffers(1, &mFrameBuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER_EXT, mFrameBuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, mTextureName, 0);
    }
    OpenGLRenderer::CheckGLError("OpenGLTexData2d::Create");
    // The status concerns the bound frame buffer, so it has to be read before the unbinding below.
    const bool complete = OpenGLRenderer::CheckFrameBufferStatus();
    gl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    if (complete)
        return true;
    if (gl.DeleteFramebuffers != nullptr)
        gl.DeleteFramebuffers(1, &mFrameBuffer);
    // Without a depth buffer the name is still 0, which OpenGL ignores when deleting.
    if (gl.DeleteRenderbuffers != nullptr)
        gl.DeleteRenderbuffers(1, &mDepthRenderBuffer);
    mFrameBuffer = 0;
    mDepthRenderBuffer = 0;
    return false;
}

// Overwrites the corner of level 0 that starts at 0,0. The source must hold width * rows * 4 bytes
// of BGRA without row padding, so 64x16 needs 4096 bytes. A null source, an empty area or one
// larger than mWidth by mHeight is refused before any OpenGL call.
bool OpenGLTexData2d::LoadFromBuffer(const uint8_t* source, int32_t, int32_t width, int32_t rows, int32_t, int32_t,
                                     bool)
{
    if (source == nullptr || width <= 0 || rows <= 0 || width > mWidth || rows > mHeight)
        return false;
    glBindTexture(GL_TEXTURE_2D, mTextureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_BGRA, GL_UNSIGNED_BYTE, source);
    // Only level 0 receives the new pixels, so a filter without mipmaps keeps older levels from
    // being sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (glGetError() != GL_NO_ERROR)
        LogError("Texture upload failed.");
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// ---- Cube

OpenGLTexDataCube::OpenGLTexDataCube() = default;

OpenGLTexDataCube::~OpenGLTexDataCube() { DeleteObjects(); }

// Works like the 2D version, but repeats the upload or allocation for each face. A texture that is
// null or not a cube returns before any name is generated, leaving nothing to delete.
OpenGLTexDataCube* OpenGLTexDataCube::Create(Image* image, LTexture* texture, int32_t skipLevels,
                                             OpenGLRenderer* renderer)
{
    OpenGLTexDataCube* data = new OpenGLTexDataCube();
    if (texture == nullptr || texture->GetTextureType() != LTexture::TT_CUBE)
        return data;
    data->GenerateAndBind(GL_TEXTURE_CUBE_MAP);
    ParameterLocks locks(texture);
    TexParams fallbackSampling;
    TexParams& sampling = locks.sampling != nullptr ? *locks.sampling : fallbackSampling;
    const int32_t halvings =
        data->FitSize(GetMaxSize(renderer), image != nullptr ? std::max(image->GetWidth(), 1) : texture->GetWidth(),
                      image != nullptr ? std::max(image->GetHeight(), 1) : texture->GetHeight());
    if (image != nullptr) {
        const int32_t skip = std::max(skipLevels, halvings);
        if (image->GetLevelCount() <= 1)
            sampling.MinFilter = TexParams::MN_LINEAR;
        // Counts only stored levels, so 8 levels with skip 2 leave 6. If nothing remains, the
        // level loop does not run.
        int32_t levels = image->GetLevelCount() - skip;
        if (sampling.MinFilter == TexParams::MN_NEAREST || sampling.MinFilter == TexParams::MN_LINEAR)
            levels = 1;
        const OpenGLTables::TextureFormat format = OpenGLTables::Format(image->GetFormat());
        int32_t lastUploaded = -1;
        // A cube has six targets, so extra faces in the image are ignored.
        for (int32_t face = 0; face < std::min(image->GetFaceQuantity(), 6); ++face) {
            for (int32_t level = 0; level < levels; ++level) {
                const int32_t source = skip + level;
                const int32_t w = Shifted(std::max(image->GetWidth(), 1), source);
                const int32_t h = Shifted(std::max(image->GetHeight(), 1), source);
                uint8_t* bytes = image->GetLevelData(source, face);
                if (bytes == nullptr)
                    continue;
                if (!image->LevelMatchesEdges(source))
                    break;
                // The six face targets are consecutive enum values starting at positive X, so face
                // 3 is negative Y.
                const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
                if (image->IsCompressed()) {
                    if (Gl().CompressedTexImage2D == nullptr)
                        continue;
                    Gl().CompressedTexImage2D(target, level, static_cast<GLenum>(format.internalFormat), w, h, 0,
                                              image->GetLevelSize(source), bytes);
                    if (glGetError() != GL_NO_ERROR) {
                        LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture glCompressedTexImage2D failed");
                        continue;
                    }
                } else {
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    // Reading the error here keeps an alignment failure from being taken for a
                    // failed upload. It is logged only if the upload fails as well.
                    const GLenum alignmentError = glGetError();
                    glTexImage2D(target, level, format.internalFormat, w, h, 0, format.pixelFormat, format.pixelType,
                                 bytes);
                    if (OpenGLRenderer::CheckGLError("OpenGLRenderer::CreateTextureCube glTexImage2d failed")) {
                        LogErrorTo(gLogRenderer, "with e=%d. level=%d, format=%d, widht=%d, height=%d",
                                   static_cast<int>(alignmentError), level, format.internalFormat, w, h);
                        return data;
                    }
                }
                // Every face starts again at level 0, so the maximum keeps a shorter later face
                // from lowering the result.
                lastUploaded = std::max(lastUploaded, level);
            }
        }
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, std::max(lastUploaded, 0));
        data->mLastLevel = std::max(lastUploaded, 0);
    } else {
        const OpenGLTables::TextureFormat format = OpenGLTables::Format(texture->GetFormat());
        // Storage is reserved for all six faces at the same size, since a cube texture with
        // missing or unequal faces is incomplete.
        for (int32_t face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, format.internalFormat, data->mWidth, data->mHeight,
                         0, format.pixelFormat, format.pixelType, nullptr);
            if (glGetError() != GL_NO_ERROR) {
                LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTextureCube glTexImage2D failed");
                return data;
            }
        }
        GlEntryPoints& gl = Gl();
        // Without frame-buffer support this block is skipped and the texture is still finished.
        // Otherwise the target gets a depth buffer in every case, with the positive X face
        // attached as colour.
        if (gl.GenFramebuffers != nullptr && gl.GenRenderbuffers != nullptr && gl.CheckFramebufferStatus != nullptr) {
            data->AttachDepthBuffer(GL_TEXTURE_CUBE_MAP_POSITIVE_X);
            const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
            gl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
            // The objects just made stay in data and are deleted by its destructor.
            if (!complete)
                return data;
        }
    }
    data->FinishCreate(GL_TEXTURE_CUBE_MAP, sampling, renderer);
    return data;
}

// ---- The renderer's texture creation

bool OpenGLRenderer::CreateTexture(LTexture* texture, Image* image, bool skipLevels)
{
    if (texture == nullptr)
        return false;
    if (image != nullptr) {
        // OpenGL reads as many bytes as the format and edges say: a level
        // that holds fewer (format None, an edge of 0) must never reach it.
        bool fits = Image::IsPixelFormat(image->GetFormat()) && image->GetLevelCount() > 0;
        // Tests only level 0 of each face. Deeper levels are tested one by one during the upload,
        // where a mismatch shortens the chain instead of refusing the image.
        for (int32_t face = 0; fits && face < image->GetFaceQuantity(); ++face)
            if (image->GetLevelData(0, face) != nullptr && !image->LevelMatchesEdges(0))
                fits = false;
        // Refused before the texture is touched, so it keeps its type and its present data.
        if (!fits) {
            LogErrorTo(gLogRenderer, "OpenGLRenderer::CreateTexture: image '%s' of format %d, %dx%d refused",
                       image->GetName().GetText(), image->GetFormat(), image->GetWidth(), image->GetHeight());
            return false;
        }
        // Must come before the switch below, which reads the texture type.
        texture->SetTypeFromImage(image);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Ptr<OpenGLTexData> data;
    switch (texture->GetTextureType()) {
    case LTexture::TT_2D:
        data = OpenGLTexData2d::Create(image, texture, skipLevels ? 1 : 0, this);
        break;
    case LTexture::TT_CUBE:
        data = OpenGLTexDataCube::Create(image, texture, skipLevels ? 1 : 0, this);
        break;
    case LTexture::TT_RESERVED:
        return false;
    // Other types leave data null and take the failure path below.
    default:
        break;
    }
    if (!data || !data->IsMade()) {
        LogError("creation of texture '%s' failed.", texture->GetName().GetText());
        // Drops any earlier data too, so a failed creation does not leave the texture showing old
        // contents.
        texture->SetTextureData(nullptr);
        ReapplyCachedState(GlobalState::COLORBUFFER);
        return false;
    }
    texture->SetTextureData(data.Get());
    // The colour mask was opened above for the creation, so the cached colour buffer state is
    // applied again, as on the failure path.
    ReapplyCachedState(GlobalState::COLORBUFFER);
    return true;
}

} // namespace Ro3
