/*
 * Encodes pictures and sound, or takes packets already compressed, and interleaves them into one
 * ASF file through libavformat. The order of calls is Open, then the streams, Begin, the writes
 * and End; mBegun guards it, refusing new streams after Begin and writes before it. mTracks runs
 * parallel to the muxer's stream list, so one index serves both, and a track without an encoder
 * marks a copied stream. Encoded data goes from the track's reusable frame through its encoder to
 * DrainEncoder, which hands packets to the muxer using the shared mPacket.
 */
#include "media/video/MediaOutput.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Ro3 {

namespace {

// One 100-nanosecond unit as a fraction of a second, the source time base when WriteCopiedPacket
// rescales.
constexpr AVRational kMediaOutputUnits = {1, 10000000};

} // namespace

MediaOutput::MediaOutput() : mFormat(nullptr), mPacket(nullptr), mBegun(false), mFailed(false) {}

// A file that was begun but not ended still gets its encoders flushed and its trailer written
// here, though the result is lost. Release then runs a second time, which does nothing because the
// first run cleared every pointer.
MediaOutput::~MediaOutput()
{
    if (mBegun)
        End();
    Release();
}

// Track has no destructor, so this is where the encoders, frames and scalers of stored tracks are
// freed. Everything is nulled or cleared, so repeated calls and calls on a half-opened object
// work.
void MediaOutput::Release()
{
    for (Track& track : mTracks) {
        if (track.encoder != nullptr)
            avcodec_free_context(&track.encoder);
        if (track.frame != nullptr)
            av_frame_free(&track.frame);
        if (track.scaler != nullptr)
            sws_freeContext(track.scaler);
        if (track.pictureScaler != nullptr)
            sws_freeContext(track.pictureScaler);
        track.scaler = nullptr;
        track.pictureScaler = nullptr;
    }
    mTracks.clear();
    if (mPacket != nullptr)
        av_packet_free(&mPacket);
    if (mFormat != nullptr) {
        // avformat_free_context does not close the file handle, so it has to be closed while
        // mFormat still exists.
        if (mFormat->pb != nullptr)
            avio_closep(&mFormat->pb);
        avformat_free_context(mFormat);
        mFormat = nullptr;
    }
    mBegun = false;
}

// The match is exact, including case and spaces.
std::string MediaOutput::EncoderForCodecName(const std::string& codecName)
{
    if (codecName == "Windows Media Video V7")
        return "wmv1";
    if (codecName == "Windows Media Video V8")
        return "wmv2";
    return std::string();
}

bool MediaOutput::Open(const std::string& path)
{
    Release();
    mFailed = false;
    // The format is forced to "asf", so the extension of the path does not matter.
    if (avformat_alloc_output_context2(&mFormat, nullptr, "asf", path.c_str()) < 0 || mFormat == nullptr) {
        mFormat = nullptr;
        return false;
    }
    mPacket = av_packet_alloc();
    mPath = path;
    return mPacket != nullptr;
}

