#pragma once
// The skier controller's tuning for the snow under the skis. Five sets, from
// soft snow (set 0) to hard ice (set 4), are derived once from the player's
// ski settings (carve, grip, speed); before every step the controller gets
// the blend of the two sets around the surface value the track's feature map
// gives under the skis.
#include <cstdint>

namespace Ro3 {

class SkierControllerP2;

struct SkierParameterSet {
    static constexpr int32_t kValueCount = 10;
    // Turn rates (degrees per second) of the three steering levels, lateral
    // grip factors, grip limits (in g), then the drag coefficient.
    float values[kValueCount];

    // The controller's own tuning before any set is applied.
    static SkierParameterSet Defaults();
    // Into the controller's ten tuning values, in the same order.
    void ApplyTo(SkierControllerP2& controller) const;
};

class SkierParameterSets {
public:
    static constexpr int32_t kSetCount = 5;

    // Every set holds the defaults.
    SkierParameterSets();

    // Weights of carve, speed and grip in whole percent adding up to 100,
    // from the three settings (0 to 99 each; signs are ignored).
    static void ComputeWeights(int32_t carve, int32_t grip, int32_t speed, int32_t percent[3]);
    // The five sets from the ski settings.
    void Compute(int32_t carve, int32_t grip, int32_t speed);
    // The set for a feature value (0 to 255, -1 outside the map).
    SkierParameterSet Blend(int32_t featureValue) const;

    const SkierParameterSet& GetSet(int32_t index) const { return mSets[index]; }

private:
    SkierParameterSet mSets[kSetCount];
};

} // namespace Ro3
