#include "media/video/WmfMixedEncoder.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Ro3 {

namespace {
// Audio samples one frame may copy at most: a damaged music file whose times
// do not advance cannot hold the recording.
constexpr int32_t kMaxAudioSamplesPerFrame = 4096;
} // namespace

WmfMixedEncoder::WmfMixedEncoder()
    : mAudioPacket(nullptr), mAudioBytes(nullptr), mAudioLength(0), mAudioSourceStream(-1), mVideoStream(-1),
      mAudioStream(-1), mWidth(640), mHeight(480), mBitRate(700000), mRenderWidth(0), mRenderHeight(0), mOpen(false),
      mHighQuality(false), mVideoSampleIndex(0), mAudioSampleIndex(0), mVideoTime(0), mAudioTime(0),
      mAudioDuration(0), mAudioLoopOffset(0)
{
}

WmfMixedEncoder::~WmfMixedEncoder()
{
    Close();
    Shutdown();
}

void WmfMixedEncoder::SetAudioSource(const uint8_t* bytes, int64_t length)
{
    mAudioBytes = bytes;
    mAudioLength = length;
}

void WmfMixedEncoder::SetSize(int32_t width, int32_t height, int32_t bitRate, int32_t renderWidth,
                              int32_t renderHeight)
{
    mWidth = width;
    mHeight = height;
    mBitRate = bitRate;
    mRenderWidth = renderWidth;
    mRenderHeight = renderHeight;
}

std::string WmfMixedEncoder::ChooseCodec(bool highQuality)
{
    // ffmpeg encodes versions 7 and 8; version 8 is the best one it has.
    return MediaOutput::EncoderForCodecName(highQuality ? "Windows Media Video V8" : "Windows Media Video V7");
}

void WmfMixedEncoder::Shutdown()
{
    mWriter.reset();
    mReader.reset();
    if (mAudioPacket != nullptr)
        av_packet_free(&mAudioPacket);
    mAudioSourceStream = -1;
    mVideoStream = -1;
    mAudioStream = -1;
}

bool WmfMixedEncoder::Open()
{
    if (mOpen)
        return false;
    mVideoSampleIndex = 0;
    mAudioSampleIndex = 0;
    mVideoTime = 0;
    mAudioTime = 0;
    mAudioDuration = 0;
    mAudioLoopOffset = 0;
    mWriter = std::make_unique<MediaOutput>();
    if (!mWriter->Open(mOutputFile)) {
        LogError("Could not create video writer");
        Shutdown();
        return false;
    }
    mVideoStream = mWriter->AddVideoEncoder(ChooseCodec(mHighQuality), mWidth, mHeight, mBitRate, kFrameUnits,
                                            kKeyFrameUnits, mHighQuality ? 100 : 0);
    if (mVideoStream < 0) {
        LogError("Codec not found.");
        Shutdown();
        return false;
    }
    if (mAudioBytes != nullptr) {
        mReader = std::make_unique<MediaInput>();
        if (!mReader->OpenMemory(mAudioBytes, mAudioLength)) {
            Shutdown();
            return false;
        }
        for (int32_t i = 0; i < mReader->GetStreamCount() && mAudioSourceStream < 0; ++i)
            if (mReader->IsAudioStream(i))
                mAudioSourceStream = i;
        if (mAudioSourceStream < 0) {
            LogError("WmfMixedEncoder: the music has no sound stream");
            Shutdown();
            return false;
        }
        mAudioStream = mWriter->AddCopiedStream(mReader->GetParameters(mAudioSourceStream));
        mAudioPacket = av_packet_alloc();
        if (mAudioStream < 0 || mAudioPacket == nullptr) {
            Shutdown();
            return false;
        }
    }
    // The file's Author field (readers show it as the artist). ffmpeg's ASF
    // muxer keeps no attributes of other names, so the render size is not
    // stored as an aspect ratio.
    mWriter->SetMetadata("author", kAuthor);
    if (!mWriter->Begin()) {
        Shutdown();
        return false;
    }
    mOpen = true;
    return true;
}

void WmfMixedEncoder::CatchUpAudio()
{
    if (mReader == nullptr || mAudioStream < 0)
        return;
    bool rewound = false;
    for (int32_t copied = 0; copied < kMaxAudioSamplesPerFrame && mAudioTime + mAudioLoopOffset < mVideoTime;) {
        MediaInput::Result result = mReader->ReadPacket(mAudioPacket);
        if (result == MediaInput::Result::End) {
            // The music starts over. Its next pass begins where this one
            // ended, from its very first sample on.
            const int64_t passEnd = mAudioTime + mAudioDuration;
            if (rewound || passEnd <= 0 || !mReader->Rewind())
                return;
            rewound = true;
            mAudioLoopOffset += passEnd;
            mAudioTime = 0;
            mAudioDuration = 0;
            LogInfoTo(gLogVideo, "Audio loop");
            continue;
        }
        if (result != MediaInput::Result::Done)
            return;
        if (mAudioPacket->stream_index != mAudioSourceStream) {
            av_packet_unref(mAudioPacket);
            continue;
        }
        const int64_t time = mReader->ToUnits(mAudioSourceStream, mAudioPacket->pts != AV_NOPTS_VALUE
                                                                      ? mAudioPacket->pts
                                                                      : mAudioPacket->dts);
        const int64_t duration = mReader->ToUnits(mAudioSourceStream, mAudioPacket->duration);
        const bool written = mWriter->WriteCopiedPacket(mAudioStream, mAudioPacket, time + mAudioLoopOffset, duration);
        av_packet_unref(mAudioPacket);
        if (!written)
            return;
        rewound = false;
        ++mAudioSampleIndex;
        ++copied;
        mAudioTime = time;
        mAudioDuration = duration;
    }
}

bool WmfMixedEncoder::WriteFrame(const uint8_t* pixels)
{
    if (!mOpen || mWriter == nullptr)
        return false;
    CatchUpAudio();
    if (pixels == nullptr) {
        LogError("VideoMayContinue == FALSE");
        return false;
    }
    if (!mWriter->WriteVideoFrame(mVideoStream, pixels, mWidth * 3, mVideoSampleIndex)) {
        LogError("Error while writing video buffer.");
        return false;
    }
    mVideoTime = mVideoSampleIndex * kFrameUnits;
    ++mVideoSampleIndex;
    return true;
}

bool WmfMixedEncoder::Close()
{
    if (!mOpen)
        return false;
    // A file that could not be completed is no success.
    const bool completed = mWriter->End();
    mOpen = false;
    Shutdown();
    return completed;
}

} // namespace Ro3
