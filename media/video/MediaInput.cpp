/*
 * Reads a media file from memory or from a path with ffmpeg and decodes its video pictures one at
 * a time. OpenMemory and OpenFile prepare the source and share FinishOpen, which probes the file
 * and refuses streams or picture sizes beyond the limits. After that, ReadPacket gives raw
 * packets, while OpenVideoDecoder must succeed before DecodeVideoFrame can give pictures. Both
 * readers move the same file position, so mixing them takes packets away from the decoder. Close
 * releases everything and also runs at the start of each opening.
 */
#include "media/video/MediaInput.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

namespace Ro3 {

namespace {

constexpr int kMediaInputIoBufferSize = 32768;

// ffmpeg expects AVERROR_EOF rather than 0 when there is nothing left, so a read that gives no
// bytes is reported as the end.
int ReadFromMemoryStream(void* opaque, uint8_t* buffer, int size)
{
    int64_t read = 0;
    static_cast<MemoryStream*>(opaque)->Read(buffer, size, read);
    return read > 0 ? static_cast<int>(read) : AVERROR_EOF;
}

int64_t SeekInMemoryStream(void* opaque, int64_t offset, int whence)
{
    MemoryStream* stream = static_cast<MemoryStream*>(opaque);
    // ffmpeg asks for the total size this way; the position must not move.
    if ((whence & AVSEEK_SIZE) != 0)
        return stream->GetLength();
    int32_t origin = MemoryStream::SEEK_FROM_START;
    // AVSEEK_FORCE is only a hint that may come along with the origin, so it is masked out before
    // the comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        origin = MemoryStream::SEEK_FROM_START;
        break;
    case SEEK_CUR:
        origin = MemoryStream::SEEK_FROM_CURRENT;
        break;
    case SEEK_END:
        origin = MemoryStream::SEEK_FROM_END;
        break;
    default:
        return AVERROR(EINVAL);
    }
    int64_t position = 0;
    if (stream->Seek(offset, origin, &position) != MemoryStream::kOk)
        return AVERROR(EINVAL);
    return position;
}

} // namespace

MediaInput::MediaInput()
    : mFormat(nullptr), mIo(nullptr), mDecoder(nullptr), mFrame(nullptr), mPacket(nullptr), mVideoStream(-1),
      mDecoderDrained(false), mFlushSent(false)
{
}

MediaInput::~MediaInput() { Close(); }

// The order matters: the format context reads through mIo, and mIo's callbacks read from mMemory,
// so each goes before what it uses. Fields are cleared on the way, which lets the failure paths
// and the destructor call this in any half-open state.
void MediaInput::Close()
{
    if (mDecoder != nullptr)
        avcodec_free_context(&mDecoder);
    if (mFrame != nullptr)
        av_frame_free(&mFrame);
    if (mPacket != nullptr)
        av_packet_free(&mPacket);
    if (mFormat != nullptr)
        avformat_close_input(&mFormat);
    if (mIo != nullptr) {
        // The buffer is freed through mIo, because ffmpeg may have replaced the one allocated in
        // OpenMemory, and freeing the context does not free it.
        av_freep(&mIo->buffer);
        avio_context_free(&mIo);
    }
    mMemory.reset();
    mVideoStream = -1;
    mDecoderDrained = false;
    mFlushSent = false;
}

bool MediaInput::OpenMemory(const uint8_t* data, int64_t length)
{
    Close();
    if (data == nullptr || length <= 0 || length > kMaxFileBytes) {
        LogErrorTo(gLogVideo, "MediaInput: refusing a video of %lld bytes", static_cast<long long>(length));
        return false;
    }
    mMemory = std::make_unique<MemoryStream>(data, length);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kMediaInputIoBufferSize));
    if (buffer == nullptr) {
        Close();
        return false;
    }
    // The 0 makes the context read-only, which is why the write callback is null.
    mIo = avio_alloc_context(buffer, kMediaInputIoBufferSize, 0, mMemory.get(), ReadFromMemoryStream, nullptr,
                             SeekInMemoryStream);
    if (mIo == nullptr) {
        // Without a context nothing owns the buffer yet, so Close could not free it.
        av_free(buffer);
        Close();
        return false;
    }
    mFormat = avformat_alloc_context();
    if (mFormat == nullptr) {
        Close();
        return false;
    }
    mFormat->pb = mIo;
    // Tells ffmpeg that the caller owns mIo, so closing the format leaves it for Close to free.
    mFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    return FinishOpen(nullptr);
}

// Here ffmpeg opens the path itself, so mIo and mMemory stay null and Rewind's last resort does
// not apply.
bool MediaInput::OpenFile(const std::string& path)
{
    Close();
    mFormat = avformat_alloc_context();
    if (mFormat == nullptr)
        return false;
    if (FinishOpen(path.c_str()))
        return true;
    LogErrorTo(gLogVideo, "MediaInput: cannot read '%s'", path.c_str());
    return false;
}

