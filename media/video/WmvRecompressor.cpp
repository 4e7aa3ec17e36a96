#include "media/video/WmvRecompressor.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/video/MediaInput.h"
#include "media/video/MediaOutput.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Ro3 {

namespace {

constexpr uint32_t kRecompressFailure = 0x80004005u;

struct RecompressPacket {
    AVPacket* packet = av_packet_alloc();
    ~RecompressPacket() { av_packet_free(&packet); }
};

// Copies the sound packets of the second reading up to the given time (all
// of them when until is negative). False when a packet cannot be written.
bool CopySoundUntil(MediaInput& sound, MediaOutput& output, const std::vector<int32_t>& soundMap, AVPacket* packet,
                    int64_t until, bool& soundEnded, int64_t& pendingTime, bool& hasPending)
{
    while (!soundEnded) {
        if (!hasPending) {
            MediaInput::Result result = sound.ReadPacket(packet);
            if (result != MediaInput::Result::Done) {
                soundEnded = true;
                return result == MediaInput::Result::End;
            }
            const int32_t stream = packet->stream_index;
            if (soundMap[stream] < 0) {
                av_packet_unref(packet);
                continue;
            }
            pendingTime = sound.ToUnits(stream, packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
            hasPending = true;
        }
        if (until >= 0 && pendingTime > until)
            return true;
        const int32_t stream = packet->stream_index;
        const bool written = output.WriteCopiedPacket(soundMap[stream], packet, pendingTime,
                                                      sound.ToUnits(stream, packet->duration));
        av_packet_unref(packet);
        hasPending = false;
        if (!written)
            return false;
    }
    return true;
}

} // namespace

int64_t WmvRecompressor::FrameUnits(int32_t frameRate) { return frameRate > 0 ? 10000000 / frameRate : 0; }

bool WmvRecompressor::Recompress(const std::string& inputPath, const std::string& outputPath,
                                 const std::string& codecName, int32_t bitRate, int32_t width, int32_t height,
                                 int32_t frameRate, int32_t quality, int32_t keyFrameSeconds)
{
    const std::string encoderName = MediaOutput::EncoderForCodecName(codecName);
    const int64_t frameUnits = FrameUnits(frameRate);
    MediaOutput output;
    // The output's video stream comes first, as stream 1 of the file.
    if (encoderName.empty() || frameUnits <= 0 || !output.Open(outputPath) ||
        output.AddVideoEncoder(encoderName, width, height, bitRate, frameUnits,
                               static_cast<int64_t>(keyFrameSeconds) * MediaInput::kUnitsPerSecond, quality) != 0) {
        LogErrorTo(gLogVideo, "Failed to create profile for recoding.");
        return false;
    }
    // Pictures and sound are read by two readings of the file, merged by time.
    MediaInput pictures;
    MediaInput sound;
    if (!pictures.OpenFile(inputPath) || pictures.GetDuration() <= 0 || !pictures.OpenVideoDecoder() ||
        !sound.OpenFile(inputPath)) {
        LogErrorTo(gLogVideo, "Could not create the Reader for file %s (hr=0x%08x).", inputPath.c_str(),
                   0x80070057u);
        LogErrorTo(gLogVideo, "Recompression failed.");
        return false;
    }
    // Every sound stream follows, numbered in the input's order.
    std::vector<int32_t> soundMap(static_cast<size_t>(sound.GetStreamCount()), -1);
    for (int32_t i = 0; i < sound.GetStreamCount(); ++i)
        if (sound.IsAudioStream(i))
            soundMap[static_cast<size_t>(i)] = output.AddCopiedStream(sound.GetParameters(i));
    LogInfoTo(gLogVideo, "Creating the Writer...");
    if (!output.Begin()) {
        LogErrorTo(gLogVideo, "BeginWriting failed: Error (hr=0x%08x)", kRecompressFailure);
        LogErrorTo(gLogVideo, "Recompression failed.");
        return false;
    }
    RecompressPacket holder;
    bool soundEnded = holder.packet == nullptr;
    bool hasPending = false;
    int64_t pendingTime = 0;
    int64_t nextIndex = 0;
    bool ok = holder.packet != nullptr;
    while (ok) {
        int64_t time = 0;
        MediaInput::Result result = pictures.DecodeVideoFrame(time);
        if (result == MediaInput::Result::End)
            break;
        if (result != MediaInput::Result::Done) {
            ok = false;
            break;
        }
        ok = CopySoundUntil(sound, output, soundMap, holder.packet, time, soundEnded, pendingTime, hasPending);
        // Each picture goes to the frame slot of its time at the new rate; a
        // picture whose slot is already taken is dropped.
        const int64_t index = static_cast<int64_t>(std::llround(static_cast<double>(time) / frameUnits));
        if (ok && index >= nextIndex) {
            ok = output.WriteVideoPicture(0, pictures.GetFrame(), index);
            nextIndex = index + 1;
        }
    }
    if (ok)
        ok = CopySoundUntil(sound, output, soundMap, holder.packet, -1, soundEnded, pendingTime, hasPending);
    if (hasPending)
        av_packet_unref(holder.packet);
    if (!ok)
        LogErrorTo(gLogVideo, "Processing samples failed: Error (hr=0x%08x)", kRecompressFailure);
    if (!output.End()) {
        if (ok)
            LogErrorTo(gLogVideo, "Could not end writing (hr=0x%08x).", kRecompressFailure);
        ok = false;
    }
    if (!ok) {
        LogErrorTo(gLogVideo, "Recompression failed.");
        return false;
    }
    LogInfoTo(gLogVideo, "Recompression finished.");
    return true;
}

} // namespace Ro3
