/*
 * Decodes and encodes Ogg Vorbis wholly in memory. For decoding and measuring, the caller's bytes
 * are wrapped in a borrowed memory file, which the library reads through the read, seek, close and
 * tell callbacks; a successful open must be matched by ov_clear. Encoding runs the other way, from
 * interleaved 16-bit samples through analysis blocks and packets to pages appended to a byte
 * vector. MakeTone builds a sine tone in the same sample format.
 */
#include "platform/audio/OggVorbis.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Ro3 {

namespace {

// The most bytes asked of one ov_read; it often returns fewer.
constexpr int kReadChunk = 32768;

SoundMemoryFile* AsFile(void* file) { return static_cast<SoundMemoryFile*>(file); }

} // namespace

// Returns null when the bytes cannot be allocated. An empty input still gets a one-byte buffer, so
// data is never null. The caller owns the returned object.
SoundMemoryFile* SoundMemoryFile::CopyOf(const uint8_t* bytes, uint32_t count, const String& name)
{
    uint8_t* copy = new (std::nothrow) uint8_t[count > 0 ? count : 1];
    if (copy == nullptr)
        return nullptr;
    SoundMemoryFile* file = new SoundMemoryFile();
    file->keeper.reset(copy);
    file->data = copy;
    if (count > 0)
        std::memcpy(file->data, bytes, count);
    file->size = count;
    file->name = name;
    return file;
}

// Both files use the same bytes, and copying keeper keeps them alive when either file goes first.
// The reading position is not carried over, so each file reads at its own pace.
SoundMemoryFile* SoundMemoryFile::Share() const
{
    SoundMemoryFile* file = new SoundMemoryFile();
    file->data = data;
    file->size = size;
    file->name = name;
    file->shared = true;
    file->keeper = keeper;
    return file;
}

// Returns bytes, not items as fread does; the two agree for an item size of 1.
size_t MemoryFileRead(void* destination, size_t size, size_t count, void* file)
{
    SoundMemoryFile* memory = AsFile(file);
    if (memory == nullptr || memory->position >= memory->size || size == 0)
        return 0;
    const size_t left = memory->size - memory->position;
    // Comparing with left / size avoids overflow in size * count. With 30 bytes left and size 4, a
    // count of 5 gives 20 bytes, while a count of 10 gives all 30, a partial item included.
    const size_t wanted = count > left / size ? left : size * count;
    const size_t n = std::min(wanted, left);
    std::memcpy(destination, memory->data + memory->position, n);
    memory->position += static_cast<uint32_t>(n);
    return n;
}

int MemoryFileSeek(void* file, ogg_int64_t offset, int origin)
{
    SoundMemoryFile* memory = AsFile(file);
    if (memory == nullptr)
        return -1;
    const int64_t size = memory->size;
    int64_t target;
    switch (origin) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        // Offsets near the range's ends must not overflow the sum.
        target = offset > size ? size : offset < -size ? -size - 1 : memory->position + offset;
        break;
    // The offset is not used here: the target is the end itself, where the library goes to learn
    // the file's length.
    case SEEK_END:
        target = size;
        break;
    default:
        return 0;
    }
    // Targets outside the file are pulled to its ends: in a file of 1000 bytes, 300 on from
    // position 900 stops at 1000, and -5000 stops at 0.
    memory->position = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, size));
    return 0;
}

// Rewinds instead of freeing, because the memory belongs to the file's owner. ov_clear calls this,
// so the same file can be opened again.
int MemoryFileClose(void* file)
{
    if (SoundMemoryFile* memory = AsFile(file))
        memory->position = 0;
    return 0;
}

long MemoryFileTell(void* file)
{
    SoundMemoryFile* memory = AsFile(file);
    return memory != nullptr ? static_cast<long>(memory->position) : -1;
}

ov_callbacks MemoryFileCallbacks()
{
    ov_callbacks callbacks;
    callbacks.read_func = &MemoryFileRead;
    callbacks.seek_func = &MemoryFileSeek;
    callbacks.close_func = &MemoryFileClose;
    callbacks.tell_func = &MemoryFileTell;
    return callbacks;
}

namespace {

// A memory file over bytes the caller keeps.
struct BorrowedFile {
    // No copy is made and keeper stays empty, so the bytes must outlive this object. Dropping
    // const is needed for the field's type; the callbacks only read through it.
    BorrowedFile(const uint8_t* bytes, size_t count)
    {
        file.data = const_cast<uint8_t*>(bytes);
        file.size = static_cast<uint32_t>(count);
        file.shared = true;
    }
    SoundMemoryFile file;
};

} // namespace

