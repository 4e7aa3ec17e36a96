/*
 * These tests check which sound renderer is made for a player's "sound" option, and what the
 * renderer and the music channel do once in use. Configurations are built from XML in memory and
 * passed to CreateSoundRenderer, either directly or through the installed service factories. The
 * later tests make a local system current with SetSystem, because the calls under test take no
 * renderer. They drive playback with Update and read the results from the recording renderer's
 * journal. The previous system is put back before the local one goes out of scope.
 */
#include "media/sound/SoundServices.h"

#include "app/application/ApplicationResourceHost.h"
#include "app/application/ServiceFactories.h"
#include "app/config/SystemConfig.h"
#include "app/system/SystemTestDouble.h"
#include "media/sound/Bass3dRenderer.h"
#include "media/sound/NullSoundRenderer.h"
#include "media/sound/OpenAlRenderer.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundSource.h"
#include "media/input/InputTestDoubles.h"
#include "media/sound/SoundTestDoubles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace SoundServicesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

const char* kDefinitions = R"(<systemconfig><attribute id="sound"/></systemconfig>)";

// A player's configuration with the option "sound" set to the text, or
// without the option for null.
struct Config {
    // With "0" the player's document reads <systemconfig><attribute id="sound"
    // selected="0"/></systemconfig>. With null, both documents have an empty root, so neither the
    // definition nor the choice exists.
    explicit Config(const char* sound)
    {
        // A missing option is defined nowhere.
        definitions.Parse(sound != nullptr ? kDefinitions : "<systemconfig/>");
        TiXmlDocument* player = new TiXmlDocument("SystemConfig.xml");
        const std::string text = sound != nullptr
                                     ? std::string("<systemconfig><attribute id=\"sound\" selected=\"") + sound +
                                           "\"/></systemconfig>"
                                     : std::string("<systemconfig/>");
        player->Parse(text.c_str());
        config = std::make_unique<SystemConfig>(player, definitions.RootElement());
    }
    // Declared before config so that it is destroyed after it: config was given this document's
    // root element.
    TiXmlDocument definitions;
    std::unique_ptr<SystemConfig> config;
};

TEST(SoundServices, TheSoundOptionPicksTheRenderer)
{
    // None means that the factory returns a null pointer, while Null means a real renderer that
    // plays nothing.
    enum Kind { None, Null, Bass, OpenAl };
    struct Case {
        const char* option;
        Kind kind;
        bool enabled;
    };
    // A missing option must act like "1", and values outside 0 to 2 must give no renderer at all,
    // not a fallback.
    const Case cases[] = {{nullptr, Bass, true}, {"1", Bass, true}, {"0", Null, false},
                          {"2", OpenAl, true},    {"3", None, false},    {"-2", None, false}};
    for (const Case& c : cases) {
        const char* name = c.option != nullptr ? c.option : "missing";
        Config config(c.option);
        std::unique_ptr<SoundRenderer> renderer(CreateSoundRenderer(config.config.get()));
        // Comparing two truth values checks both directions: a renderer must be null for None and
        // must not be null for the other kinds. The casts below work the same way, so each case
        // also rules out the wrong classes.
        EXPECT_EQ(renderer == nullptr, c.kind == None) << name;
        EXPECT_EQ(dynamic_cast<NullSoundRenderer*>(renderer.get()) != nullptr, c.kind == Null) << name;
        EXPECT_EQ(dynamic_cast<Bass3dRenderer*>(renderer.get()) != nullptr, c.kind == Bass) << name;
        EXPECT_EQ(dynamic_cast<OpenAlRenderer*>(renderer.get()) != nullptr, c.kind == OpenAl) << name;
        if (renderer != nullptr) {
            // Tests play into OpenAL Soft's silent output, which opens.
            EXPECT_TRUE(renderer->IsInitialised()) << name;
            EXPECT_EQ(renderer->IsEnabled(), c.enabled) << name;
        }
    }
}

TEST(SoundServices, InstalledHookMakesTheRenderer)
{
    // The hook has to be installed before the factories are asked for a renderer.
    InstallSoundServices();
    Config config("0");
    std::unique_ptr<SoundRendererAccess> renderer(GetServiceFactories().CreateSoundRenderer(config.config.get()));
    EXPECT_NE(dynamic_cast<NullSoundRenderer*>(renderer.get()), nullptr);
}