// Expects a fresh mFormat. The url is null for memory input, which is read through the context's
// own mIo. On success mPacket and mFrame exist as well; each failure ends in Close, so the object
// is left closed.
bool MediaInput::FinishOpen(const char* url)
{
    // Probing reads a bounded amount of the file, whatever it declares.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "1048576", 0);
    av_dict_set(&options, "analyzeduration", "2000000", 0);
    // On failure the context is freed and the pointer cleared.
    int result = avformat_open_input(&mFormat, url, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        mFormat = nullptr;
        LogErrorTo(gLogVideo, "MediaInput: not a readable video (%d)", result);
        Close();
        return false;
    }
    if (mFormat->nb_streams == 0 || mFormat->nb_streams > static_cast<unsigned>(kMaxStreams)) {
        LogErrorTo(gLogVideo, "MediaInput: refusing a video of %u streams", mFormat->nb_streams);
        Close();
        return false;
    }
    // AV_TIME_BASE is a million units a second, so this is 2000000, the same two seconds as the
    // option above.
    mFormat->max_analyze_duration = 2 * AV_TIME_BASE;
    if (avformat_find_stream_info(mFormat, nullptr) < 0) {
        LogErrorTo(gLogVideo, "MediaInput: the video's streams cannot be read");
        Close();
        return false;
    }
    // Checked again, because reading the stream information can add streams that the header did
    // not list.
    if (mFormat->nb_streams == 0 || mFormat->nb_streams > static_cast<unsigned>(kMaxStreams)) {
        Close();
        return false;
    }
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        const AVCodecParameters* parameters = mFormat->streams[i]->codecpar;
        // A size of 0 passes here, so a file can still be opened for its other streams;
        // OpenVideoDecoder is what refuses it.
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
            (parameters->width < 0 || parameters->height < 0 || parameters->width > kMaxPictureEdge ||
             parameters->height > kMaxPictureEdge)) {
            LogErrorTo(gLogVideo, "MediaInput: refusing a picture of %d x %d", parameters->width, parameters->height);
            Close();
            return false;
        }
    }
    // AV_NOPTS_VALUE is itself negative but only means that the duration is unknown, so it is let
    // through.
    if (mFormat->duration < 0 && mFormat->duration != AV_NOPTS_VALUE) {
        Close();
        return false;
    }
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    if (mPacket == nullptr || mFrame == nullptr) {
        Close();
        return false;
    }
    return true;
}

int32_t MediaInput::GetStreamCount() const { return mFormat != nullptr ? static_cast<int32_t>(mFormat->nb_streams) : 0; }

// Gives null for an index out of range or a closed input, and the helpers below rely on that
// instead of checking the index themselves.
const AVStream* MediaInput::GetStream(int32_t index) const
{
    if (index < 0 || index >= GetStreamCount())
        return nullptr;
    return mFormat->streams[index];
}

const AVCodecParameters* MediaInput::GetParameters(int32_t index) const
{
    const AVStream* stream = GetStream(index);
    return stream != nullptr ? stream->codecpar : nullptr;
}

bool MediaInput::IsVideoStream(int32_t index) const
{
    const AVCodecParameters* parameters = GetParameters(index);
    return parameters != nullptr && parameters->codec_type == AVMEDIA_TYPE_VIDEO;
}

bool MediaInput::IsAudioStream(int32_t index) const
{
    const AVCodecParameters* parameters = GetParameters(index);
    return parameters != nullptr && parameters->codec_type == AVMEDIA_TYPE_AUDIO;
}

// An unknown duration is given as 0. A duration of 5000000 in ffmpeg's units is five seconds, so
// it becomes five times kUnitsPerSecond; av_rescale keeps the product from overflowing on the way.
int64_t MediaInput::GetDuration() const
{
    if (mFormat == nullptr || mFormat->duration == AV_NOPTS_VALUE || mFormat->duration <= 0)
        return 0;
    return av_rescale(mFormat->duration, kUnitsPerSecond, AV_TIME_BASE);
}

std::string MediaInput::GetMetadata(const char* key) const
{
    if (mFormat == nullptr)
        return std::string();
    const AVDictionaryEntry* entry = av_dict_get(mFormat->metadata, key, nullptr, 0);
    return entry != nullptr ? std::string(entry->value) : std::string();
}

// After Done the packet holds data that the caller must unref. A packet with a stream index out of
// range is released here and reported as Failed.
MediaInput::Result MediaInput::ReadPacket(AVPacket* packet)
{
    if (mFormat == nullptr || packet == nullptr)
        return Result::Failed;
    int result = av_read_frame(mFormat, packet);
    if (result == AVERROR_EOF)
        return Result::End;
    if (result < 0)
        return Result::Failed;
    if (packet->stream_index < 0 || packet->stream_index >= GetStreamCount()) {
        av_packet_unref(packet);
        return Result::Failed;
    }
    return Result::Done;
}

