#pragma once
// One snapshot of a skier's state history, taken every 500 steps so that a
// rewind can put the skier, its controller, its bodies and its animated
// skeleton back as they were at that step. Fixed-size (room for 16 bodies and
// 81 nodes), so taking an entry allocates nothing once the history has room.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "physics/RigidBodyStateP2.h"
#include "physics/skier/SkierHistoryRecordP2.h"

#include <cstdint>

namespace Ro3 {

struct SkierHistoryEntry {
    static constexpr int32_t kMostBodies = 16;
    static constexpr int32_t kMostNodes = 81;

    struct NodeRecord {
        Matrix3f localRotation;
        Matrix3f worldRotation;
        Vector3f localTranslation;
        Vector3f worldTranslation;
    };

    uint32_t frame = 0;

    // The skier's own values.
    double crashTime = 0.0;
    Vector3f crashPosition{0.0f, 0.0f, 0.0f};
    bool onGround = true;
    bool simulated = true;
    bool startAnimationBegun = false;
    double startAnimationTime = 0.0;
    bool debugViewOn = false;
    bool easterEgg = false;
    bool easterEggBegun = false;
    float easterEggTime = 0.0f;
    float easterEggValue = 0.0f;
    double currentClock = 0.0;
    int32_t groundState[4] = {-1, -1, -1, -1};
    float lateral[2] = {0.0f, 0.0f};
    float currentVolume = 0.0f;
    bool volumeFlag = false;
    float fadeFactor = 1.0f;
    Vector3f boundaryImpulse{0.0f, 0.0f, 0.0f};
    bool contactFlags[2] = {false, false};
    double contactStartTime = 0.0;
    Vector3f contactImpulse{0.0f, 0.0f, 0.0f};
    int32_t missedFlags = 0;
    Vector3f lastBeamBackPosition{0.0f, 0.0f, 0.0f};
    bool flagMissedInCash = false;

    SkierHistoryRecordP2 controller{};
    int32_t bodyCount = 0;
    RigidBodyStateP2 bodies[kMostBodies]{};
    int32_t nodeCount = 0;
    NodeRecord nodes[kMostNodes]{};

    // The racer's values.
    int32_t nextCheckpoint = 0;
    double distanceTravelled = 0.0;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    double trackDistance = 0.0;
    double jumpDistance = 0.0;

    // The record's values.
    int32_t nextFlagPair = 0;
    int32_t finishState = 3;

    // Made by the race for this entry.
    Ptr<Object> raceSnapshot;
};

} // namespace Ro3
