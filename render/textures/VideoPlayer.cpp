/*
 * Passes pictures from the decoder to the texture through one frame buffer guarded by mFrameLock.
 * Writers fill it through WithFrameBuffer, which raises mFramesWritten; Update compares that count
 * with mFramesUploaded to see whether a picture is waiting. A frame size has to be set before the
 * first picture, since writes are refused without one. The play request travels separately in an
 * atomic flag, which Update reads to decide whether a hidden texture's decoder is to be halted.
 */
#include "render/textures/VideoPlayer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/Renderer.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"
#include "render/textures/LTextureData.h"

#include <cstdlib>
#include <cstring>

namespace Ro3 {

VideoPlayer::VideoPlayer(VideoResourceBase* resource)
    : mTexture(nullptr), mResource(resource), mLoop(false), mPlayRequested(false), mHaltedWhileHidden(false),
      mFrameWidth(0), mFrameHeight(0), mRowPitch(0), mFramesWritten(0), mFramesUploaded(0), mUploadEnabled(true)
{
}

VideoPlayer::~VideoPlayer()
{
    mTexture = nullptr;
    mResource = nullptr;
}

void VideoPlayer::SetTexture(LTexture* texture) { mTexture = texture; }

void VideoPlayer::Play(bool loop)
{
    mLoop = loop;
    // Stored after mLoop with release order, so a thread that sees the request through
    // IsPlayRequested also sees the loop flag.
    mPlayRequested.store(true, std::memory_order_release);
}

void VideoPlayer::Stop()
{
    mPlayRequested.store(false, std::memory_order_release);
    // If this stayed set, Update would run the decoder again as soon as the texture is drawn,
    // despite the stop.
    mHaltedWhileHidden = false;
}

int32_t VideoPlayer::RowPitchFor(int32_t width)
{
    if (width <= 0)
        return 0;
    // A width of 5 needs 15 bytes and gets 16; a width of 4 needs 12 and stays at 12.
    return (width * 3 + 3) & ~3;
}

Ptr<Image> VideoPlayer::CreateImage() const
{
    int32_t width = GetFrameWidth();
    int32_t height = GetFrameHeight();
    if (width <= 0 || height <= 0)
        return Ptr<Image>();
    Ptr<Image> image(new Image(Image::RGBA8, width, height, 1, 1, 1, nullptr, false));
    const size_t bytes = static_cast<size_t>(image->GetLevelSize(0));
    uint8_t* black = new uint8_t[bytes];
    // Clears alpha as well, whereas Update writes 255 there for decoded pictures.
    std::memset(black, 0, bytes);
    image->SetLevelData(0, 0, black);
    return image;
}

int32_t VideoPlayer::GetFrameWidth() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mFrameWidth;
}

int32_t VideoPlayer::GetFrameHeight() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mFrameHeight;
}

int32_t VideoPlayer::GetRowPitch() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mRowPitch;
}

int32_t VideoPlayer::GetFramesWritten() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mFramesWritten;
}

int32_t VideoPlayer::GetFramesUploaded() const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    return mFramesUploaded;
}

bool VideoPlayer::CopyFrameBuffer(std::vector<uint8_t>& out) const
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    out = mFrameBuffer;
    return !mFrameBuffer.empty();
}

void VideoPlayer::SetFrameSize(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    mFrameWidth = width > 0 ? width : 0;
    // INT32_MIN has no positive counterpart, so std::abs would overflow on it; it counts as no
    // height, and writes are then refused.
    mFrameHeight = height != INT32_MIN ? std::abs(height) : 0;
    mRowPitch = RowPitchFor(mFrameWidth);
    // A new size makes a new buffer on the next picture.
    mFrameBuffer.clear();
}

bool VideoPlayer::WriteFrame(const uint8_t* pixels, int64_t bytes)
{
    return WithFrameBuffer([&](uint8_t* buffer, int32_t pitch, int32_t, int32_t height) {
        // Returning false leaves mFramesWritten as it was, so Update sees no new picture. A 5 x 2
        // picture needs 16 * 2 = 32 bytes; bytes beyond that are ignored.
        if (pixels == nullptr || bytes < static_cast<int64_t>(pitch) * height)
            return false;
        std::memcpy(buffer, pixels, static_cast<size_t>(pitch) * static_cast<size_t>(height));
        return true;
    });
}

void VideoPlayer::ResetFrameCounts()
{
    std::lock_guard<std::mutex> guard(mFrameLock);
    // Both counts are zeroed together: equal counts mean nothing is waiting, so a picture written
    // before the reset is not uploaded after it.
    mFramesWritten = 0;
    mFramesUploaded = 0;
}

void VideoPlayer::Update(double /*applicationTime*/, double /*frameTime*/)
{
    if (mTexture == nullptr)
        return;
    Renderer* renderer = mTexture->GetRenderer();
    // A texture without a renderer counts as ready. While the device is not ready the counts stay
    // unequal, so the newest picture goes up once it is.
    bool ready = renderer == nullptr || renderer->IsDeviceReady();
    if (mUploadEnabled && ready) {
        std::lock_guard<std::mutex> guard(mFrameLock);
        if (mFramesWritten != mFramesUploaded) {
            if (!mFrameBuffer.empty()) {
                if (LTextureData* data = mTexture->AcquireLTextureDataLock()) {
                    const size_t pixels = static_cast<size_t>(mFrameWidth) * static_cast<size_t>(mFrameHeight);
                    mUploadBuffer.resize(pixels * 4);
                    for (int32_t y = 0; y < mFrameHeight; ++y) {
                        // Source rows are padded and target rows are not: at width 5, row 1 starts
                        // at byte 16 here and at byte 20 in the target.
                        const uint8_t* source = mFrameBuffer.data() + static_cast<size_t>(y) * mRowPitch;
                        uint8_t* target = mUploadBuffer.data() + static_cast<size_t>(y) * mFrameWidth * 4;
                        for (int32_t x = 0; x < mFrameWidth; ++x) {
                            target[x * 4 + 0] = source[x * 3 + 0];
                            target[x * 4 + 1] = source[x * 3 + 1];
                            target[x * 4 + 2] = source[x * 3 + 2];
                            target[x * 4 + 3] = 255;
                        }
                    }
                    data->LoadFromBuffer(mUploadBuffer.data(), 0, mFrameWidth, mFrameHeight, 1, mFrameWidth * 4,
                                         false);
                    mTexture->ReleaseLTextureDataLock();
                }
            } else {
                LogErrorTo(gLogVideorenderer, "VideoPlayer::Update: Error, no frame data present");
            }
            // Catches up in one step, so 7 written against 4 uploaded costs one upload. It also
            // runs when the buffer was empty or the data lock refused, which drops that picture
            // instead of retrying it every frame.
            mFramesUploaded = mFramesWritten;
        }
    }
    // The frame lock is released by now; it is not recursive, so Run or Halt could not take it
    // again on this thread if it were still held.
    if (mTexture->IsUsedThisFrame()) {
        if (mHaltedWhileHidden) {
            Run();
            mHaltedWhileHidden = false;
        }
    } else if (IsPlayRequested() && !mHaltedWhileHidden) {
        // Reached once per hidden spell, because the flag set next blocks a second halt and tells
        // the visible branch to resume.
        Halt();
        mHaltedWhileHidden = true;
    }
}

} // namespace Ro3
