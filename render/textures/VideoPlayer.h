#pragma once
// Shows a video in a texture. A decoder (derived from this base) writes each
// new picture into the frame buffer under the frame lock and raises the
// frames-written count; Update, once a frame on the main thread, uploads the
// newest picture into the texture's storage under the same lock, so a picture
// is never uploaded half-written and pictures that come faster than the game
// draws are skipped. Decoding halts while the texture is not drawn.
//
// The frame buffer holds 24-bit pixels, bytes B, G, R, the top row first,
// rows GetRowPitch bytes apart (width x 3 raised to a multiple of 4); the
// upload widens them to the four bytes a pixel the texture storage takes.
#include "core/objects/Ptr.h"
#include "render/textures/VideoResourceBase.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Ro3 {

class Image;
class LTexture;

class VideoPlayer {
public:
    explicit VideoPlayer(VideoResourceBase* resource);
    virtual ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    virtual void SetTexture(LTexture* texture);
    // Stores the loop flag and asks for playback.
    virtual void Play(bool loop);
    // Ends the request and forgets a halt while hidden.
    virtual void Stop();
    virtual void Rewind() = 0;
    virtual void Update(double applicationTime, double frameTime);
    // Stops decoding and releases the decoder's objects.
    virtual void Release() = 0;
    // Stops the running decoder.
    virtual void Halt() = 0;
    // Starts the decoder.
    virtual void Run() = 0;

    // A black image of the frame size, four bytes a pixel; null while the
    // size is not known.
    Ptr<Image> CreateImage() const;

    // width x 3 raised to the next multiple of 4.
    static int32_t RowPitchFor(int32_t width);

    LTexture* GetTexture() const { return mTexture; }
    VideoResourceBase* GetResource() const { return mResource.Get(); }
    bool IsLooping() const { return mLoop; }
    bool IsPlayRequested() const { return mPlayRequested.load(std::memory_order_acquire); }
    bool IsHaltedWhileHidden() const { return mHaltedWhileHidden; }
    int32_t GetFrameWidth() const;
    int32_t GetFrameHeight() const;
    int32_t GetRowPitch() const;
    int32_t GetFramesWritten() const;
    int32_t GetFramesUploaded() const;
    void SetUploadEnabled(bool enabled) { mUploadEnabled = enabled; }
    // A copy of the newest picture (for screenshots and checks); false
    // before the first one.
    bool CopyFrameBuffer(std::vector<uint8_t>& out) const;

protected:
    // The decoder's side, each under the frame lock. SetFrameSize takes the
    // height as the decoder reports it: a negative height (rows stored top
    // down) gives the same picture height.
    void SetFrameSize(int32_t width, int32_t height);
    // Copies one picture of height rows, each GetRowPitch bytes, into the
    // frame buffer (made on first use) and counts it.
    bool WriteFrame(const uint8_t* pixels, int64_t bytes);
    // Resets the written and uploaded counts (after a rewind).
    void ResetFrameCounts();
    // Runs f with the frame buffer under the lock: the decoder converts
    // straight into it. False when no size is set.
    template <typename Function> bool WithFrameBuffer(Function f)
    {
        std::lock_guard<std::mutex> guard(mFrameLock);
        if (mFrameWidth <= 0 || mFrameHeight <= 0)
            return false;
        mFrameBuffer.resize(static_cast<size_t>(mRowPitch) * static_cast<size_t>(mFrameHeight));
        if (!f(mFrameBuffer.data(), mRowPitch, mFrameWidth, mFrameHeight))
            return false;
        ++mFramesWritten;
        return true;
    }

private:
    LTexture* mTexture;
    Ptr<VideoResourceBase> mResource;
    bool mLoop;
    std::atomic<bool> mPlayRequested;
    bool mHaltedWhileHidden;
    int32_t mFrameWidth;
    int32_t mFrameHeight;
    int32_t mRowPitch;
    std::vector<uint8_t> mFrameBuffer;
    int32_t mFramesWritten;
    int32_t mFramesUploaded;
    bool mUploadEnabled;
    // The widened picture handed to the texture storage.
    std::vector<uint8_t> mUploadBuffer;
    mutable std::mutex mFrameLock;
};

} // namespace Ro3
