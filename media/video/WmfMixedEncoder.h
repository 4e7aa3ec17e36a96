#pragma once
// Turns rendered frames into a Windows Media video file while a race is
// recorded: 24-bit frames encoded at 25 frames a second, and beside them the
// compressed samples of a music file held in memory copied as the sound
// track, the music starting over as long as frames keep coming. One encoder
// per recording, used from one thread.
#include "media/video/MediaInput.h"
#include "media/video/MediaOutput.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
struct AVPacket;
}

namespace Ro3 {

class WmfMixedEncoder {
public:
    // 100-nanosecond units a video frame lasts: 25 frames a second.
    static constexpr int64_t kFrameUnits = 400000;
    // The longest distance between key frames: 6 seconds.
    static constexpr int64_t kKeyFrameUnits = 60000000;
    // The text of the file's "Author" attribute.
    static constexpr const char* kAuthor = "Morvelund AG";

    WmfMixedEncoder();
    virtual ~WmfMixedEncoder();
    WmfMixedEncoder(const WmfMixedEncoder&) = delete;
    WmfMixedEncoder& operator=(const WmfMixedEncoder&) = delete;

    // The music file's bytes; they stay the caller's and must outlive the encoder.
    void SetAudioSource(const uint8_t* bytes, int64_t length);
    void SetSize(int32_t width, int32_t height, int32_t bitRate, int32_t renderWidth, int32_t renderHeight);
    void SetHighQuality(bool highQuality) { mHighQuality = highQuality; }
    void SetOutputFile(const std::string& path) { mOutputFile = path; }

    // False when already open, when the music cannot be read, or when the
    // file cannot be made.
    bool Open();
    // pixels: width x height x 3 bytes, B, G, R, the bottom row first.
    bool WriteFrame(const uint8_t* pixels);
    // Completes the file; false when the encoder was not open or the file
    // could not be completed.
    bool Close();
    bool IsOpen() const { return mOpen; }

    // The codec a capture uses: version 7 normally, the best one for a
    // high-quality capture.
    static std::string ChooseCodec(bool highQuality);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetBitRate() const { return mBitRate; }
    int64_t GetVideoSampleIndex() const { return mVideoSampleIndex; }
    int64_t GetAudioSampleIndex() const { return mAudioSampleIndex; }
    int64_t GetAudioLoopOffset() const { return mAudioLoopOffset; }

private:
    void CatchUpAudio();
    void Shutdown();

    std::unique_ptr<MediaOutput> mWriter;
    std::unique_ptr<MediaInput> mReader;
    AVPacket* mAudioPacket;
    const uint8_t* mAudioBytes;
    int64_t mAudioLength;
    int32_t mAudioSourceStream;
    int32_t mVideoStream;
    int32_t mAudioStream;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mBitRate;
    int32_t mRenderWidth;
    int32_t mRenderHeight;
    bool mOpen;
    bool mHighQuality;
    std::string mOutputFile;
    int64_t mVideoSampleIndex;
    int64_t mAudioSampleIndex;
    int64_t mVideoTime;
    int64_t mAudioTime;
    int64_t mAudioDuration;
    int64_t mAudioLoopOffset;
};

} // namespace Ro3
