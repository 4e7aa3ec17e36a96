#pragma once
// What the texture manager and the renderer need of the video decoder, which
// lives in the input, sound and video library above this one: a loader that
// reads a video file into a resource (on the task manager's worker when there
// is one), and the player made for a resource and its texture. The decoder
// installs itself at start-up; without one, a video texture shows the
// fallback image.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

namespace Ro3 {

class LTexture;
class VideoPlayer;
class VideoResourceBase;

class VideoBackend {
public:
    virtual ~VideoBackend() = default;

    // A loader reading the video file of that name; null when none can be made.
    virtual Ptr<Object> CreateLoader(const String& fileName) = 0;
    // Whether the loader has finished (with or without a resource).
    virtual bool IsLoaderFinished(Object* loader) = 0;
    // The resource of a finished loader; null while it runs and when it failed.
    virtual Ptr<VideoResourceBase> GetLoaderResource(Object* loader) = 0;
    // A player of the resource into the texture; null when the resource cannot
    // be played. The caller owns it.
    virtual VideoPlayer* CreatePlayer(VideoResourceBase* resource, LTexture* texture) = 0;

    // The installed back end (not owned), or null.
    static VideoBackend* Get();
    static void Install(VideoBackend* backend);
};

} // namespace Ro3
