#pragma once
// Reads a video file (ASF, AVI, MPEG...) through ffmpeg's demuxers, from a
// block in memory or from a file: its streams, its compressed packets and,
// for the first video stream, its decoded pictures. Video files are content
// and downloads, so sizes, stream counts, picture sizes and durations are
// checked before anything is decoded, and each call decodes a bounded number
// of packets. Times are in 100-nanosecond units, as the video files count.
#include "media/video/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace Ro3 {

class MediaInput {
public:
    // Limits on what a file may declare before it is decoded.
    static constexpr int64_t kMaxFileBytes = 512ll * 1024 * 1024;
    static constexpr int32_t kMaxStreams = 16;
    static constexpr int32_t kMaxPictureEdge = 2048;
    // Packets one DecodeVideoFrame may read before it gives up on the file.
    static constexpr int32_t kMaxPacketsPerFrame = 512;
    // 100-nanosecond units per second.
    static constexpr int64_t kUnitsPerSecond = 10000000;

    enum class Result { Done, End, Failed };

    MediaInput();
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // The bytes must outlive the input. False (logged) for anything ffmpeg
    // cannot read or that breaks the limits; the input is then closed.
    bool OpenMemory(const uint8_t* data, int64_t length);
    bool OpenFile(const std::string& path);
    void Close();
    bool IsOpen() const { return mFormat != nullptr; }

    int32_t GetStreamCount() const;
    const AVStream* GetStream(int32_t index) const;
    const AVCodecParameters* GetParameters(int32_t index) const;
    bool IsVideoStream(int32_t index) const;
    bool IsAudioStream(int32_t index) const;
    // The declared duration (0 when unknown).
    int64_t GetDuration() const;
    // A metadata value of the file; empty when absent.
    std::string GetMetadata(const char* key) const;

    // The next compressed packet of any stream; its times stay in its
    // stream's time base (ToUnits converts them).
    Result ReadPacket(AVPacket* packet);
    // Back to the first packet.
    bool Rewind();
    int64_t ToUnits(int32_t stream, int64_t timestamp) const;

    // Opens the decoder of the first video stream; false without one.
    bool OpenVideoDecoder();
    int32_t GetVideoStream() const { return mVideoStream; }
    int32_t GetVideoWidth() const;
    int32_t GetVideoHeight() const;
    // Decodes the next picture; Done leaves it in GetFrame with its time.
    Result DecodeVideoFrame(int64_t& time);
    const AVFrame* GetFrame() const { return mFrame; }

private:
    bool FinishOpen(const char* url);

    std::unique_ptr<MemoryStream> mMemory;
    AVFormatContext* mFormat;
    AVIOContext* mIo;
    AVCodecContext* mDecoder;
    AVFrame* mFrame;
    AVPacket* mPacket;
    int32_t mVideoStream;
    bool mDecoderDrained;
    bool mFlushSent;
};

} // namespace Ro3
