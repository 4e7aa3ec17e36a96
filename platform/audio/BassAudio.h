#pragma once
// The mixing library's programming interface (its version 2.3 calls that the
// sound renderer uses), in its own units: volumes in percent (0..100), pans
// -100..100, frequencies in Hz, cone angles in degrees, times in milliseconds,
// lengths and positions in bytes, samples and channels as handles, failures as
// its error codes. Its 3D space is left-handed (x right, y up, z forward).
// OpenAlBassAudio plays it through OpenAL Soft; tests put a recorder in its place.
#include <cstdint>

namespace Ro3 {

enum BassError : int32_t {
    BASS_OK = 0,
    BASS_ERROR_MEM = 1,
    BASS_ERROR_FILEOPEN = 2,
    BASS_ERROR_DRIVER = 3,
    BASS_ERROR_HANDLE = 5,
    BASS_ERROR_FORMAT = 6,
    BASS_ERROR_POSITION = 7,
    BASS_ERROR_INIT = 8,
    BASS_ERROR_START = 9,
    BASS_ERROR_ALREADY = 14,
    BASS_ERROR_NOCHAN = 18,
    BASS_ERROR_ILLTYPE = 19,
    BASS_ERROR_ILLPARAM = 20,
    BASS_ERROR_NO3D = 21,
    BASS_ERROR_DEVICE = 23,
    BASS_ERROR_NOPLAY = 24,
    BASS_ERROR_NOTAVAIL = 37,
    BASS_ERROR_FILEFORM = 41,
    BASS_ERROR_UNKNOWN = -1,
};

enum : uint32_t {
    BASS_SAMPLE_8BITS = 1,
    BASS_SAMPLE_MONO = 2,
    BASS_SAMPLE_LOOP = 4,
    BASS_SAMPLE_3D = 8,
    BASS_SAMPLE_SOFTWARE = 16,
    BASS_DEVICE_3D = 4,
    BASS_CONFIG_GVOL_SAMPLE = 4,
    // Device information flags.
    DSCAPS_CERTIFIED = 0x40,
    DSCAPS_SECONDARYMONO = 0x100,
    DSCAPS_SECONDARYSTEREO = 0x200,
    DSCAPS_SECONDARY8BIT = 0x400,
    DSCAPS_SECONDARY16BIT = 0x800,
};

enum : int32_t { BASS_ACTIVE_STOPPED = 0, BASS_ACTIVE_PLAYING = 1, BASS_ACTIVE_STALLED = 2, BASS_ACTIVE_PAUSED = 3 };
enum : int32_t { BASS_3DMODE_NORMAL = 0, BASS_3DMODE_RELATIVE = 1, BASS_3DMODE_OFF = 2 };

struct Bass3dVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct BassInfo {
    uint32_t flags = 0;
    uint32_t hwsize = 0;
    uint32_t hwfree = 0;
    uint32_t freesam = 0;
    uint32_t free3d = 0;
    uint32_t minrate = 0;
    uint32_t maxrate = 0;
    uint32_t eax = 0;
    uint32_t minbuf = 0;
    uint32_t dsver = 0;
    uint32_t latency = 0;
    uint32_t initflags = 0;
    uint32_t speakers = 0;
    const char* driver = nullptr;
};

struct BassSample {
    uint32_t freq = 0;
    uint32_t volume = 100;
    int32_t pan = 0;
    uint32_t flags = 0;
    uint32_t length = 0;
    uint32_t max = 1;
    uint32_t origres = 16;
    uint32_t chans = 0;
    uint32_t mingap = 0;
    uint32_t mode3d = BASS_3DMODE_NORMAL;
    float mindist = 1.0f;
    float maxdist = 10000.0f;
    uint32_t iangle = 360;
    uint32_t oangle = 360;
    uint32_t outvol = 100;
    uint32_t vam = 0;
    uint32_t priority = 0;
};

struct BassChannelInfo {
    uint32_t freq = 0;
    uint32_t chans = 0;
    uint32_t flags = 0;
    uint32_t ctype = 0;
    uint32_t origres = 0;
    uint32_t sample = 0;
};

class BassAudio {
public:
    virtual ~BassAudio() = default;

