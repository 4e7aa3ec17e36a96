/*
 * Computes the sound, light and spray values of a skier's frame from its arguments alone, with no
 * state kept between calls. The caller passes in the previous ground state and gets back shares,
 * flags and rates to apply. Unit and LinearStep do the clamping for several of the rules.
 */
#include "skier/frame/SkierFrameRules.h"

#include <cmath>

namespace Ro3 {

namespace {

// Clamps to 0 to 1; the negated test sends NaN to 0.
float Unit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace

float SkierFrameRules::GetBrightness(bool hasShadowMap, int32_t weatherId, float shadowValue)
{
    if (!hasShadowMap || weatherId == 4)
        return 0.6f;
    // A shadow value of 51 gives 0.5; from 178.5 up the result is capped at 1.
    const float brightness = shadowValue / 255.0f + 0.3f;
    return brightness > 1.0f ? 1.0f : brightness;
}

float SkierFrameRules::GetWindVolume(float speed, float volume)
{
    // The share stops growing at speed 6, so the wind reaches at most a fifth of the volume.
    const float share = speed / 30.0f;
    return volume * (share < 0.2f ? share : 0.2f);
}

int32_t SkierFrameRules::GetWindFrequency(float speed)
{
    const double frequency = static_cast<double>(speed) * 300.0 + 25500.0;
    // Casting a double outside the int range is undefined, so both ends are cut off first; NaN
    // lands here too. A speed of 10 gives 28500.
    if (!(frequency > -2147483648.0))
        return INT32_MIN;
    if (frequency >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(frequency);
}

SkierFrameRules::GroundShares SkierFrameRules::GetGroundShares(float lateralA, float lateralB, float speed)
{
    GroundShares shares;
    // With A = 2 and B = 1, r and d are both 0.2 and rest is 0.6. When B is at least as large as A
    // in magnitude, r is 0.
    shares.r = std::fabs(lateralB) < std::fabs(lateralA) ? Unit(std::fabs(lateralA - lateralB) / 5.0f) : 0.0f;
    shares.d = Unit(std::fabs(lateralB) / 5.0f);
    shares.rest = Unit(1.0f - (shares.r + shares.d));
    shares.q = Unit(speed / 15.0f);
    return shares;
}

SkierFrameRules::GroundSounds SkierFrameRules::GetGroundSounds(bool onGround, int32_t previousState, float speed,
                                                               bool soundsDirty)
{
    GroundSounds sounds{false, false, false, false};
    if (!onGround) {
        // Both negative states mean there is nothing to fade, so a skier staying in the air does
        // not ask for it again.
        sounds.fadeOut = previousState >= 0;
        return sounds;
    }
    if (previousState == ON_GROUND) {
        sounds.follow = true;
        return sounds;
    }
    sounds.landingSound = previousState < 0 && speed > 1.0f && !soundsDirty;
    sounds.restart = true;
    return sounds;
}

float SkierFrameRules::LinearStep(float a, float x, float b)
{
    const float clamped = x < a ? a : (x > b ? b : x);
    // a and b must differ, as their distance is the divisor.
    return (clamped - a) / (b - a);
}

float SkierFrameRules::GetContactVolume(float impulse, float volume)
{
    // The weakest contact plays at half the volume, an impulse of 50 at three quarters, and 100 or
    // more at full.
    return (LinearStep(0.0f, impulse, 100.0f) * 0.5f + 0.5f) * volume;
}

float SkierFrameRules::GetBlendWeight(double raceTime, double elapsed, double stepSeconds)
{
    if (!(stepSeconds > 0.0))
        return 1.0f;
    // With raceTime 1.00, elapsed 0.99 and a step of 0.02 the weight is 0.5.
    const double weight = 1.0 - (raceTime - elapsed) / stepSeconds;
    if (!(weight > 0.0))
        return 0.0f;
    return weight < 1.0 ? static_cast<float>(weight) : 1.0f;
}

float SkierFrameRules::GetParticleFactor(int32_t particles)
{
    switch (particles) {
    case 1:
        return 1.5f;
    case 2:
        return 1.7f;
    default:
        return 0.0f;
    }
}

SkierFrameRules::Spray SkierFrameRules::GetSpray(int32_t particles, float fadeFactor, float surface, float lateralA,
                                                 float lateralB, float speed, bool onGround, bool detached)
{
    const float factor = GetParticleFactor(particles);
    const float lo = 40.0f * factor * fadeFactor;
    float hi = 80.0f * factor * fadeFactor;
    float snow = Unit(surface + 0.2f);
    float strength = Unit(std::fabs(lateralA - lateralB) / 5.0f + std::fabs(lateralA) / 10.0f);
    const float h = 0.2f * strength;

    Spray spray;
    spray.strength = strength;
    float skiRate = 0.0f;
    if (!detached && speed >= 5.0f) {
        skiRate = onGround ? lo + (hi - lo) * strength : 0.0f;
    } else {
        // Clearing snow also lowers alphaFactor to 0.3 * fadeFactor, and clearing hi makes
        // solidRate 0.
        snow = 0.0f;
        hi = 0.0f;
    }
    spray.snowRate[0] = skiRate * snow;
    spray.snowRate[1] = skiRate * snow;
    spray.alphaFactor = (0.7f * strength * snow + 0.3f) * fadeFactor;
    spray.sizeFactor = h + 0.03f;
    spray.solidRate = strength * hi;
    // Keeps the lifetimes above 0; spray.strength was stored earlier and still holds the 0.
    if (strength == 0.0f)
        strength = 0.001f;
    spray.lifetimeMinimum = 1.8f * strength;
    spray.lifetimeMaximum = 2.0f * strength;
    return spray;
}

} // namespace Ro3
