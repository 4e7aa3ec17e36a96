// Object files of sound objects: whatever loads and links is bound to a
// renderer with records over a silent back end, driven through a few frames
// of commands and group operations, saved again, and outlived by none of its
// objects' renderer pointers when the renderer goes first.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "media/sound/NullSoundRenderer.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SoundObjectsFuzzLocal {

namespace {

// The null back end with the record keeping of the playing back ends, so
// that binding and scheduling run in full.
class RecordsRenderer : public Ro3::NullSoundRenderer {
public:
    RecordsRenderer() : Ro3::NullSoundRenderer(nullptr)
    {
        SetKeepsRecords(true);
        mInitialised = true;
        mEnabled = true;
    }
};

RecordsRenderer* gRenderer = nullptr;
std::vector<Ro3::Object*> gObjects;

void Drive(Ro3::Object& object)
{
    gObjects.push_back(&object);
    if (object.IsDerived(Ro3::Sound::Channel::TYPE)) {
        auto& channel = static_cast<Ro3::Sound::Channel&>(object);
        if (channel.source)
            gRenderer->BindChannel(&channel);
        channel.command = Ro3::Sound::Channel::CMD_PLAY;
        channel.FadeTo(0.5f, 0.1f, true);
    } else if (object.IsDerived(Ro3::Sound::Source::TYPE)) {
        gRenderer->Bind(static_cast<Ro3::Sound::Source*>(&object));
    } else if (object.IsDerived(Ro3::Spatial::TYPE)) {
        static_cast<Ro3::Spatial&>(object).Bind(nullptr, gRenderer);
    } else if (object.IsDerived(Ro3::Sound::Listener::TYPE)) {
        gRenderer->SetListener(static_cast<Ro3::Sound::Listener*>(&object));
    }
}

void Run(Ro3::Stream& /*stream*/)
{
    for (int frame = 1; frame <= 4; ++frame) {
        for (Ro3::Object* object : gObjects) {
            if (!object->IsDerived(Ro3::Sound::Group::TYPE))
                continue;
            auto* group = static_cast<Ro3::Sound::Group*>(object);
            if (frame == 2)
                group->Pause();
            if (frame == 3) {
                group->Resume();
                group->SetVolume(0.25f);
            }
        }
        gRenderer->Update(0.06 * frame);
    }
    gObjects.clear();
    // The renderer goes before the objects, which must not reach it afterwards.
    delete gRenderer;
    gRenderer = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::StartUpOnce();
    delete gRenderer;
    gRenderer = new RecordsRenderer();
    gObjects.clear();
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = 64u << 10;
    how.linkMustSucceed = true;
    how.checkTopLevel = &Drive;
    how.afterSave = &Run;
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace SoundObjectsFuzzLocal
