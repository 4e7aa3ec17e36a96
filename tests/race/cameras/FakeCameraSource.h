/*
 * Answers the cameras' questions about a race from public members that a test fills in. Racer
 * lookups copy out of the racers vector, so an edit there shows up at the next query. Ground and
 * area come back as null until hasGround or hasArea is set, and after that are computed from plain
 * functions of x and z.
 */
#pragma once
// A race the game cameras can read without a race mode: racers set by the
// test, a ground given as a height function and an area given as a test.
#include "effects/ecomaps/FeatureMap.h"
#include "physics/RayQueryP2.h"
#include "race/cameras/GameCameraSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace FakeCameraSourceLocal {

using namespace Ro3;

class FunctionGround : public RayQueryP2 {
public:
    std::function<float(float x, float z)> height;
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        const float h = height ? height(origin.x, origin.z) : 0.0f;
        // Height 0 doubles as a miss, so an unset function and one returning exactly 0 both report
        // no ground. The ray's direction and length play no part.
        if (h == 0.0f)
            return false;
        out.point = Vector3f(origin.x, h, origin.z);
        return true;
    }
};

class FunctionArea : public FeatureSource {
public:
    std::function<int32_t(float x, float z)> value;
    int32_t GetFeature(const Vector3f& p, bool interpolate, int32_t channel) const override
    {
        return GetFeature(Vector2f(p.x, p.z), interpolate, channel);
    }
    int32_t GetFeature(const Vector2f& p, bool, int32_t channel) const override
    {
        // Both overloads end here, so the value stays -1 until some area query is made, which lets
        // a test see that none was.
        lastChannel = channel;
        return value ? value(p.x, p.y) : -1;
    }
    mutable int32_t lastChannel = -1;
};

class FakeCameraSource : public GameCameraSource {
public:
    std::vector<GameCameraRacer> racers;
    int32_t focus = -1;
    FunctionGround trackGround;
    FunctionGround offroadGround;
    FunctionArea area;
    bool hasGround = false;
    bool hasArea = false;

    // A racer standing upright at a place, head 1.6 above it.
    GameCameraRacer& AddRacer(const Vector3f& position)
    {
        GameCameraRacer racer;
        racer.position = position;
        racer.modelTranslation = position;
        racer.hasHead = true;
        racer.headTranslation = position + Vector3f(0.0f, 1.6f, 0.0f);
        racer.groundContact = true;
        racers.push_back(racer);
        // Each id is the address of its own heap int, so it stays unique and unchanged when racers
        // reallocates or loses an entry.
        ids.push_back(std::make_unique<int>(0));
        racers.back().id = ids.back().get();
        // The reference points into the vector and is good only until the next AddRacer, which may
        // reallocate.
        return racers.back();
    }
    bool GetFocusRacer(GameCameraRacer& racer) override
    {
        if (focus < 0 || focus >= static_cast<int32_t>(racers.size()))
            return false;
        racer = racers[static_cast<size_t>(focus)];
        return true;
    }
    bool GetRacer(const void* id, GameCameraRacer& racer) override
    {
        for (const GameCameraRacer& r : racers) {
            if (r.id == id) {
                racer = r;
                return true;
            }
        }
        return false;
    }
    const RayQueryP2* GetTerrain(bool withOffroad) override
    {
        if (!hasGround)
            return nullptr;
        return withOffroad ? &offroadGround : &trackGround;
    }
    const FeatureSource* GetAreaMap() override { return hasArea ? &area : nullptr; }

private:
    std::vector<std::unique_ptr<int>> ids;
};

} // namespace FakeCameraSourceLocal
