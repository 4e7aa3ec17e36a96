#pragma once
// What the gate flags take from the race they stand in, which lies above the
// physics and implements these interfaces: the gates' flag pairs with the use
// counts of their flags, the racers (avatars), the scene slots that show a
// moving flag instead of the static one, the track's terrain and the renderer
// that a flag's mesh binds to.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"

#include <cstdint>

namespace Ro3 {

class HeightMapPolySoupP2;
class Renderer;
class RigidBodyP2;
class Spatial;

// One gate: the use count of each flag (how many racers show it moving) and
// the two flag nodes of the track.
struct FlagPairP2 {
    int32_t firstUseCount = 0;
    int32_t secondUseCount = 0;
    Ptr<Node> firstFlag;
    Ptr<Node> secondFlag;
};

// A racer as the gate flags see it.
class AvatarP2 {
public:
    virtual ~AvatarP2() = default;
    // Both of the avatar's state flags are set: only then does it count.
    virtual bool HasBothStateFlags() const = 0;
    // The avatar's own listed bodies: they keep a moving flag alive but never wake a resting one.
    virtual const Array<RigidBodyP2*>& GetListedBodies() const = 0;
    virtual RigidBodyP2* GetMainBody() const = 0;
};

class RaceModeP2 {
public:
    virtual ~RaceModeP2() = default;

    virtual int32_t GetFlagPairCount() const = 0;
    // Null outside [0, count).
    virtual FlagPairP2* GetFlagPair(int32_t index) = 0;

    virtual int32_t GetAvatarCount() const = 0;
    // Null outside [0, count).
    virtual AvatarP2* GetAvatar(int32_t index) = 0;

    // Side 1 is the gate's first flag, side 0 its second. Use raises the side's
    // use count, hides the static flag node and shows the node in its place;
    // release lowers the count and shows the static flag again when it reaches 0.
    virtual void UseDynamicNode(int32_t gateIndex, uint8_t side, Spatial* node) = 0;
    virtual void ReleaseDynamicNode(int32_t gateIndex, uint8_t side) = 0;

    // The loaded track's terrain (its gate flags stand on it); null while none is loaded.
    virtual HeightMapPolySoupP2* GetTerrain() = 0;
    // The renderer that moving flag meshes bind to; null without one.
    virtual Renderer* GetRenderer() = 0;
};

} // namespace Ro3