    // Device -1 is the default output, 0 no output (the calls work, nothing
    // is heard), n the n-th output GetDeviceDescription names.
    virtual bool Init(int32_t device, uint32_t frequency, uint32_t flags, void* window, void* clsid) = 0;
    virtual bool Free() = 0;
    virtual bool GetInfo(BassInfo* info) = 0;
    // The code of the last call that failed on this layer (0 after success).
    virtual int32_t ErrorGetCode() = 0;
    // Index 0 is "No sound"; null past the last output.
    virtual const char* GetDeviceDescription(uint32_t index) = 0;
    virtual float GetCPU() = 0;
    virtual uint32_t SetConfig(uint32_t option, uint32_t value) = 0;
    virtual uint32_t GetConfig(uint32_t option) = 0;
    virtual bool SetVolume(uint32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;

    // Only memory samples: the whole file (WAV PCM of 8 or 16 bits, or Ogg
    // Vorbis), played by at most max channels at once.
    virtual uint32_t SampleLoad(bool memory, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                                uint32_t flags) = 0;
    virtual bool SampleFree(uint32_t sample) = 0;
    virtual bool SampleGetInfo(uint32_t sample, BassSample* info) = 0;
    virtual bool SampleSetInfo(uint32_t sample, const BassSample* info) = 0;
    // A channel for the sample; with onlyNew none is taken over from a
    // playing one when max are held.
    virtual uint32_t SampleGetChannel(uint32_t sample, bool onlyNew) = 0;
    virtual bool SampleStop(uint32_t sample) = 0;

    virtual bool ChannelGetInfo(uint32_t channel, BassChannelInfo* info) = 0;
    virtual uint32_t ChannelSetFlags(uint32_t channel, uint32_t flags) = 0;
    virtual bool ChannelPlay(uint32_t channel, bool restart) = 0;
    // Stopping (or the end of a channel's playback) gives its handle back.
    virtual bool ChannelStop(uint32_t channel) = 0;
    virtual bool ChannelPause(uint32_t channel) = 0;
    virtual int32_t ChannelIsActive(uint32_t channel) = 0;
    virtual bool ChannelSetPosition(uint32_t channel, uint64_t bytes) = 0;
    virtual uint64_t ChannelGetPosition(uint32_t channel) = 0;
    virtual double ChannelBytes2Seconds(uint32_t channel, uint64_t bytes) = 0;
    // -1 keeps a frequency (0 is the sample's own) or volume, -101 a pan.
    virtual bool ChannelSetAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan) = 0;
    virtual bool ChannelGetAttributes(uint32_t channel, uint32_t* frequency, uint32_t* volume, int32_t* pan) = 0;
    // Slides to the values over the time; -1 and -101 as above, a volume of
    // -2 slides to silence and then stops the channel.
    virtual bool ChannelSlideAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan,
                                        uint32_t milliseconds) = 0;
    // Negative values keep what is set.
    virtual bool ChannelSet3DAttributes(uint32_t channel, int32_t mode, float minDistance, float maxDistance,
                                        int32_t innerAngle, int32_t outerAngle, int32_t outsideVolume) = 0;
    // Null keeps a value.
    virtual bool ChannelSet3DPosition(uint32_t channel, const Bass3dVector* position, const Bass3dVector* front,
                                      const Bass3dVector* velocity) = 0;
    virtual bool Set3DPosition(const Bass3dVector* position, const Bass3dVector* velocity, const Bass3dVector* front,
                               const Bass3dVector* top) = 0;
    // Meters per unit, rolloff and doppler factors; negative values keep.
    virtual bool Set3DFactors(float distance, float rolloff, float doppler) = 0;
    virtual void Apply3D() = 0;
};

} // namespace Ro3
