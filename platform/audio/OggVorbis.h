#pragma once
// Ogg Vorbis in memory: a memory file that vorbisfile reads through callbacks,
// a whole-file decoder to 16-bit PCM and an encoder (the content generator,
// the demo and the test fixtures make their sounds with it).
#include "core/text/String.h"
#include "platform/audio/PcmSound.h"

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

// Bytes read as a file. A shared memory file reads another one's data with a
// position of its own. Copied bytes live while any memory file reads them, so
// a stream may outlive the file it was shared from; bytes a memory file only
// borrows (data set by hand, no keeper) stay the lender's.
struct SoundMemoryFile {
    SoundMemoryFile() = default;
    ~SoundMemoryFile() = default;
    SoundMemoryFile(const SoundMemoryFile&) = delete;
    SoundMemoryFile& operator=(const SoundMemoryFile&) = delete;

    // A memory file holding a copy of the bytes, at position 0; null when
    // the copy cannot be made.
    static SoundMemoryFile* CopyOf(const uint8_t* bytes, uint32_t count, const String& name);
    // A memory file reading this one's data, at position 0.
    SoundMemoryFile* Share() const;
    bool AtEnd() const { return position >= size; }
    // How many memory files read these copied bytes (0 for borrowed bytes).
    long ReaderCount() const { return keeper.use_count(); }

    uint32_t position = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    String name;
    bool shared = false;
    // Frees copied bytes with the last memory file that reads them.
    std::shared_ptr<uint8_t[]> keeper;
};

// vorbisfile's read, seek, close and tell over a memory file. Seeks are kept
// inside the data: a position before the start becomes 0, one past the end
// the size.
size_t MemoryFileRead(void* destination, size_t size, size_t count, void* file);
int MemoryFileSeek(void* file, ogg_int64_t offset, int origin);
int MemoryFileClose(void* file);
long MemoryFileTell(void* file);
ov_callbacks MemoryFileCallbacks();

// Decodes a whole Ogg Vorbis file of one or two channels. Fails for anything
// else, and for a sound that decodes past kMaxPcmBytes; damaged data (a hole,
// a bad packet) ends the sound there.
bool DecodeOggVorbis(const uint8_t* bytes, size_t count, PcmSound& sound);
// The length of an Ogg Vorbis file in seconds; negative when it cannot be opened.
double OggVorbisSeconds(const uint8_t* bytes, size_t count);
// The sound as an Ogg Vorbis file at the quality (-0.1 .. 1); empty on failure.
std::vector<uint8_t> EncodeOggVorbis(const PcmSound& sound, float quality = 0.3f);

// Tones for demos and tests: a sine of the frequency and amplitude (0..1).
PcmSound MakeTone(int32_t channels, int32_t rate, double seconds, double frequency, double amplitude);

} // namespace Ro3
