// The seeds of the sound objects' fuzz target are files our own writer makes:
// a group of a 2D and a 3D channel on one sample, a sound node carrying an
// emitter, and a listener. This test checks that the committed seeds are still
// what the writer makes, and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundEmitter.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

namespace SoundSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

TEST(SoundSeedCorpus, SeedsAreWhatTheWriterMakes)
{
    Ptr<Sound::Sample> sample(new Sound::Sample());
    sample->fileName = String("sounds/bell.ogg");
    sample->maxChannels = 2;
    Ptr<Sound::Group> group(new Sound::Group());
    Ptr<Sound::Channel2d> flat(new Sound::Channel2d());
    flat->source = sample.Get();
    flat->loop = true;
    Ptr<Sound::Channel3d> placed(new Sound::Channel3d());
    placed->source = sample.Get();
    placed->position = Vector3f(3, 0, 0);
    Sound::Group::AddChannel(flat.Get(), group.Get());
    Sound::Group::AddChannel(placed.Get(), group.Get());
    const std::vector<uint8_t> groupSeed = SaveObjects({group.Get(), flat.Get(), placed.Get()});

    Ptr<Sound::SoundNode> node(new Sound::SoundNode());
    node->channel = placed.Get();
    Ptr<Sound::SoundEmitter> emitter(new Sound::SoundEmitter());
    emitter->maxInterval = 3.0f;
    node->AttachController(emitter.Get());
    Ptr<Sound::Listener> listener(new Sound::Listener());
    listener->position = Vector3f(0, 1, 0);
    const std::vector<uint8_t> nodeSeed = SaveObjects({node.Get(), listener.Get()});

    for (const auto& [name, bytes] : {std::pair{"group.wmof", groupSeed}, std::pair{"node.wmof", nodeSeed}}) {
        ExpectSeedLoadsAndLinks(name, bytes);
        CompareOrRewriteSeed("sound_objects_fuzz", name, bytes);
    }
}

} // namespace SoundSeedCorpusTestLocal
