#pragma once
// The numbers of a skier's render frame, apart from the skier that applies
// them: the model's brightness, the wind and ground sounds and when they
// start, stop and follow the skis, the collision sound's volume, and the
// snow spray's rates, alpha, size and lifetimes. Everything here is plain
// arithmetic on what the skier reads of its physics, so each rule can be
// checked on its own.
#include <cstdint>

namespace Ro3 {

class SkierFrameRules {
public:
    // The ground states a skier keeps between frames.
    static constexpr int32_t ON_GROUND = 0;
    static constexpr int32_t IN_AIR = -2;
    static constexpr int32_t UNKNOWN = -1;

    // How loud each of the three ground noises is: ground 0 (gliding) takes
    // what the carving (r) and the edging (d) leave; q grows with the speed.
    // Each share lies in [0, 1]: a carve and edge that together pass 1 leave
    // the gliding noise silent rather than asking for a negative volume.
    struct GroundShares {
        float rest;
        float r;
        float d;
        float q;
    };
    // What the ground channels do this frame.
    struct GroundSounds {
        bool fadeOut;      // the skis left the ground: fade out over 0.1 s and stop
        bool follow;       // still on the ground: playing channels fade to their shares
        bool restart;      // touched down (or the first frame): start from a random place, fade in
        bool landingSound; // the jump channel plays
    };
    // The snow the skis throw up this frame.
    struct Spray {
        float strength;        // v before it is kept off 0
        float snowRate[2];     // per ski
        float solidRate;       // each solid-snow emitter
        float alphaFactor;     // the snow emitters'
        float sizeFactor;      // the snow emitters'
        float lifetimeMinimum; // the snow emitters'
        float lifetimeMaximum;
    };

    // The shadow map's value under the skier (0 to 255) lights it from 0.3 up
    // to 1; in snow, or without a shadow map, it is 0.6.
    static float GetBrightness(bool hasShadowMap, int32_t weatherId, float shadowValue);

    static float GetWindVolume(float speed, float volume);
    // Hertz; the speed is from content-free physics, yet is kept in the int
    // range whatever it is.
    static int32_t GetWindFrequency(float speed);

    // The skis' lateral values A and B and the speed.
    static GroundShares GetGroundShares(float lateralA, float lateralB, float speed);
    static GroundSounds GetGroundSounds(bool onGround, int32_t previousState, float speed, bool soundsDirty);

    // (min(max(x, a), b) - a) / (b - a).
    static float LinearStep(float a, float x, float b);
    // The volume of the sound of a contact with a course object.
    static float GetContactVolume(float impulse, float volume);

    // How far the render clock has come into the last physics step: 1 at the
    // step's end, towards 0 at its start. raceTime is the physics time after
    // the last step, elapsed the clock's time since the physics started.
    // Kept within [0, 1]: a clock that ran past the physics (a finished
    // skier, a paused race) shows the last pose instead of running ahead of it.
    static float GetBlendWeight(double raceTime, double elapsed, double stepSeconds);

    // 1.5 for the particle option 1, 1.7 for 2, 0 (no spray) otherwise.
    static float GetParticleFactor(int32_t particles);
    // surface: the skier's surface value; detached: the model is out of the scene.
    static Spray GetSpray(int32_t particles, float fadeFactor, float surface, float lateralA, float lateralB,
                          float speed, bool onGround, bool detached);
};

} // namespace Ro3