int32_t MediaOutput::AddVideoEncoder(const std::string& codecName, int32_t width, int32_t height, int32_t bitRate,
                                     int64_t frameUnits, int64_t keyFrameUnits, int32_t quality)
{
    // The chroma planes of YUV420P have half the width and height, hence the even sizes. The
    // ten-second cap on a frame keeps frameUnits, at most 100,000,000, inside the int of an
    // AVRational.
    if (mFormat == nullptr || mBegun || width <= 0 || height <= 0 || (width % 2) != 0 || (height % 2) != 0 ||
        width > 4096 || height > 4096 || frameUnits <= 0 || frameUnits > kUnitsPerSecond * 10)
        return -1;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO)
        return -1;
    AVStream* stream = avformat_new_stream(mFormat, nullptr);
    Track track;
    track.encoder = avcodec_alloc_context3(codec);
    if (stream == nullptr || track.encoder == nullptr) {
        avcodec_free_context(&track.encoder);
        return -1;
    }
    AVCodecContext* encoder = track.encoder;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's index serves directly as its timestamp: 400,000 /
    // 10,000,000 is 1/25 second, and index 50 is shown at 2 seconds.
    encoder->time_base = AVRational{static_cast<int>(frameUnits), static_cast<int>(kUnitsPerSecond)};
    encoder->framerate = AVRational{encoder->time_base.den, encoder->time_base.num};
    encoder->bit_rate = bitRate > 0 ? bitRate : 700000;
    // The key frame distance becomes a count of frames: 80,000,000 units at 400,000 a frame gives
    // 200. A distance shorter than one frame gives 1, so every picture is a key frame.
    encoder->gop_size = static_cast<int>(std::clamp<int64_t>(keyFrameUnits / frameUnits, 1, 600));
    encoder->thread_count = 1;
    if (quality > 0) {
        // The finest quality keeps the quantiser low; the bit rate still
        // steers it between the bounds.
        encoder->qmin = 2;
        // Maps quality linearly to the coarsest quantiser allowed: 100 gives 2, 50 gives 31 - 14 =
        // 17, and 1 gives 31. Quality 0 skips the block and leaves the encoder's defaults.
        encoder->qmax = std::clamp(31 - (quality * 29) / 100, 2, 31);
    }
    // Has to be set before avcodec_open2, since the encoder prepares its set-up bytes there and
    // avcodec_parameters_from_context then copies them to the stream for the file header.
    if ((mFormat->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
        avcodec_free_context(&track.encoder);
        return -1;
    }
    // Only a request: avformat_write_header may choose another time base, which is why
    // DrainEncoder rescales every packet.
    stream->time_base = encoder->time_base;
    track.frame = av_frame_alloc();
    if (track.frame == nullptr) {
        avcodec_free_context(&track.encoder);
        return -1;
    }
    track.frame->format = AV_PIX_FMT_YUV420P;
    track.frame->width = width;
    track.frame->height = height;
    if (av_frame_get_buffer(track.frame, 0) < 0) {
        avcodec_free_context(&track.encoder);
        av_frame_free(&track.frame);
        return -1;
    }
    // Source and target sizes are equal, so this context only converts the pixel format.
    // WriteVideoFrame refuses the track if it is null.
    track.scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                                  nullptr, nullptr, nullptr);
    track.frameUnits = frameUnits;
    // Pads with empty tracks when the list is shorter than the stream's index, so that the new
    // track lands exactly at that index. Moving it just copies the raw pointers, and the local one
    // frees nothing.
    mTracks.resize(stream->index);
    mTracks.push_back(std::move(track));
    return stream->index;
}

int32_t MediaOutput::AddAudioEncoder(int32_t sampleRate, int32_t channels, int32_t bitRate)
{
    if (mFormat == nullptr || mBegun || sampleRate <= 0 || channels < 1 || channels > 2)
        return -1;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (codec == nullptr)
        return -1;
    AVStream* stream = avformat_new_stream(mFormat, nullptr);
    Track track;
    track.encoder = avcodec_alloc_context3(codec);
    if (stream == nullptr || track.encoder == nullptr) {
        avcodec_free_context(&track.encoder);
        return -1;
    }
    AVCodecContext* encoder = track.encoder;
    // The encoder takes planar floats, one plane per channel, so FlushAudio has to separate the
    // interleaved samples.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = sampleRate;
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = bitRate > 0 ? bitRate : 64000;
    // Timestamps count samples per channel, matching nextSample.
    encoder->time_base = AVRational{1, sampleRate};
    if ((mFormat->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
        avcodec_free_context(&track.encoder);
        return -1;
    }
    stream->time_base = encoder->time_base;
    // No buffer is attached yet; FlushAudio allocates one for each frame it sends.
    track.frame = av_frame_alloc();
    track.channels = channels;
    mTracks.resize(stream->index);
    mTracks.push_back(std::move(track));
    return stream->index;
}

int32_t MediaOutput::AddCopiedStream(const AVCodecParameters* parameters)
{
    if (mFormat == nullptr || mBegun || parameters == nullptr)
        return -1;
    AVStream* stream = avformat_new_stream(mFormat, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, parameters) < 0)
        return -1;
    // The tag belongs to the source container; zero lets the ASF muxer pick its own for the codec.
    stream->codecpar->codec_tag = 0;
    stream->time_base = AVRational{1, 1000};
    // The added track stays empty. Its null encoder makes the encoding calls refuse this stream
    // and End skip it.
    mTracks.resize(stream->index + 1);
    return stream->index;
}

