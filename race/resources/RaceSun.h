#pragma once
// The light a race draws its course, trees and skiers under: a directional sun
// from the track's default direction and the material that goes with it. Every
// race view (the racing modes, the demos) lights its scene so, alike.
#include "core/objects/Ptr.h"

namespace Ro3 {

class Light;
class MaterialState;
class Node;

class RaceSun {
public:
    RaceSun();
    ~RaceSun();
    RaceSun(const RaceSun&) = delete;
    RaceSun& operator=(const RaceSun&) = delete;

    // Attaches the sun and sets its material on scene (null: nothing). The sun
    // is made once and kept: a scene set up again keeps the one light it was
    // given instead of gaining another.
    void ShineOn(Node* scene);

    // Null until the first scene is lit.
    Light* GetLight() const;
    MaterialState* GetMaterial() const;

private:
    Ptr<Light> mLight;
    Ptr<MaterialState> mMaterial;
};

} // namespace Ro3
