/*
 * Decodes a video held in memory and writes each picture that is due into the texture's frame.
 * Update moves the video clock and, while the player runs, calls DecodeDuePictures, which takes
 * pictures from mInput and passes them to ShowPicture for conversion. A picture's time counts from
 * mStreamStart, so pausing, rewinding and looping work by moving that value. The constructor must
 * have built the decoder before any of this has an effect.
 */
#include "media/video/DSVideoPlayer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/video/DShowVideoResource.h"
#include "render/textures/LTexture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace Ro3 {

// Each failure returns with mGraphReady still false, which turns Run, Halt, Rewind and the
// decoding into no-ops. The creator must therefore check IsGraphReady.
DSVideoPlayer::DSVideoPlayer(VideoResourceBase* resource)
    : VideoPlayer(resource), mScaler(nullptr), mGraphReady(false), mRunning(false), mStarted(false),
      mCompleted(false), mHasPending(false), mVideoTime(0.0), mStreamStart(0.0), mHaltedAt(0.0), mPendingTime(0),
      mStreamEnd(0), mCompletions(0)
{
    if (resource == nullptr || !resource->IsDerived(DShowVideoResource::TYPE)) {
        LogErrorTo(gLogVideorenderer, "DSVideoPlayer: ERROR, VideoResource is not DirectShow or not present");
        return;
    }
    const DShowVideoResource* source = static_cast<const DShowVideoResource*>(resource);
    if (source->GetFilter() == nullptr) {
        LogErrorTo(gLogVideorenderer, "DSVideoPlayer: ERROR, VideoResource has no filter.");
        return;
    }
    if (!mInput.OpenMemory(source->GetBytes(), source->GetLength())) {
        LogErrorTo(gLogVideorenderer, "DSVideoPlayer: ERROR, could not render source output pin");
        LogErrorTo(gLogVideorenderer, "   reason: invalid file format");
        return;
    }
    if (!mInput.OpenVideoDecoder()) {
        LogErrorTo(gLogVideorenderer, "DSVideoPlayer: ERROR, could not render source output pin");
        return;
    }
    SetFrameSize(mInput.GetVideoWidth(), mInput.GetVideoHeight());
    mGraphReady = true;
}

DSVideoPlayer::~DSVideoPlayer() { Release(); }

// The size is set before the texture is checked, so it stays changed after a refusal. Having no
// texture yet counts as accepted.
int32_t DSVideoPlayer::SetMediaType(int32_t width, int32_t height)
{
    SetFrameSize(width, height);
    LTexture* texture = GetTexture();
    if (texture == nullptr || texture->GetTextureType() != LTexture::TT_CUBE)
        return 0;
    LogErrorTo(gLogVideorenderer, "DSVideoPlayer::SetMediaType: texture format unsupported");
    return kTypeNotAccepted;
}

void DSVideoPlayer::Play(bool loop)
{
    VideoPlayer::Play(loop);
    Run();
}

void DSVideoPlayer::Stop()
{
    VideoPlayer::Stop();
    Halt();
}

void DSVideoPlayer::Rewind()
{
    if (!mGraphReady)
        return;
    mInput.Rewind();
    ResetFrameCounts();
    // The picture waiting from the old position is dropped, and the stream's time 0 moves to the
    // present video time.
    mHasPending = false;
    mCompleted = false;
    mStreamStart = mVideoTime;
}

void DSVideoPlayer::Halt()
{
    // A second Halt must not move mHaltedAt, since Run measures the pause from it.
    if (!mGraphReady || !mRunning)
        return;
    mRunning = false;
    mHaltedAt = mVideoTime;
}

// With a stream start of 10, a halt at 14 and a run at 20, the start becomes 16, so the position
// is 4 seconds both before and after the pause.
void DSVideoPlayer::Run()
{
    if (!mGraphReady || mRunning)
        return;
    mRunning = true;
    // The video goes on where it halted instead of jumping ahead.
    if (mStarted)
        mStreamStart += mVideoTime - mHaltedAt;
}

// Clears what it frees, so the destructor can call it again. Nothing sets mGraphReady back to
// true, so a released player cannot play again.
void DSVideoPlayer::Release()
{
    mRunning = false;
    mGraphReady = false;
    mInput.Close();
    if (mScaler != nullptr) {
        sws_freeContext(mScaler);
        mScaler = nullptr;
    }
}

