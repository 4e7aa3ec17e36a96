#pragma once
// The common base of video resources that can feed a video player. The
// decoding back end (in the input, sound and video library) derives its
// resources from it, so the renderer and the texture manager can hold them
// without knowing how they decode.
#include "core/objects/Object.h"

namespace Ro3 {

class VideoResourceBase : public Object {
    RO3_DECLARE_RTTI
public:
    VideoResourceBase();
    ~VideoResourceBase() override;
};

} // namespace Ro3
