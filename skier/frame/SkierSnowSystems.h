#pragma once
// Where a skier's snow spray goes: the two particle systems of the race's
// weather particles (0 the snow the skis throw up, 1 the heavier solid
// snow). The particles belong to the game, which installs its systems while
// a race scene stands; without them the skiers throw no snow.
#include <cstdint>

namespace Ro3 {

class ParticleSystem;

class SkierSnowSystems {
public:
    static constexpr int32_t SNOW = 0;
    static constexpr int32_t SOLID_SNOW = 1;

    virtual ~SkierSnowSystems() = default;
    // The system of the kind; null when there is none.
    virtual ParticleSystem* GetSnowSystem(int32_t kind) = 0;

    // Not owned; null takes the installed systems away.
    static void Install(SkierSnowSystems* systems);
    static SkierSnowSystems* Get();
};

} // namespace Ro3