bool DecodeOggVorbis(const uint8_t* bytes, size_t count, PcmSound& sound)
{
    // The memory file keeps its size in 32 bits, so longer input is refused before it could be cut
    // short.
    if (bytes == nullptr || count == 0 || count > UINT32_MAX)
        return false;
    BorrowedFile borrowed(bytes, count);
    OggVorbis_File vorbis;
    // ov_clear is not called after a failed open: the library cleans up itself.
    if (ov_open_callbacks(&borrowed.file, &vorbis, nullptr, 0, MemoryFileCallbacks()) != 0)
        return false;
    vorbis_info* info = ov_info(&vorbis, -1);
    bool ok = info != nullptr && (info->channels == 1 || info->channels == 2) && info->rate > 0 && info->rate <= 192000;
    if (ok) {
        // From here on the caller's sound is overwritten, even if the result turns out false.
        sound.channels = info->channels;
        sound.rate = static_cast<int32_t>(info->rate);
        sound.originalBits = 16;
        sound.samples.clear();
        std::vector<char> chunk(kReadChunk);
        int section = -1;
        for (;;) {
            // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples; section
            // receives the index of the logical stream they came from.
            const long got = ov_read(&vorbis, chunk.data(), kReadChunk, 0, 2, 1, &section);
            // The end, a hole or damaged data: the sound ends there.
            if (got <= 0)
                break;
            // Every logical stream must keep the first one's layout.
            vorbis_info* now = ov_info(&vorbis, section);
            if (now == nullptr || now->channels != sound.channels) {
                ok = false;
                break;
            }
            // Checked before growing, with the sample count doubled into bytes, so the limit is
            // never passed even briefly.
            if ((sound.samples.size() * 2) + static_cast<size_t>(got) > kMaxPcmBytes) {
                ok = false;
                break;
            }
            const size_t at = sound.samples.size();
            // Halving the byte count and masking its lowest bit agree: 4097 bytes would give 2048
            // samples and a copy of 4096 bytes.
            sound.samples.resize(at + static_cast<size_t>(got) / 2);
            std::memcpy(sound.samples.data() + at, chunk.data(), static_cast<size_t>(got) & ~static_cast<size_t>(1));
        }
        // A frame cut in half by a hole is dropped.
        sound.samples.resize(sound.samples.size() - sound.samples.size() % static_cast<size_t>(sound.channels));
        // Damage after some audio still counts as success, but a stream without a whole frame does
        // not.
        ok = ok && !sound.samples.empty();
    }
    // Needed on the failure paths too, since the open succeeded.
    ov_clear(&vorbis);
    return ok;
}

double OggVorbisSeconds(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count == 0 || count > UINT32_MAX)
        return -1.0;
    BorrowedFile borrowed(bytes, count);
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&borrowed.file, &vorbis, nullptr, 0, MemoryFileCallbacks()) != 0)
        return -1.0;
    const double seconds = ov_time_total(&vorbis, -1);
    ov_clear(&vorbis);
    // ov_time_total reports its error code as a double, which becomes this function's own -1.
    return seconds == OV_EINVAL ? -1.0 : seconds;
}

// Returns an empty vector for anything but mono or stereo, for a rate below 1, or when the encoder
// refuses the settings. A higher quality gives larger output.
std::vector<uint8_t> EncodeOggVorbis(const PcmSound& sound, float quality)
{
    std::vector<uint8_t> out;
    if (sound.channels < 1 || sound.channels > 2 || sound.rate < 1)
        return out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, sound.channels, sound.rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The serial number only tells streams in one file apart, and here there is just one.
    ogg_stream_init(&stream, 1);
    ogg_page page;
    ogg_packet packet;
    // The page points into memory that libogg reuses, so its bytes must be copied before the next
    // call on the stream.
    auto writePage = [&out, &page]() {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    {
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &headerComment);
        ogg_stream_packetin(&stream, &headerCode);
        // Flushing forces the three headers out now, so that audio starts on a fresh page as the
        // format requires.
        while (ogg_stream_flush(&stream, &page) != 0)
            writePage();
    }
    const int32_t frames = sound.Frames();
    const int32_t step = 1024;
    int32_t done = 0;
    bool ended = false;
    while (!ended) {
        // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0.
        const int32_t now = std::min(step, frames - done);
        if (now <= 0) {
            // Zero frames tell the encoder that the input is over, so it can release its last
            // blocks and mark the final packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder wants one float array per channel, so the interleaved samples are split
            // up. Dividing by 32768 maps them to -1 up to just below 1.
            float** buffer = vorbis_analysis_buffer(&dsp, now);
            for (int32_t frame = 0; frame < now; ++frame)
                for (int32_t channel = 0; channel < sound.channels; ++channel)
                    buffer[channel][frame] =
                        sound.samples[static_cast<size_t>(done + frame) * sound.channels + channel] / 32768.0f;
            vorbis_analysis_wrote(&dsp, now);
            done += now;
        }
        // One pass may yield no block or several, as the encoder buffers input until a block is
        // complete.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Gives a page only once enough packets have gathered or the stream ends.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage();
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // Stops after the zero pass even if no end page was seen, so the loop cannot run on.
        if (now <= 0)
            ended = true;
    }
    // Writes out packets still waiting for a full page.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();
    ogg_stream_clear(&stream);
    // Block and analysis state go before the info, which the analysis state still points to.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

PcmSound MakeTone(int32_t channels, int32_t rate, double seconds, double frequency, double amplitude)
{
    PcmSound sound;
    sound.channels = channels;
    sound.rate = rate;
    // Rounds to the nearest frame: 0.5 seconds at 22050 Hz gives 11025.
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * rate));
    sound.samples.resize(static_cast<size_t>(frames * channels));
    for (int64_t frame = 0; frame < frames; ++frame) {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(frame) / rate);
        // The amplitude must lie within -1 to 1: 1 peaks at 32767, and more would not fit into 16
        // bits.
        const int16_t sample = static_cast<int16_t>(std::lround(value * 32767.0));
        for (int32_t channel = 0; channel < channels; ++channel)
            sound.samples[static_cast<size_t>(frame * channels + channel)] = sample;
    }
    return sound;
}

} // namespace Ro3