// The decoder is flushed so that no picture from the old position comes out, and both flags are
// cleared, since DecodeVideoFrame would otherwise go on answering End.
bool MediaInput::Rewind()
{
    if (mFormat == nullptr)
        return false;
    if (mDecoder != nullptr)
        avcodec_flush_buffers(mDecoder);
    mDecoderDrained = false;
    mFlushSent = false;
    int result = av_seek_frame(mFormat, -1, 0, AVSEEK_FLAG_BACKWARD);
    // The second try accepts any position at or before time 0, for files whose first timestamp is
    // negative.
    if (result < 0)
        result = avformat_seek_file(mFormat, -1, INT64_MIN, 0, 0, 0);
    if (result < 0 && mIo != nullptr) {
        // Streams without an index are read again from their first byte.
        result = avio_seek(mIo, 0, SEEK_SET) < 0 ? -1 : 0;
        avformat_flush(mFormat);
    }
    return result >= 0;
}

// A timestamp of 50 in a time base of 1/25 is two seconds, so it becomes twice kUnitsPerSecond. An
// unknown stream or timestamp gives 0.
int64_t MediaInput::ToUnits(int32_t stream, int64_t timestamp) const
{
    const AVStream* found = GetStream(stream);
    if (found == nullptr || timestamp == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(timestamp, found->time_base, AVRational{1, static_cast<int>(kUnitsPerSecond)});
}

// Needs an open file. A second call keeps the existing decoder, and a failure leaves mDecoder
// null, so the call can be repeated.
bool MediaInput::OpenVideoDecoder()
{
    if (mFormat == nullptr)
        return false;
    if (mDecoder != nullptr)
        return true;
    int index = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        LogErrorTo(gLogVideo, "MediaInput: the file has no video stream");
        return false;
    }
    const AVCodecParameters* parameters = mFormat->streams[index]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        LogErrorTo(gLogVideo, "MediaInput: the video stream has no picture size");
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) {
        LogErrorTo(gLogVideo, "MediaInput: no decoder for the video stream");
        return false;
    }
    mDecoder = avcodec_alloc_context3(codec);
    if (mDecoder == nullptr || avcodec_parameters_to_context(mDecoder, parameters) < 0) {
        avcodec_free_context(&mDecoder);
        return false;
    }
    // One thread: decoding stays where the caller runs it, and the same file
    // decodes the same way every time.
    mDecoder->thread_count = 1;
    // Lets the decoder read packet times in the stream's own time base.
    mDecoder->pkt_timebase = mFormat->streams[index]->time_base;
    if (avcodec_open2(mDecoder, codec, nullptr) < 0) {
        LogErrorTo(gLogVideo, "MediaInput: the video decoder cannot be opened");
        avcodec_free_context(&mDecoder);
        return false;
    }
    mVideoStream = index;
    return true;
}

int32_t MediaInput::GetVideoWidth() const { return mDecoder != nullptr ? mDecoder->width : 0; }

int32_t MediaInput::GetVideoHeight() const { return mDecoder != nullptr ? mDecoder->height : 0; }

// Asks the decoder for a picture first and feeds it a packet only when it wants more, since one
// packet can give no picture or several. The picture stays in mFrame until the next call, and time
// is set only with Done.
MediaInput::Result MediaInput::DecodeVideoFrame(int64_t& time)
{
    if (mDecoder == nullptr || mDecoderDrained)
        return mDecoderDrained ? Result::End : Result::Failed;
    // Packets of other streams count too, so a file with a long run of them ends in Failed instead
    // of holding up the caller.
    for (int32_t packets = 0; packets <= kMaxPacketsPerFrame; ++packets) {
        int result = avcodec_receive_frame(mDecoder, mFrame);
        if (result == 0) {
            // Checked for each picture, because the size can change after the header was checked.
            if (mFrame->width <= 0 || mFrame->height <= 0 || mFrame->width > kMaxPictureEdge ||
                mFrame->height > kMaxPictureEdge) {
                av_frame_unref(mFrame);
                return Result::Failed;
            }
            int64_t stamp = mFrame->best_effort_timestamp;
            // Without either timestamp, ToUnits makes the time 0.
            if (stamp == AV_NOPTS_VALUE)
                stamp = mFrame->pts;
            time = ToUnits(mVideoStream, stamp);
            return Result::Done;
        }
        if (result == AVERROR_EOF) {
            mDecoderDrained = true;
            return Result::End;
        }
        if (result != AVERROR(EAGAIN))
            return Result::Failed;
        // After the flush there is nothing left to feed, so a decoder that still asks for input
        // would keep the loop going to its limit.
        if (mFlushSent)
            return Result::Failed;
        Result read = ReadPacket(mPacket);
        if (read == Result::Done) {
            if (mPacket->stream_index == mVideoStream) {
                int sent = avcodec_send_packet(mDecoder, mPacket);
                av_packet_unref(mPacket);
                // A damaged packet is skipped: the next key frame recovers.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    return Result::Failed;
            } else {
                av_packet_unref(mPacket);
            }
        } else {
            // End of the file (or a damaged tail): drain what the decoder holds.
            avcodec_send_packet(mDecoder, nullptr);
            mFlushSent = true;
        }
    }
    return Result::Failed;
}

} // namespace Ro3
