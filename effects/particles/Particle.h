#pragma once
// One entry of a particle system's pool, and the queries the simulation asks of
// the world around it: the ground below a point and its brightness.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"

#include <cmath>
#include <cstdint>

namespace Ro3 {

class ParticleEmitter;

struct Particle {
    bool alive = false;
    // Seconds; 0 means the particle never ages or dies. Beside the alive flag,
    // so that the ageing walk over the pool reads one cache line a particle.
    double lifetime = 0.0;
    double age = 0.0;
    Vector3d position{0, 0, 0};
    // Unit direction of motion; the velocity is direction × speed.
    Vector3d direction{0, 0, 0};
    double speed = 0.0;
    double mass = 1.0;
    // Drag factor and collision blend, 0..1.
    double resistance = 0.5;
    // Restitution at collisions, 0..1.
    double bounce = 0.5;
    // Base size (kept beside the other fields every step reads).
    double size = 1.0;
    Vector3d previousPosition{0, 0, 0};
    double alpha = 1.0;
    int32_t frame = 0;
    // -1 fixed frame, 0 cycling, 1 by life fraction.
    int32_t frameMode = -1;
    // The emitter that made it: its size and alpha curves shape the particle's life.
    Ptr<ParticleEmitter> emitter;
    // Emits at the particle every step.
    Ptr<ParticleEmitter> continuousEmitter;
    // Started where the particle dies.
    Ptr<ParticleEmitter> destructionEmitter;
};

// Normalises in place; a length of 1e-8 or less gives the zero vector, so a
// particle at rest has no direction rather than a division by almost nothing.
inline double NormalizeOrZero(Vector3d& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 1e-8) {
        v = Vector3d(0, 0, 0);
        return 0.0;
    }
    v = Vector3d(v.x / length, v.y / length, v.z / length);
    return length;
}

// Stores a velocity back into a particle as speed and unit direction.
inline void SetVelocity(Particle& particle, const Vector3d& velocity)
{
    const double length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    particle.speed = length;
    if (length <= 1e-8)
        particle.direction = Vector3d(0, 0, 0);
    else
        particle.direction = Vector3d(velocity.x / length, velocity.y / length, velocity.z / length);
}

// Answers a brightness of 0..255 for a world position (the track's brightness
// map seen from a particle).
class ParticleBrightnessSource {
public:
    virtual ~ParticleBrightnessSource() = default;
    virtual int32_t GetBrightness(const Vector3f& position, int32_t reserved0, int32_t reserved1) const = 0;
};

// Answers a brightness of 0..255 for a ground point (x, z); 0 means no
// particles there.
class ParticleBrightnessMap {
public:
    virtual ~ParticleBrightnessMap() = default;
    virtual int32_t GetBrightness(float x, float z, int32_t reserved0, int32_t reserved1) const = 0;
};

} // namespace Ro3
