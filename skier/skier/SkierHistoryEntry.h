#pragma once
// One snapshot of a skier's state history, taken every 500 steps so that a
// rewind can put the skier, its controller, its bodies and its animated
// skeleton back as they were at that step, and the run from there is the one
// first run from it, bit for bit: the animation layers (the clips' clocks
// and weights, which pose the skeleton reads), the world's active
// constraints in their solving order and their rigid and enabled flags
// (which a fall and the end of the push-off change), and what the record
// gained since, and what the joints last worked out (the next step's forces
// read it). Fixed-size (room for 16 bodies, 81 nodes, 96 layers and 160
// constraints) but for the joints' data, one allocation per entry.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "physics/JointP2.h"
#include "physics/RigidBodyStateP2.h"
#include "physics/skier/SkierHistoryRecordP2.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

struct SkierHistoryEntry {
    static constexpr int32_t kMostBodies = 16;
    static constexpr int32_t kMostNodes = 81;
    static constexpr int32_t kMostLayers = 96;
    static constexpr int32_t kMostConstraints = 160;
    // Modes of a constraint.
    static constexpr uint8_t kConstraintEnabled = 1;
    static constexpr uint8_t kConstraintRigid = 2;

    struct NodeRecord {
        Matrix3f localRotation;
        Matrix3f worldRotation;
        Vector3f localTranslation;
        Vector3f worldTranslation;
    };

    // A mixer layer as it was, its clip by index.
    struct LayerRecord {
        int32_t animationIndex;
        float weight;
        double startTime;
        float speed;
        float timeOffset;
        float normalizedTime;
        bool loop;
        bool manual;
        bool removeWhenDone;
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
    int32_t layerCount = 0;
    LayerRecord layers[kMostLayers]{};
    // The skier's own constraints (the first constraintCount of the world's,
    // never the flags'): which were active in which order, and their modes.
    int32_t constraintCount = 0;
    uint8_t constraintModes[kMostConstraints]{};
    int32_t activeCount = 0;
    int32_t active[kMostConstraints]{};
    // One per own constraint that is a joint, in constraint order.
    std::vector<JointP2::StepCache> jointCaches;
    bool courseBodiesDown = false;
    bool crossedFinish = false;
    bool preCheckpointSent = false;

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
    int32_t missedFlagPairs = 0;
    int32_t checkpointCount = 0;
    int32_t longestJump = 0;

    // Made by the race for this entry.
    Ptr<Object> raceSnapshot;
};

} // namespace Ro3
