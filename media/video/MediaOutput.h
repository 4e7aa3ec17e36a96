#pragma once
// Writes an ASF file through ffmpeg's muxer: video streams encoded from
// 24-bit pictures with the Windows Media video codecs ffmpeg has ("wmv1" for
// version 7, "wmv2" for version 8), audio encoded as Windows Media Audio 2
// from float samples, and streams copied packet by packet from another file.
// Times are in 100-nanosecond units. One thread at a time; the encoders run on
// one thread, so the same pictures always give the same file.
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace Ro3 {

class MediaOutput {
public:
    static constexpr int64_t kUnitsPerSecond = 10000000;

    MediaOutput();
    ~MediaOutput();
    MediaOutput(const MediaOutput&) = delete;
    MediaOutput& operator=(const MediaOutput&) = delete;

    // Prepares an ASF file at that path (nothing is written before Begin).
    bool Open(const std::string& path);
    // A video stream; -1 when the codec is unknown or the size is not a
    // positive even size. frameUnits is the time of one frame (400,000 at 25
    // frames a second), keyFrameUnits the longest distance between key
    // frames, quality 0-100 (100 the finest quantiser, 0 the encoder's own).
    int32_t AddVideoEncoder(const std::string& codecName, int32_t width, int32_t height, int32_t bitRate,
                            int64_t frameUnits, int64_t keyFrameUnits, int32_t quality);
    // A Windows Media Audio 2 stream of float samples.
    int32_t AddAudioEncoder(int32_t sampleRate, int32_t channels, int32_t bitRate);
    // A stream whose packets come already compressed from another file.
    int32_t AddCopiedStream(const AVCodecParameters* parameters);
    // A file attribute ("author", "title", ...) or any other name.
    void SetMetadata(const std::string& key, const std::string& value);

    // Writes the header; no streams can be added afterwards.
    bool Begin();
    // Encodes one picture of width x height 24-bit pixels, bytes B, G, R,
    // rows pitch bytes apart, the bottom row first (as the screen is read
    // back), shown at index x frameUnits.
    bool WriteVideoFrame(int32_t stream, const uint8_t* pixels, int32_t pitch, int64_t index);
    // Encodes a decoded picture of any size and format, scaled to the
    // stream's size.
    bool WriteVideoPicture(int32_t stream, const AVFrame* picture, int64_t index);
    // Encodes interleaved float samples (any count; whole frames go out as
    // they fill).
    bool WriteAudioSamples(int32_t stream, const float* samples, int32_t frames);
    // Writes a compressed packet whose times are in 100-nanosecond units.
    bool WriteCopiedPacket(int32_t stream, AVPacket* packet, int64_t time, int64_t duration);
    // Flushes the encoders and writes the index; the file is complete.
    bool End();
    bool IsBegun() const { return mBegun; }

    // The encoder's name for the codec the Windows Media runtime calls so;
    // empty for names no encoder here has.
    static std::string EncoderForCodecName(const std::string& codecName);

private:
    struct Track {
        AVCodecContext* encoder = nullptr;
        AVFrame* frame = nullptr;
        SwsContext* scaler = nullptr;
        SwsContext* pictureScaler = nullptr;
        int64_t frameUnits = 0;
        int64_t nextSample = 0;
        std::vector<float> pending;
        int32_t channels = 0;
    };

    bool DrainEncoder(int32_t stream, bool flush);
    bool SendVideoFrame(int32_t stream, int64_t index);
    bool FlushAudio(int32_t stream, bool last);
    void Release();

    AVFormatContext* mFormat;
    AVPacket* mPacket;
    std::vector<Track> mTracks;
    std::string mPath;
    bool mBegun;
    bool mFailed;
};

} // namespace Ro3
