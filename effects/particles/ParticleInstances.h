#pragma once
// What a particle system writes its live particles into once the steps of a
// frame are done: a geometry holding one instance record per particle slot,
// drawn as camera-facing quads.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

struct ParticleInstance {
    Vector3f position{0, 0, 0};
    // Position minus previous position: the last step's motion.
    Vector3f motion{0, 0, 0};
    float brightness = 1.0f;
    float size = 1.0f;
    float alpha = 1.0f;
    int32_t frame = 0;
};

class ParticleInstances {
public:
    virtual ~ParticleInstances() = default;
    // The number of instance records: the size of the system's pool.
    virtual int32_t GetInstanceCapacity() const = 0;
    // Texture frames of the geometry's picture (at least 1).
    virtual int32_t GetFrameCount() const = 0;
    virtual ParticleInstance* GetInstanceData() = 0;
    virtual int32_t GetActiveInstanceCount() const = 0;
    virtual void SetActiveInstanceCount(int32_t count) = 0;
    // The reciprocal of the time the last frame's steps covered (0 for none).
    virtual void SetInverseFrameTime(float inverse) = 0;
    // Where the geometry stands in the world; its bound is centred there.
    virtual Vector3f GetInstanceOrigin() const = 0;
    virtual void SetBoundCentre(const Vector3f& centre) = 0;
    // The instance records changed.
    virtual void UpdateInstances() = 0;
    // The time update of a static system's geometry.
    virtual void UpdateInstanceTime(double /*appTime*/) {}
    virtual const char* GetInstanceName() const = 0;
};

} // namespace Ro3