void DSVideoPlayer::Update(double applicationTime, double frameTime)
{
    VideoPlayer::Update(applicationTime, frameTime);
    // A clock of 0 counts as not set and takes the application's time; after that only positive
    // frame times move it. It goes on during a halt, which Run needs to measure the pause.
    if (mVideoTime == 0.0)
        mVideoTime = applicationTime;
    else if (frameTime > 0.0)
        mVideoTime += frameTime;
    if (!mGraphReady || !mRunning)
        return;
    // Time 0 of the stream is fixed at the first Update that finds the player running, so a wait
    // before that skips no pictures.
    if (!mStarted) {
        mStarted = true;
        mStreamStart = mVideoTime;
    }
    DecodeDuePictures();
}

void DSVideoPlayer::DecodeDuePictures()
{
    for (int32_t shown = 0; shown < kMaxPicturesPerUpdate && !mCompleted;) {
        // A picture decoded ahead of its time stays in mInput's frame across Updates. Decoding
        // another one before it is shown would overwrite it.
        if (!mHasPending) {
            int64_t time = 0;
            MediaInput::Result result = mInput.DecodeVideoFrame(time);
            if (result == MediaInput::Result::Done) {
                mHasPending = true;
                mPendingTime = time;
            } else if (result == MediaInput::Result::End) {
                // The end is reached when the last picture's time is over.
                const double now = (mVideoTime - mStreamStart) * static_cast<double>(MediaInput::kUnitsPerSecond);
                // A drained decoder answers End on each call until it is rewound, so later Updates
                // come back here while the last picture still shows.
                if (now < static_cast<double>(mStreamEnd))
                    return;
                ++mCompletions;
                LogInfoTo(gLogVideorenderer, "streamevent: playback complete");
                if (!IsLooping()) {
                    mCompleted = true;
                    return;
                }
                if (!mInput.Rewind()) {
                    LogInfoTo(gLogVideorenderer, "stream position set failed, %X", 0x80004005u);
                    mCompleted = true;
                    return;
                }
                // The next pass starts where this one ended.
                mStreamStart += static_cast<double>(std::max<int64_t>(mStreamEnd, kDefaultPictureUnits)) /
                                static_cast<double>(MediaInput::kUnitsPerSecond);
                // With a start of 10 and a pass of 4 seconds, the next pass starts at 14, so at
                // 14.5 it is already half a second in. The start moves by at least one default
                // picture time, which keeps a pass without pictures from repeating forever in this
                // loop.
                mStreamEnd = 0;
                continue;
            } else {
                LogInfoTo(gLogVideorenderer, "streamevent: error, still playing");
                mCompleted = true;
                return;
            }
        }
        const double position = (mVideoTime - mStreamStart) * static_cast<double>(MediaInput::kUnitsPerSecond);
        if (static_cast<double>(mPendingTime) > position)
            return;
        // Cleared first, so a picture that cannot be shown is dropped and the next Update goes on
        // with the one after it.
        mHasPending = false;
        if (!ShowPicture())
            return;
        const AVFrame* frame = mInput.GetFrame();
        int64_t duration = frame->pkt_duration > 0 ? mInput.ToUnits(mInput.GetVideoStream(), frame->pkt_duration)
                                               : kDefaultPictureUnits;
        // A picture at 800000 without a duration ends at 1200000. The minimum of 1 covers a
        // duration that rounds to 0, and the later end is kept when picture times are out of
        // order.
        mStreamEnd = std::max(mStreamEnd, mPendingTime + std::max<int64_t>(duration, 1));
        ++shown;
    }
}

namespace {

// Room past the last row for the converter's widest vector store.
constexpr size_t kConverterSlack = 64;

} // namespace

bool DSVideoPlayer::ShowPicture()
{
    const AVFrame* frame = mInput.GetFrame();
    // The picture size can change within a stream, and only pictures of the player's frame size
    // are taken.
    if (frame == nullptr || frame->width != GetFrameWidth() || frame->height != GetFrameHeight())
        return false;
    // Both sizes are equal, so this only converts the pixel format. The context is reused while
    // size and format stay the same and replaced when they change.
    mScaler = sws_getCachedContext(mScaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                   nullptr);
    if (mScaler == nullptr)
        return false;
    const int32_t pitch = GetRowPitch();
    const int32_t height = frame->height;
    // Rows are laid out at the frame's own pitch, so WriteFrame can take the block as it is. The
    // pitch must hold three bytes per pixel, 1920 for a width of 640.
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    mConverted.resize(bytes + kConverterSlack);
    uint8_t* planes[1] = {mConverted.data()};
    const int pitches[1] = {pitch};
    if (sws_scale(mScaler, frame->data, frame->linesize, 0, height, planes, pitches) != height)
        return false;
    return WriteFrame(mConverted.data(), static_cast<int64_t>(bytes));
}

} // namespace Ro3
