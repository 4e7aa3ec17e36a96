/*
 * Sets up a sound back end with no output, whose start always succeeds.
 */
#include "media/sound/NullSoundRenderer.h"

#include "core/system/Log.h"

namespace Ro3 {

NullSoundRenderer::NullSoundRenderer(SoundLoaderDelegate* loaderDelegate) : SoundRenderer(loaderDelegate)
{
    SetKeepsRecords(false);
}

NullSoundRenderer::~NullSoundRenderer() = default;

bool NullSoundRenderer::Init(int32_t /*device*/)
{
    mInitialised = true;
    LogInfo("NullSoundRenderer::Init: Sound System successfully initialized");
    return true;
}

// With a last id of 3, ids 1 to 3 pass; 0, negative ids and 4 fail.
bool NullSoundRenderer::IsSampleLoaded(int32_t sampleId) { return sampleId > 0 && sampleId <= GetLastSourceId(); }

} // namespace Ro3
