#include "skier/skier/SkierParameterSets.h"

#include "physics/skier/SkierControllerP2.h"

#include <cmath>
#include <cstdlib>

namespace Ro3 {

namespace {

struct SetConstants {
    float e0, k, o;
    float e1;
    float turnFrom[3], turnTo[3];
    float e2;
    float gripFrom[6], gripTo[6];
};

const SetConstants kConstants[SkierParameterSets::kSetCount] = {
    {0.65f, 0.013f, 0.0f, 1.1f, {28, 37, 150}, {160, 220, 230}, 0.7f,
     {0.15f, 0.25f, 0.05f, 0.05f, 0.0f, 0.0f}, {1.5f, 2.1f, 2.1f, 0.3f, 0.9f, 0.75f}},
    {0.65f, 0.013f, 0.0f, 1.1f, {28, 37, 150}, {160, 220, 230}, 0.7f,
     {0.3f, 0.5f, 0.1f, 0.1f, 0.0f, 0.0f}, {3.0f, 4.2f, 4.2f, 0.6f, 1.8f, 1.5f}},
    {0.5f, 0.015f, 0.0f, 1.1f, {28, 37, 150}, {160, 220, 230}, 0.5f,
     {1.0f, 3.1f, 1.5f, 0.2f, 0.2f, 0.2f}, {4.0f, 6.2f, 5.0f, 0.6f, 1.8f, 1.5f}},
    {1.0f, 0.03f, 0.002f, 0.8f, {28, 37, 150}, {180, 240, 280}, 0.4f,
     {0.6f, 2.1f, 1.5f, 0.3f, 0.0f, 0.0f}, {4.0f, 6.2f, 5.0f, 0.6f, 1.8f, 1.5f}},
    {1.0f, 0.03f, 0.015f, 0.8f, {28, 37, 150}, {180, 240, 280}, 0.4f,
     {0.6f, 2.1f, 1.5f, 0.3f, 0.0f, 0.0f}, {4.0f, 6.2f, 5.0f, 0.6f, 1.8f, 1.5f}},
};

float Lerp(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

} // namespace

SkierParameterSet SkierParameterSet::Defaults()
{
    return SkierParameterSet{{30.0f, 100.0f, 150.0f, 100.0f, 10.0f, 1.0f, 0.4f, 1.0f, 3.0f, 0.01f}};
}

void SkierParameterSet::ApplyTo(SkierControllerP2& controller) const
{
    for (int32_t i = 0; i < 3; ++i) {
        controller.mTurnRate[i] = values[i];
        controller.mGripStiffness[i] = values[3 + i];
        controller.mGripLimit[i] = values[6 + i];
    }
    controller.mSkiFriction = values[9];
}

SkierParameterSets::SkierParameterSets()
{
    for (SkierParameterSet& set : mSets)
        set = SkierParameterSet::Defaults();
}

void SkierParameterSets::ComputeWeights(int32_t carve, int32_t grip, int32_t speed, int32_t percent[3])
{
    // Order carve, speed, grip: it decides the ties of the rounding below.
    const float value[3] = {std::fabs(static_cast<float>(carve) / 99.0f), std::fabs(static_cast<float>(speed) / 99.0f),
                            std::fabs(static_cast<float>(grip) / 99.0f)};
    const float sum = value[0] + value[1] + value[2];
    float share[3] = {1.0f, 0.0f, 0.0f};
    if (sum != 0.0f)
        for (int32_t i = 0; i < 3; ++i)
            share[i] = value[i] / sum;
    int32_t total = 0;
    for (int32_t i = 0; i < 3; ++i) {
        percent[i] = static_cast<int32_t>(share[i] * 100.0f);
        total += percent[i];
    }
    // Shares add up to 1, so at most three points are missing; the bound only
    // guards against a rounding that would never settle.
    for (int32_t guard = 0; total != 100 && guard < 100; ++guard) {
        if (total > 100) {
            // Cannot happen with truncated shares of 1, kept sound all the same.
            int32_t largest = 0;
            for (int32_t i = 1; i < 3; ++i)
                if (percent[i] > percent[largest])
                    largest = i;
            --percent[largest];
            --total;
            continue;
        }
        int32_t best = 0;
        float bestRest = share[0] * 100.0f - static_cast<float>(percent[0]);
        for (int32_t i = 1; i < 3; ++i) {
            const float rest = share[i] * 100.0f - static_cast<float>(percent[i]);
            if (rest > bestRest) {
                best = i;
                bestRest = rest;
            }
        }
        ++percent[best];
        ++total;
    }
}

void SkierParameterSets::Compute(int32_t carve, int32_t grip, int32_t speed)
{
    int32_t percent[3];
    ComputeWeights(carve, grip, speed, percent);
    const float wc = static_cast<float>(percent[0]) / 100.0f;
    const float ws = static_cast<float>(percent[1]) / 100.0f;
    const float wg = static_cast<float>(percent[2]) / 100.0f;
    for (int32_t s = 0; s < kSetCount; ++s) {
        const SetConstants& c = kConstants[s];
        SkierParameterSet& set = mSets[s];
        set.values[9] = (1.0f - std::pow(ws, c.e0)) * c.k + c.o;
        const float turn = std::pow(wc, c.e1);
        for (int32_t i = 0; i < 3; ++i)
            set.values[i] = Lerp(c.turnFrom[i], c.turnTo[i], turn);
        const float grips = std::pow(wg, c.e2);
        for (int32_t i = 0; i < 6; ++i)
            set.values[3 + i] = Lerp(c.gripFrom[i], c.gripTo[i], grips);
    }
}

SkierParameterSet SkierParameterSets::Blend(int32_t featureValue) const
{
    int32_t lower = 0;
    float t = 0.0f;
    const float v = static_cast<float>(featureValue);
    if (featureValue <= 63) {
        lower = 0;
        t = v / 64.0f;
    } else if (featureValue <= 127) {
        lower = 1;
        t = (v - 64.0f) / 64.0f;
    } else if (featureValue <= 191) {
        lower = 2;
        t = (v - 128.0f) / 64.0f;
    } else {
        lower = 3;
        t = (v - 192.0f) / 63.0f;
    }
    SkierParameterSet blended;
    for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i)
        blended.values[i] = Lerp(mSets[lower].values[i], mSets[lower + 1].values[i], t);
    return blended;
}

} // namespace Ro3