void MediaOutput::SetMetadata(const std::string& key, const std::string& value)
{
    // av_dict_set copies both strings, and with flags 0 a later value replaces an earlier one
    // under the same key.
    if (mFormat != nullptr)
        av_dict_set(&mFormat->metadata, key.c_str(), value.c_str(), 0);
}

bool MediaOutput::Begin()
{
    if (mFormat == nullptr || mBegun || mFormat->nb_streams == 0)
        return false;
    if (avio_open(&mFormat->pb, mPath.c_str(), AVIO_FLAG_WRITE) < 0) {
        LogErrorTo(gLogVideo, "MediaOutput: cannot create '%s'", mPath.c_str());
        return false;
    }
    if (avformat_write_header(mFormat, nullptr) < 0) {
        LogErrorTo(gLogVideo, "MediaOutput: cannot write the header of '%s'", mPath.c_str());
        return false;
    }
    // Set only once the header is written, so neither End nor the destructor writes a trailer to a
    // file without one. After a failure, Release closes the handle.
    mBegun = true;
    return true;
}

// Moves every packet the encoder has ready to the muxer. It has to run after each frame sent,
// because an encoder with unread output may refuse further input.
bool MediaOutput::DrainEncoder(int32_t stream, bool flush)
{
    Track& track = mTracks[stream];
    // A null frame tells the encoder that no more input follows, so it gives up the pictures or
    // samples it still holds.
    if (flush)
        avcodec_send_frame(track.encoder, nullptr);
    for (;;) {
        int result = avcodec_receive_packet(track.encoder, mPacket);
        // EAGAIN means the encoder wants another frame, and EOF that a flush has finished; both
        // are normal ends of the loop.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        mPacket->stream_index = stream;
        // For example, timestamp 3 in 1/25 second becomes 120 in a stream counting milliseconds.
        av_packet_rescale_ts(mPacket, track.encoder->time_base, mFormat->streams[stream]->time_base);
        // The muxer takes over the packet's data and leaves mPacket blank, ready for the next
        // round.
        if (av_interleaved_write_frame(mFormat, mPacket) < 0) {
            av_packet_unref(mPacket);
            return false;
        }
    }
}

bool MediaOutput::WriteVideoFrame(int32_t stream, const uint8_t* pixels, int32_t pitch, int64_t index)
{
    if (!mBegun || stream < 0 || stream >= static_cast<int32_t>(mTracks.size()) || pixels == nullptr)
        return false;
    Track& track = mTracks[stream];
    if (track.encoder == nullptr || track.scaler == nullptr || track.encoder->codec_type != AVMEDIA_TYPE_VIDEO ||
        pitch < track.encoder->width * 3)
        return false;
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    if (av_frame_make_writable(track.frame) < 0)
        return false;
    // Bottom row first: start at the last row and step backwards.
    const uint8_t* source[1] = {pixels + static_cast<size_t>(pitch) * (track.encoder->height - 1)};
    const int sourcePitch[1] = {-pitch};
    sws_scale(track.scaler, source, sourcePitch, 0, track.encoder->height, track.frame->data, track.frame->linesize);
    return SendVideoFrame(stream, index);
}

bool MediaOutput::SendVideoFrame(int32_t stream, int64_t index)
{
    Track& track = mTracks[stream];
    // The index is the time in frames, so it has to rise from one call to the next on the same
    // stream.
    track.frame->pts = index;
    if (avcodec_send_frame(track.encoder, track.frame) < 0)
        return false;
    return DrainEncoder(stream, false);
}

