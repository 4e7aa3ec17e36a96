/*
 * Makes the clips and music the video tests feed on and reports what a media file holds. Writing
 * goes through MediaOutput in a fixed order: open, add the streams, begin, write the data, end; a
 * failing step returns false at once. Probe reads a file back with libavformat and fills a
 * FileFacts, whose small queries the tests use to pick out streams and metadata.
 */
#include "media/video/VideoTestFiles.h"

#include "media/video/MediaOutput.h"

#include <cmath>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace VideoTest {

// Frame 0 gives 30 and frame 9 gives 210; frame 10 is back at 30, so a level names its picture
// only within ten frames.
uint8_t GreyOf(int32_t frame) { return static_cast<uint8_t>(30 + (frame * 20) % 200); }

bool WriteMusic(const std::string& path, double seconds)
{
    Ro3::MediaOutput output;
    if (!output.Open(path))
        return false;
    const int32_t stream = output.AddAudioEncoder(22050, 1, 32000);
    if (stream < 0 || !output.Begin())
        return false;
    std::vector<float> samples(static_cast<size_t>(seconds * 22050));
    // At 22050 samples a second, a step of 0.05 radians is a tone of about 175 Hz.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    return output.WriteAudioSamples(stream, samples.data(), static_cast<int32_t>(samples.size())) && output.End();
}

bool WriteClip(const std::string& path, int32_t width, int32_t height, int32_t frames, int32_t soundStreams,
               const std::string& codec)
{
    Ro3::MediaOutput output;
    if (!output.Open(path))
        return false;
    const int32_t video = output.AddVideoEncoder(codec, width, height, 400000, 400000, 20000000, 0);
    std::vector<int32_t> sound;
    for (int32_t i = 0; i < soundStreams; ++i)
        sound.push_back(output.AddAudioEncoder(22050, 1, 32000));
    if (video < 0 || !output.Begin())
        return false;
    // Three bytes a pixel with no padding between rows, which is why width * 3 is passed as the
    // row length below.
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (int32_t frame = 0; frame < frames; ++frame) {
        std::fill(picture.begin(), picture.end(), GreyOf(frame));
        if (!output.WriteVideoFrame(video, picture.data(), width * 3, frame))
            return false;
    }
    // 882 samples go with each picture, so the sound lasts as long as the pictures: 10 frames give
    // 8820 samples, or 0.4 s.
    std::vector<float> samples(static_cast<size_t>(frames) * 22050 / 25, 0.1f);
    for (int32_t stream : sound)
        if (stream < 0 || !output.WriteAudioSamples(stream, samples.data(), static_cast<int32_t>(samples.size())))
            return false;
    return output.End();
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take each byte as it is, white space included. A file that
    // cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileFacts::Metadata(const std::string& key) const
{
    // The key must match exactly, and the first match wins. A missing key looks the same as an
    // empty value.
    for (const auto& [name, value] : metadata)
        if (name == key)
            return value;
    return std::string();
}

int32_t FileFacts::VideoStreams() const
{
    int32_t count = 0;
    for (const StreamFacts& stream : streams)
        count += stream.video ? 1 : 0;
    return count;
}

int32_t FileFacts::AudioStreams() const
{
    int32_t count = 0;
    for (const StreamFacts& stream : streams)
        count += stream.audio ? 1 : 0;
    return count;
}

const StreamFacts* FileFacts::FirstVideo() const
{
    // The result points into streams, so it is valid only while this FileFacts lives and its
    // streams are not changed.
    for (const StreamFacts& stream : streams)
        if (stream.video)
            return &stream;
    return nullptr;
}

FileFacts Probe(const std::string& path)
{
    FileFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        // The file is already open at this point, so this way out has to close it.
        avformat_close_input(&format);
        return facts;
    }
    facts.readable = true;
    // libavformat gives the duration in microseconds. An unknown duration is negative there and
    // becomes 0.
    facts.durationMs = format->duration > 0 ? format->duration / 1000 : 0;
    const AVDictionaryEntry* entry = nullptr;
    // Passing in the entry found last makes each call go on behind it, until null ends the walk.
    while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        facts.metadata.emplace_back(entry->key, entry->value);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        StreamFacts found;
        found.video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        found.audio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        found.codec = avcodec_get_name(stream->codecpar->codec_id);
        found.width = stream->codecpar->width;
        found.height = stream->codecpar->height;
        found.frameRate = stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate) : 0.0;
        facts.streams.push_back(found);
    }
    AVPacket* packet = av_packet_alloc();
    // An error ends the loop just as the end of the file does, so a damaged file shows up as fewer
    // packets.
    while (av_read_frame(format, packet) >= 0) {
        // One entry was added for each stream in libavformat's order, so the packet's stream index
        // fits both lists.
        StreamFacts& stream = facts.streams[static_cast<size_t>(packet->stream_index)];
        ++stream.packets;
        stream.times.push_back(
            av_rescale_q(packet->pts, format->streams[packet->stream_index]->time_base, AVRational{1, 1000}));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return facts;
}

} // namespace VideoTest
