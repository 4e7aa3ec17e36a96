/*
 * Loads one input, links it, hands its top-level objects to a second stream and compares the live
 * object count before and after. The stream work sits in a function of its own, so both streams
 * are destroyed before the second count is taken. The start-up phases run ahead of the first
 * count, so objects they create are not charged to the input.
 */
#include "ObjectFileFuzzing.h"

#include "core/objects/StartupPhases.h"

#include <cstdio>
#include <cstdlib>

namespace Ro3Fuzz {

namespace {

void LoadLinkAndSave(const uint8_t* data, size_t size, const ObjectFileFuzzing& how)
{
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)))
        return;
    const bool linked = stream.LinkOnly();
    // Without this flag the link result is ignored: the hooks run even on a file that did not
    // link, and NotifyLinked is not called.
    if (how.linkMustSucceed) {
        if (!linked)
            return;
        stream.NotifyLinked();
    }
    if (how.beforeSave)
        how.beforeSave(stream);
    {
        // The inner scope destroys this stream before afterSave runs.
        Ro3::Stream out;
        for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
            Ro3::Object* object = stream.GetTopLevel(i);
            if (how.checkTopLevel)
                how.checkTopLevel(*object);
            out.Insert(object);
        }
        out.RemoveAll();
        uint8_t* buffer = nullptr;
        int32_t saved = 0;
        if (out.Save(buffer, saved)) {
            delete[] buffer;
        } else if (how.saveMustSucceed) {
            std::fprintf(stderr, "FuzzObjectFile: a file that loaded did not save again\n");
            std::abort();
        }
    }
    if (how.afterSave)
        how.afterSave(stream);
}

} // namespace

void StartUpOnce()
{
    // A function-local static is initialized once; the comma operator turns the call into the
    // value true.
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
}

int FuzzObjectFile(const uint8_t* data, size_t size, const ObjectFileFuzzing& how)
{
    StartUpOnce();
    if (size > how.maxSize)
        return 0;
    // Whatever the input, every object it made must be gone with its streams:
    // one left alive is a leak the leak checker cannot see, because the list
    // of live objects still points at it.
    const int32_t liveBefore = Ro3::Object::GetLiveObjectCount();
    LoadLinkAndSave(data, size, how);
    const int32_t liveAfter = Ro3::Object::GetLiveObjectCount();
    if (liveAfter != liveBefore) {
        std::fprintf(stderr, "FuzzObjectFile: %d objects outlived the input (%d live before, %d after)\n",
                     liveAfter - liveBefore, liveBefore, liveAfter);
        std::abort();
    }
    return 0;
}

} // namespace Ro3Fuzz