bool MediaOutput::WriteVideoPicture(int32_t stream, const AVFrame* picture, int64_t index)
{
    if (!mBegun || stream < 0 || stream >= static_cast<int32_t>(mTracks.size()) || picture == nullptr ||
        picture->width <= 0 || picture->height <= 0)
        return false;
    Track& track = mTracks[stream];
    if (track.encoder == nullptr || track.encoder->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    // Keeps the context while size and format stay the same and replaces it when they change, so
    // successive pictures may differ. Both write calls fill the same frame, and can therefore be
    // mixed on one stream.
    track.pictureScaler = sws_getCachedContext(track.pictureScaler, picture->width, picture->height,
                                               static_cast<AVPixelFormat>(picture->format), track.encoder->width,
                                               track.encoder->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
    if (track.pictureScaler == nullptr || av_frame_make_writable(track.frame) < 0)
        return false;
    sws_scale(track.pictureScaler, picture->data, picture->linesize, 0, picture->height, track.frame->data,
              track.frame->linesize);
    return SendVideoFrame(stream, index);
}

// Cuts the pending samples into frames of the size the encoder demands. With 2,048 samples a
// frame, 5,000 pending per channel give two frames and leave 904; with last set, those go out
// followed by 1,144 zeros. Pending always holds whole groups of channels, because
// WriteAudioSamples adds frames x channels floats, so the last pass empties it.
bool MediaOutput::FlushAudio(int32_t stream, bool last)
{
    Track& track = mTracks[stream];
    int frameSize = track.encoder->frame_size > 0 ? track.encoder->frame_size : 2048;
    size_t channels = static_cast<size_t>(track.channels);
    while (track.pending.size() >= frameSize * channels || (last && !track.pending.empty())) {
        int count = static_cast<int>(std::min(track.pending.size() / channels, static_cast<size_t>(frameSize)));
        // Drops the old buffer, which the encoder may still be using, and resets the fields, so
        // format, count, rate and layout are set again each time.
        av_frame_unref(track.frame);
        track.frame->format = AV_SAMPLE_FMT_FLTP;
        track.frame->nb_samples = frameSize;
        track.frame->sample_rate = track.encoder->sample_rate;
        if (av_channel_layout_copy(&track.frame->ch_layout, &track.encoder->ch_layout) < 0 ||
            av_frame_get_buffer(track.frame, 0) < 0)
            return false;
        for (size_t c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(track.frame->data[c]);
            for (int i = 0; i < frameSize; ++i)
                plane[i] = i < count ? track.pending[i * channels + c] : 0.0f;
        }
        track.frame->pts = track.nextSample;
        // Advances by the full frame even when the end is padded, as the encoder receives that
        // many samples.
        track.nextSample += frameSize;
        track.pending.erase(track.pending.begin(), track.pending.begin() + static_cast<ptrdiff_t>(count * channels));
        if (avcodec_send_frame(track.encoder, track.frame) < 0 || !DrainEncoder(stream, false))
            return false;
    }
    return true;
}

bool MediaOutput::WriteAudioSamples(int32_t stream, const float* samples, int32_t frames)
{
    if (!mBegun || stream < 0 || stream >= static_cast<int32_t>(mTracks.size()) || samples == nullptr || frames < 0)
        return false;
    Track& track = mTracks[stream];
    if (track.encoder == nullptr || track.encoder->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    track.pending.insert(track.pending.end(), samples, samples + static_cast<size_t>(frames) * track.channels);
    return FlushAudio(stream, false);
}

bool MediaOutput::WriteCopiedPacket(int32_t stream, AVPacket* packet, int64_t time, int64_t duration)
{
    if (!mBegun || packet == nullptr || stream < 0 || stream >= static_cast<int32_t>(mFormat->nb_streams))
        return false;
    const AVRational base = mFormat->streams[stream]->time_base;
    packet->stream_index = stream;
    packet->pts = av_rescale_q(time, kMediaOutputUnits, base);
    // Both stamps get the same time, so times within one stream must not go backwards.
    packet->dts = packet->pts;
    packet->duration = av_rescale_q(duration, kMediaOutputUnits, base);
    // The byte position in the source file means nothing in the new one.
    packet->pos = -1;
    return av_interleaved_write_frame(mFormat, packet) >= 0;
}

bool MediaOutput::End()
{
    if (!mBegun)
        return false;
    bool ok = true;
    for (size_t i = 0; i < mTracks.size(); ++i) {
        if (mTracks[i].encoder == nullptr)
            continue;
        // The leftover samples have to go in before DrainEncoder flushes, as an encoder accepts no
        // frames after that. The calls stand left of "&& ok" so that they run even after an
        // earlier failure.
        if (mTracks[i].encoder->codec_type == AVMEDIA_TYPE_AUDIO)
            ok = FlushAudio(static_cast<int32_t>(i), true) && ok;
        ok = DrainEncoder(static_cast<int32_t>(i), true) && ok;
    }
    ok = av_write_trailer(mFormat) >= 0 && ok;
    mBegun = false;
    // Frees the muxer and the tracks too, so another file needs Open and its streams again.
    Release();
    return ok;
}

} // namespace Ro3
