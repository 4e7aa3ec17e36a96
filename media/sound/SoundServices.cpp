/*
 * Builds the sound renderer that the configuration selects and the channels that play a sound file
 * on it. InstallSoundServices puts three factory functions into the application's hooks, and a
 * static initialiser runs it. Channels need the renderer first: MakeChannel asks the system for it
 * and returns null while there is none.
 */
#include "media/sound/SoundServices.h"

#include "app/application/ServiceFactories.h"
#include "app/config/SystemConfig.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "media/sound/Bass3dRenderer.h"
#include "media/sound/NullSoundRenderer.h"
#include "media/sound/OpenAlRenderer.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OpenAlBassAudio.h"

namespace Ro3 {

namespace {

SoundRendererAccess* MakeSoundRenderer(SystemConfig* systemConfig) { return CreateSoundRenderer(systemConfig); }

Sound::Channel2d* MakeChannel(const String& file)
{
    System* system = GetSystem();
    // The cast gives null for a missing renderer or one of another type, and then no sample is
    // made.
    SoundRenderer* renderer = system != nullptr ? dynamic_cast<SoundRenderer*>(system->GetSoundRenderer()) : nullptr;
    if (renderer == nullptr)
        return nullptr;
    Sound::Sample* sample = Sound::CreateSample(renderer, file);
    if (sample == nullptr)
        return nullptr;
    return Sound::CreateChannel2d(renderer, sample, false);
}

SoundChannelAccess* MakeSoundChannel(const String& file) { return MakeChannel(file); }

// Music starts here, while MakeSoundChannel hands its channel back without calling Play.
SoundChannelAccess* MakeMusicChannel(const String& file)
{
    Sound::Channel2d* channel = MakeChannel(file);
    if (channel != nullptr)
        channel->Play();
    return channel;
}

} // namespace

SoundRenderer* CreateSoundRenderer(SystemConfig* systemConfig)
{
    System* system = GetSystem();
    SoundLoaderDelegate* loaderDelegate =
        new SoundLoaderDelegate(system != nullptr ? system->GetFileAccess() : nullptr);
    // No configuration counts as -1, which picks the same renderer as option 1.
    const int32_t option = systemConfig != nullptr ? systemConfig->GetSelectedOptionInt("sound") : -1;
    SoundRenderer* renderer = nullptr;
    int32_t device = -1;
    switch (option) {
    case -1:
    case 1:
        renderer = new Bass3dRenderer(loaderDelegate, new OpenAlBassAudio());
        break;
    case 0:
        renderer = new NullSoundRenderer(loaderDelegate);
        // Init gets device 0 here and -1 for the other renderers.
        device = 0;
        break;
    case 2:
        renderer = new OpenAlRenderer(loaderDelegate);
        break;
    default:
        LogError("CreateSoundRenderer: no sound renderer for option %d", option);
        // No renderer was built to take the delegate, so it is deleted here.
        delete loaderDelegate;
        return nullptr;
    }
    renderer->Init(device);
    return renderer;
}

void InstallSoundServices()
{
    ServiceFactories& factories = GetServiceFactories();
    factories.soundRenderer = &MakeSoundRenderer;
    factories.musicChannel = &MakeMusicChannel;
    factories.soundChannel = &MakeSoundChannel;
}

namespace {

// The comma expression gives the void call a value, so that it can initialise a constant.
const bool gSoundServicesInstalled = (InstallSoundServices(), true);

} // namespace

} // namespace Ro3
