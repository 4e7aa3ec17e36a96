#pragma once
// What the track resource reads of the running program: the game's
// configuration and edition, the graphic option "scenery", the file access,
// the scene file of a track, the renderer with its effects switch and screen
// ratio, the ad manager's scene statistics and the skier resource (which
// receives the track's diffuse texture). The running application
// supplies them unless another host is installed (tests install their own).
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class FileIO;
class GameAppConfig;
class Node;
class Renderer;
class SkierResource;
class Spatial;

class TrackResourceHost {
public:
    virtual ~TrackResourceHost() = default;
    // Null when there is none.
    virtual GameAppConfig* GetConfig() = 0;
    // The running edition (the property "edition").
    virtual String GetEdition() = 0;
    // The selected value of the graphic option "scenery" (0 to 2; -1 when unset).
    virtual int32_t GetScenery() = 0;
    virtual FileIO* GetFileAccess() = 0;
    // The object file of the track's scene package, as a loader path (without
    // the ".wmof" that the loader adds).
    virtual String GetSceneFileName(const String& trackName) = 0;
    // Null when there is none.
    virtual Renderer* GetRenderer() = 0;
    // False when the renderer's effects are switched off (or there is no renderer).
    virtual bool AreEffectsEnabled() = 0;
    virtual float GetScreenRatio() = 0;
    // Hands a lens flare to the renderer that draws the race.
    virtual void BindToRenderer(Spatial* spatial) = 0;
    // The ad manager's scene statistics: add the scene (kind 1) and switch it
    // on, or take it out again.
    virtual void AddAdScene(Node* scene) = 0;
    virtual void RemoveAdScene(Node* scene) = 0;
    // Lets the file layer drop the file data it keeps cached.
    virtual void ReleaseCachedFiles() = 0;
    // The skier resource of the resource manager; null when there is none.
    virtual SkierResource* GetSkierResource();

    // The installed host, else the running application's.
    static TrackResourceHost& Get();
    // Installs a host (not owned); null goes back to the application's.
    static void Install(TrackResourceHost* host);
};

} // namespace Ro3
