#pragma once
// The sound renderer as the application drives it each frame; the sound
// subsystem's renderers implement it and the platform system owns the one in use.
#include <cstdint>

namespace Ro3 {

class SoundRendererAccess {
public:
    virtual ~SoundRendererAccess() = default;
    // Advances the channels' slides and 3D state.
    virtual void Update(double appTime) = 0;
    // False for an unknown id.
    virtual bool IsSampleLoaded(int32_t sampleId) = 0;
};

} // namespace Ro3
