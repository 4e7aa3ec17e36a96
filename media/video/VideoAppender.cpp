/*
 * Joins two video files into one ASF file by copying their compressed packets, without decoding.
 * The two inputs are put into slots in playing order, and Run needs both and an output name. Run
 * opens them, pairs their streams, creates the output with the first file's streams, then copies
 * the first input and after it the second, shifted by the first one's end. A map per input turns
 * its stream numbers into output stream numbers.
 */
#include "media/video/VideoAppender.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/video/MediaInput.h"
#include "media/video/MediaOutput.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Ro3 {

namespace {

// Streams join when a decoder would take one for the other: the same kind,
// codec, picture size or sound format and set-up bytes. Bit rates do not count.
bool AppendableStreams(const AVCodecParameters* first, const AVCodecParameters* second)
{
    if (first->codec_type != second->codec_type || first->codec_id != second->codec_id)
        return false;
    if (first->codec_type == AVMEDIA_TYPE_VIDEO && (first->width != second->width || first->height != second->height))
        return false;
    if (first->codec_type == AVMEDIA_TYPE_AUDIO &&
        (first->sample_rate != second->sample_rate || first->ch_layout.nb_channels != second->ch_layout.nb_channels ||
         first->block_align != second->block_align))
        return false;
    // The output carries one set of set-up bytes per stream, taken from the first file, so the
    // second file's packets have to decode with exactly the same ones.
    if (first->extradata_size != second->extradata_size)
        return false;
    return first->extradata_size == 0 ||
           std::memcmp(first->extradata, second->extradata, static_cast<size_t>(first->extradata_size)) == 0;
}

// Bytes win over the path; a slot filled by AddInputFile is given only a path.
bool OpenAppenderInput(MediaInput& input, const uint8_t* bytes, int64_t length, const std::string& path)
{
    return bytes != nullptr ? input.OpenMemory(bytes, length) : input.OpenFile(path);
}

// Frees the packet on every way out of CopyAppendedInput.
struct AppendPacket {
    AVPacket* packet = av_packet_alloc();
    ~AppendPacket() { av_packet_free(&packet); }
};

// Copies every packet of the input to its mapped output stream at its time
// plus offset; the end of the latest packet goes to end.
bool CopyAppendedInput(MediaInput& input, MediaOutput& output, const std::vector<int32_t>& map, int64_t offset,
                       int64_t& end, const char* label)
{
    AppendPacket holder;
    if (holder.packet == nullptr)
        return false;
    // Files often leave a picture's duration out: it then lasts as long as
    // the step from the picture before it.
    std::vector<int64_t> lastTime(map.size(), -1);
    // Kept per input stream. With pictures at 0, 400,000 and 800,000 and no durations, the step is
    // 400,000 and the end comes to 1,200,000. A lone packet without a duration ends at its own
    // start.
    std::vector<int64_t> lastStep(map.size(), 0);
    for (;;) {
        MediaInput::Result result = input.ReadPacket(holder.packet);
        if (result == MediaInput::Result::End)
            return true;
        if (result != MediaInput::Result::Done) {
            LogErrorTo(gLogVideo, "Stream copying failed for the %s file (hr=0x%08x).\n", label, 0x80004005u);
            return false;
        }
        AVPacket* packet = holder.packet;
        const int32_t stream = packet->stream_index;
        // Falls back to the decoding time when the packet has no presentation time.
        const int64_t time =
            input.ToUnits(stream, packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts) + offset;
        const int64_t duration = input.ToUnits(stream, packet->duration);
        const size_t slot = static_cast<size_t>(stream);
        // -1 marks a stream without a packet so far. A time equal to or before the last one leaves
        // the step as it was.
        if (lastTime[slot] >= 0 && time > lastTime[slot])
            lastStep[slot] = time - lastTime[slot];
        lastTime[slot] = time;
        // The maximum runs over all streams, since sound and picture seldom stop together: ends at
        // 50,000,000 and 50,300,000 give 50,300,000. The estimated step serves only here; the
        // packet is written with its own duration.
        end = std::max(end, time + (duration > 0 ? duration : lastStep[slot]));
        const bool written = output.WriteCopiedPacket(map[static_cast<size_t>(stream)], packet, time, duration);
        // Clears the packet for the next read, also when WriteCopiedPacket refused it before the
        // muxer took its data.
        av_packet_unref(packet);
        if (!written) {
            LogErrorTo(gLogVideo, "Error in WriteStreamSample (hr=0x%08x).\n", 0x80004005u);
            return false;
        }
    }
}

} // namespace

