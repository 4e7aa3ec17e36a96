// Sound files come from archives and folders anyone can change: bytes loaded
// as a sample through the mixing-library layer (WAV or Ogg Vorbis), measured
// and decoded by the OpenAL manager, and streamed from memory must stay inside
// the bytes, refuse what they cannot hold and end (a looping stream of
// nothing stops).
#include "media/sound/OpenAlManager.h"
#include "platform/audio/BassAudio.h"
#include "platform/audio/OggVorbis.h"
#include "platform/audio/OpenAlBassAudio.h"
#include "platform/audio/PcmSound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace SoundDecodeFuzzLocal {

namespace {

// One OpenAL context on the silent output for the whole run.
bool MakeContext()
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    return context != nullptr && alcMakeContextCurrent(context) == ALC_TRUE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    static const bool haveContext = MakeContext();

    // The layer without output: its books only.
    {
        static Ro3::OpenAlBassAudio* audio = []() {
            auto* made = new Ro3::OpenAlBassAudio();
            made->Init(0, 44100, Ro3::BASS_DEVICE_3D, nullptr, nullptr);
            return made;
        }();
        for (uint32_t flags : {0u, static_cast<uint32_t>(Ro3::BASS_SAMPLE_3D | Ro3::BASS_SAMPLE_MONO)}) {
            const uint32_t sample = audio->SampleLoad(true, data, 0, static_cast<uint32_t>(size), 2, flags);
            if (sample == 0)
                continue;
            Ro3::BassSample info;
            if (!audio->SampleGetInfo(sample, &info) || info.length == 0 || info.chans < 1 || info.chans > 2)
                std::abort();
            const uint32_t channel = audio->SampleGetChannel(sample, true);
            if (channel == 0 || (info.length > 4 && !audio->ChannelSetPosition(channel, info.length / 2)))
                std::abort();
            audio->SampleFree(sample);
        }
    }
    Ro3::PcmSound sound;
    if (Ro3::ParseWave(data, size, sound) && sound.samples.size() % static_cast<size_t>(sound.channels) != 0)
        std::abort();

    if (!haveContext)
        return 0;
    std::unique_ptr<Ro3::SoundMemoryFile> file(
        Ro3::SoundMemoryFile::CopyOf(data, static_cast<uint32_t>(size), Ro3::String("fuzz")));
    if (!file)
        return 0;
    const double seconds = Ro3::OpenAlVorbisStream::GetDurrationFromMemory(file.get());
    if (file->position != 0)
        std::abort();
    if (seconds > 0.0 && seconds <= 30.0) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        Ro3::OpenAlVorbisStream::CreatePcmBufferFromMemory(buffer, file.get());
        alDeleteBuffers(1, &buffer);
    }
    if (seconds > 0.0) {
        Ro3::OpenAlManager manager;
        const uint32_t id = manager.CreateVorbisStream(file.get());
        if (id != 0) {
            manager.PreparePlayback(id, true);
            manager.Step();
            manager.MarkStopped(id);
            manager.QueueStreamDeletion(id);
            manager.Step();
        }
    }
    return 0;
}

} // namespace SoundDecodeFuzzLocal
