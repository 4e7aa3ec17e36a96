#pragma once
// What the trails on the snow ask of the racer who lays them: whether it
// races, has fallen or is faded out, how fast it goes, its track strength,
// its side axis and where its contact points are. The skier answers it from
// its controller and its model's skeletons; tests answer it from a script.
#include "core/math/MathTypes.h"

namespace Ro3 {

class TrailRacer {
public:
    // The contact points a trail is laid under.
    enum Contact {
        BODY = 0,        // the skeleton's root: the racing line
        LEFT_SKI = 1,    // "snow_particles_left"
        RIGHT_SKI = 2,   // "snow_particles_right"
    };

    virtual ~TrailRacer() = default;

    virtual bool IsRacing() = 0;
    virtual bool IsFallen() = 0;
    // Whether the racer is being faded (a ghost near the camera); its fade
    // value is then below 1, 0 when it is faded out completely.
    virtual bool IsFaded() = 0;
    virtual float GetFadeValue() = 0;
    // How strongly the skis cut the snow (0 to 1): the ski tracks' alpha.
    virtual float GetTrackStrength() = 0;
    virtual bool HasGroundContact() = 0;
    virtual float GetSquaredSpeed() = 0;
    // The racer's unit side axis (from its left to its right).
    virtual Vector3f GetSideAxis() = 0;
    // The contact point's world position: of the skeleton the physics steps
    // (stepPose) or of the one drawn this frame. False when the racer has no
    // such node.
    virtual bool GetContactPoint(Contact contact, bool stepPose, Vector3f& position) = 0;
};

} // namespace Ro3