TEST(SoundServices, NullRendererCountsItsSamplesLoaded)
{
    NullSoundRenderer renderer(nullptr);
    ASSERT_TRUE(renderer.Init(0));
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("music.ogg")));
    const int32_t id = renderer.GetSourceId(sample.Get());
    ASSERT_GT(id, 0);
    SoundRendererAccess& access = renderer;
    EXPECT_TRUE(access.IsSampleLoaded(id));
    // Only the id handed out for the sample counts as loaded; the next id and zero do not.
    EXPECT_FALSE(access.IsSampleLoaded(id + 1));
    EXPECT_FALSE(access.IsSampleLoaded(0));
    // It keeps no records: the source itself counts as not bound.
    EXPECT_FALSE(renderer.IsSourceLoaded(sample.Get()));
    EXPECT_EQ(renderer.GetBoundSources(), 0);
    Ptr<Sound::Channel2d> channel(Sound::CreateChannel2d(&renderer, sample.Get(), false));
    EXPECT_EQ(channel->renderer, &renderer);
    EXPECT_EQ(channel->GetName(), String("music.ogg_channel"));
    channel->Play();
    renderer.Update(1.0);
    // The play command is still pending after an update, since this renderer does not carry it
    // out.
    EXPECT_EQ(channel->command, Sound::Channel::CMD_PLAY);
}

TEST(SoundServices, MenuMusicIsASampleOnATwoDimensionalChannel)
{
    InstallSoundServices();
    TempFolder folder;
    folder.Write("music/menu.ogg", SampleBytes());
    TestSystem system;
    // The folder must already hold the file, as the renderer reads samples from there when it
    // loads them.
    RecordingSoundRenderer* renderer = new RecordingSoundRenderer(folder);
    renderer->Init(-1);
    system.SetSoundRenderer(renderer);
    System* previous = GetSystem();
    SetSystem(&system);
    SoundChannelAccess* music = GetServiceFactories().musicChannel(String("music/menu.ogg"));
    // Restored before the first ASSERT, which leaves the function on failure and would otherwise
    // leave the global pointing at a destroyed local system.
    SetSystem(previous);
    ASSERT_NE(music, nullptr);
    Sound::Channel2d* channel = dynamic_cast<Sound::Channel2d*>(music);
    ASSERT_NE(channel, nullptr);
    music->SetPlayFlag(true);
    music->SetVolume(0.4f);
    renderer->Update(0.5);
    EXPECT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    EXPECT_TRUE(renderer->IsSampleLoaded(renderer->GetSourceId(channel->source.Get())));
    // Samples and channels draw on one handle counter: loading the sample takes 1 and the channel
    // gets 2. The test never asks for looping, so loop 1 comes from the factory.
    EXPECT_EQ(renderer->Entries("play"), std::vector<std::string>{"play 2 loop 1 restart 1"});
    EXPECT_EQ(renderer->Entries("params").front(), "params 0.400 -2 -1");
    // The test holds no reference to the sample, so deleting the channel must unbind both the
    // channel and its source.
    delete music;
    EXPECT_EQ(renderer->GetBoundChannels(), 0);
    EXPECT_EQ(renderer->GetBoundSources(), 0);
}

TEST(SoundServices, TheApplicationsResourceHostAsksTheRenderer)
{
    TempFolder folder;
    folder.Write("a.wav", SampleBytes());
    struct Case {
        bool nullRenderer;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        TestSystem system;
        SoundRenderer* renderer = nullptr;
        if (c.nullRenderer) {
            renderer = new NullSoundRenderer(nullptr);
            renderer->Init(0);
        } else {
            renderer = new RecordingSoundRenderer(folder);
            renderer->Init(-1);
        }
        system.SetSoundRenderer(renderer);
        System* previous = GetSystem();
        SetSystem(&system);
        JournalApplication application;
        ApplicationResourceHost host(application);
        Ptr<Sound::Sample> sample(Sound::CreateSample(renderer, String("a.wav")));
        // For the recording renderer the id exists before the sample is loaded; the first Update
        // does the loading, so the answer turns from false to true across it.
        const int32_t id = renderer->GetSourceId(sample.Get());
        // The null renderer never loads, so it must count its samples loaded.
        EXPECT_EQ(host.IsSampleLoaded(id), c.nullRenderer);
        renderer->Update(0.1);
        EXPECT_TRUE(host.IsSampleLoaded(id));
        EXPECT_FALSE(host.IsSampleLoaded(id + 7));
        // Only EXPECT checks are used in this loop, so a failed check still reaches this line and
        // the next round starts from the original system.
        SetSystem(previous);
    }
}

} // namespace SoundServicesTestLocal