// Hands out slots in array order, so the input added first plays first; null once all are used.
VideoAppender::Slot* VideoAppender::FreeSlot()
{
    for (Slot& slot : mSlots)
        if (!slot.used)
            return &slot;
    return nullptr;
}

bool VideoAppender::AddInputMemory(const uint8_t* bytes, int64_t length)
{
    Slot* slot = FreeSlot();
    if (slot == nullptr || bytes == nullptr || length <= 0)
        return false;
    // The slot is claimed only after the arguments pass, so a refused input does not use one up.
    // The bytes are not copied and have to stay valid until Run returns.
    slot->used = true;
    slot->bytes = bytes;
    slot->length = length;
    return true;
}

bool VideoAppender::AddInputFile(const std::string& path)
{
    Slot* slot = FreeSlot();
    if (slot == nullptr || path.empty())
        return false;
    slot->used = true;
    slot->path = path;
    return true;
}

bool VideoAppender::Run()
{
    mOffset = 0;
    if (!mSlots[0].used || !mSlots[1].used || mOutput.empty())
        return false;
    MediaInput first;
    MediaInput second;
    if (!OpenAppenderInput(first, mSlots[0].bytes, mSlots[0].length, mSlots[0].path) ||
        !OpenAppenderInput(second, mSlots[1].bytes, mSlots[1].length, mSlots[1].path))
        return false;
    // With equal counts and each partner taken once, every stream of the second file ends up with
    // an output stream.
    if (first.GetStreamCount() != second.GetStreamCount()) {
        LogErrorTo(gLogVideo, "Different Stream counts in both the files.\n");
        return false;
    }
    // Each stream of the first input takes the first unmatched stream of the
    // second that it can be joined with.
    const int32_t count = first.GetStreamCount();
    std::vector<int32_t> secondToOutput(static_cast<size_t>(count), -1);
    std::vector<bool> taken(static_cast<size_t>(count), false);
    for (int32_t i = 0; i < count; ++i) {
        int32_t partner = -1;
        // Taking the first match is enough: AppendableStreams tests only for equality, so streams
        // that could swap partners are interchangeable.
        for (int32_t j = 0; j < count && partner < 0; ++j)
            if (!taken[static_cast<size_t>(j)] && AppendableStreams(first.GetParameters(i), second.GetParameters(j)))
                partner = j;
        if (partner < 0) {
            LogErrorTo(gLogVideo, "Mismatch in Media types of both the Streams.\n");
            return false;
        }
        taken[static_cast<size_t>(partner)] = true;
        // If the first file has video then sound and the second sound then video, this becomes {1,
        // 0}.
        secondToOutput[static_cast<size_t>(partner)] = i;
    }
    MediaOutput output;
    if (!output.Open(mOutput)) {
        LogErrorTo(gLogVideo, "Could not set output file %s on IWMWriter (hr=0x%08x).\n", mOutput.c_str(),
                   0x80004005u);
        return false;
    }
    std::vector<int32_t> firstToOutput(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        // Added in the first file's order to a fresh output, so stream i gets index i, which
        // secondToOutput relies on.
        firstToOutput[static_cast<size_t>(i)] = output.AddCopiedStream(first.GetParameters(i));
        if (firstToOutput[static_cast<size_t>(i)] < 0)
            return false;
    }
    // The texts come from the first file alone; those of the second are not carried over.
    for (const char* key : {"title", "artist", "author", "copyright", "comment", "rating"}) {
        const std::string value = first.GetMetadata(key);
        if (!value.empty())
            output.SetMetadata(key, value);
    }
    if (!output.Begin()) {
        LogErrorTo(gLogVideo, "BeginWriting on IWMWriter failed (hr=0x%08x).\n", 0x80004005u);
        return false;
    }
    int64_t firstEnd = 0;
    // On a failure from here on, the destructor of output still ends the file, so a shortened file
    // can remain at the output path.
    if (!CopyAppendedInput(first, output, firstToOutput, 0, firstEnd, "first"))
        return false;
    // The second input follows where the first one ends, so the joined
    // file lasts as long as both.
    mOffset = firstEnd > 0 ? firstEnd : first.GetDuration();
    int64_t secondEnd = 0;
    if (!CopyAppendedInput(second, output, secondToOutput, mOffset, secondEnd, "second"))
        return false;
    // Called explicitly because the destructor would hide a failed flush or trailer.
    if (!output.End()) {
        LogErrorTo(gLogVideo, "Could not EndWriting on IWMWriter (hr=0x%08x).\n", 0x80004005u);
        return false;
    }
    return true;
}

} // namespace Ro3
