// The sound renderer's frame: a few hundred bound channels on a silent back end
// with records, most playing, stepped at 60 frames per second so that every
// third frame or so refreshes them; and the plain walk over the same number of
// channels that only reads their command, as the floor of any frame.
#include "core/objects/Ptr.h"
#include "media/sound/NullSoundRenderer.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundSource.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class RecordsRenderer : public Ro3::NullSoundRenderer {
public:
    RecordsRenderer() : Ro3::NullSoundRenderer(nullptr)
    {
        SetKeepsRecords(true);
        mInitialised = true;
        mEnabled = true;
    }
};

void RendererUpdate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    RecordsRenderer renderer;
    Ro3::Ptr<Ro3::Sound::Sample> sample(Ro3::Sound::CreateSample(&renderer, Ro3::String("bench.ogg")));
    sample->maxChannels = count;
    std::vector<Ro3::Ptr<Ro3::Sound::Channel2d>> channels;
    for (int i = 0; i < count; ++i) {
        channels.emplace_back(Ro3::Sound::CreateChannel2d(&renderer, sample.Get(), true));
        channels.back()->Play();
    }
    double now = 1.0;
    renderer.Update(now);
    for (auto _ : state) {
        now += 1.0 / 60.0;
        renderer.Update(now);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RendererUpdate)->Arg(64)->Arg(512);

void PlainChannelWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<Ro3::Ptr<Ro3::Sound::Channel2d>> channels;
    for (int i = 0; i < count; ++i)
        channels.emplace_back(new Ro3::Sound::Channel2d());
    for (auto _ : state) {
        int32_t pending = 0;
        for (auto& channel : channels)
            pending += channel->command;
        benchmark::DoNotOptimize(pending);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PlainChannelWalk)->Arg(64)->Arg(512);

} // namespace
