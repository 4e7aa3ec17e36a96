// Sound on its own: a 2D channel (a 440 Hz tone) and a 3D channel (a 660 Hz
// tone placed at x) played
// through the mixing-library renderer or the OpenAL renderer, updated every
// 16 ms as the game does. The tones are made as Ogg Vorbis files in a
// temporary folder, so both renderers read the same files. It prints what
// each channel did and fails when one never played. OpenAL Soft picks the
// output; ALSOFT_DRIVERS or an ALSOFT_CONF file choose another (the output
// tests write a wave file so). The listener takes the frame of an engine
// camera at the origin with its right along +x, up along +y, looking down
// -z, so a tone at a positive x is heard on the right.
//
//   sound_demo [--renderer bass|openal] [--seconds S] [--x X] [--no-2d] [--no-3d]
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "media/sound/Bass3dRenderer.h"
#include "media/sound/OpenAlRenderer.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OggVorbis.h"
#include "platform/audio/OpenAlBassAudio.h"
#include "scene/CameraProjections.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

const char* StateName(int32_t state)
{
    switch (state) {
    case Ro3::Sound::Channel::STATE_PLAYING: return "playing";
    case Ro3::Sound::Channel::STATE_PAUSED: return "paused";
    default: return "stopped";
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string rendererName = "bass";
    double seconds = 1.0;
    float x = 2.0f;
    bool flat = true;
    bool placed = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) {
            rendererName = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--x") == 0 && i + 1 < argc) {
            x = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-2d") == 0) {
            flat = false;
        } else if (std::strcmp(argv[i], "--no-3d") == 0) {
            placed = false;
        } else {
            std::fprintf(stderr, "usage: sound_demo [--renderer bass|openal] [--seconds S] [--x X] [--no-2d] "
                                 "[--no-3d]\n");
            return 2;
        }
    }
    if (rendererName != "bass" && rendererName != "openal") {
        std::fprintf(stderr, "sound_demo: the renderer is bass or openal\n");
        return 2;
    }
    Ro3::RunPreMainInitializers();

    std::string pattern = (std::filesystem::temp_directory_path() / "sound-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "sound_demo: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const bool written =
        WriteFile(folder / "flat.ogg", Ro3::EncodeOggVorbis(Ro3::MakeTone(1, 22050, 2.0, 440.0, 0.5))) &&
        WriteFile(folder / "placed.ogg", Ro3::EncodeOggVorbis(Ro3::MakeTone(1, 22050, 2.0, 660.0, 0.5)));
    int result = written ? 0 : 1;
    if (written) {
        Ro3::Ptr<Ro3::FileIO> files(new Ro3::FileIO());
        files->AddSearchPath(Ro3::String((folder.string() + "/").c_str()), false, false);
        Ro3::SoundLoaderDelegate* loaders = new Ro3::SoundLoaderDelegate(files.Get());
        std::unique_ptr<Ro3::SoundRenderer> renderer;
        if (rendererName == "bass")
            renderer = std::make_unique<Ro3::Bass3dRenderer>(loaders, new Ro3::OpenAlBassAudio());
        else
            renderer = std::make_unique<Ro3::OpenAlRenderer>(loaders);
        if (!renderer->Init(-1)) {
            std::fprintf(stderr, "sound_demo: the %s renderer found no output\n", rendererName.c_str());
            result = 1;
        } else {
            // The renderers read the listener's orientation as a camera's
            // axes (right, up, view direction); a frame of other handedness
            // swaps the ears.
            Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
            camera->SetFrame(Ro3::Vector3f(0, 0, 0), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 1, 0),
                             Ro3::Vector3f(0, 0, -1));
            Ro3::Ptr<Ro3::Sound::Listener> listener(new Ro3::Sound::Listener());
            listener->position = camera->GetWorldLocation();
            listener->orientation = camera->GetWorld().GetMatrix();
            listener->positionChanged = true;
            listener->factorsChanged = true;
            renderer->SetListener(listener.Get());

            Ro3::Ptr<Ro3::Sound::Channel2d> flatChannel;
            if (flat) {
                Ro3::Ptr<Ro3::Sound::Sample> sample(Ro3::Sound::CreateSample(renderer.get(), Ro3::String("flat.ogg")));
                flatChannel = Ro3::Sound::CreateChannel2d(renderer.get(), sample.Get(), false);
                flatChannel->Play();
            }
            Ro3::Ptr<Ro3::Sound::Channel3d> placedChannel;
            if (placed) {
                Ro3::Ptr<Ro3::Sound::Sample> sample(
                    Ro3::Sound::CreateSample(renderer.get(), Ro3::String("placed.ogg")));
                placedChannel = new Ro3::Sound::Channel3d();
                placedChannel->source = sample.Get();
                placedChannel->position = Ro3::Vector3f(x, 0.0f, 0.0f);
                renderer->BindChannel(placedChannel.Get());
                placedChannel->Play();
            }
            bool flatPlayed = false;
            bool placedPlayed = false;
            const auto start = std::chrono::steady_clock::now();
            for (double now = 0.0; now < seconds;) {
                renderer->Update(now);
                flatPlayed = flatPlayed || (flatChannel && flatChannel->state == Ro3::Sound::Channel::STATE_PLAYING);
                placedPlayed = placedPlayed ||
                               (placedChannel && placedChannel->state == Ro3::Sound::Channel::STATE_PLAYING);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            if (flatChannel) {
                std::printf("2d channel: %s, now %s\n", flatPlayed ? "played" : "never played",
                            StateName(flatChannel->state));
                result = flatPlayed ? result : 1;
            }
            if (placedChannel) {
                std::printf("3d channel at x=%g: %s, now %s\n", x, placedPlayed ? "played" : "never played",
                            StateName(placedChannel->state));
                result = placedPlayed ? result : 1;
            }
            // The channels go before the renderer, as the game's objects do.
            flatChannel = nullptr;
            placedChannel = nullptr;
        }
        renderer.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
