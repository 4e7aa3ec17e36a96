#pragma once
// What the skier keeps of its controller for every frame, to rewind it: the
// controller's state in a fixed order, the random generator's state words, a
// snapshot of the main body, and the modes the controller's changes of state
// leave behind (the main body switched off, the skeleton a ragdoll or not,
// which pose the skeleton writes, whether the anchor follows the animation's
// height), so that a rewind across a fall or the end of the push-off puts
// them back too.
#include "core/math/MathTypes.h"
#include "core/math/MwcRandom.h"
#include "physics/RigidBodyStateP2.h"

#include <cstdint>

namespace Ro3 {

struct SkierHistoryRecordP2 {
    uint8_t controlFlags[5];
    uint8_t firstSkiLost;
    uint8_t secondSkiLost;
    uint8_t polesLost;
    uint8_t jumpPush;
    int32_t randomSeed;
    uint8_t groundContact;
    float gripMagnitude;
    float smoothedGrip;
    float smoothedGripTarget;
    float startFadeTime;
    Vector3f filteredAcceleration;
    Vector3f previousVelocity;
    float jumpTimer;
    float groundDragBase;
    float airDragBase;
    float groundDrag;
    float airDrag;
    float levelTurnRate;
    float levelSkiFriction;
    float levelGripStiffness;
    float levelGripLimit;
    float gateAnimationTime;
    float gateAnimationLength;
    float gateFadeTime;
    int32_t stanceLevel;
    float stance;
    float stanceBlendUpper;
    float stanceBlendMiddle;
    float lean;
    float stanceBlend;
    float turn;
    float turnRamp;
    float lateral;
    float air;
    float filteredLeanTarget;
    int32_t finishAnimation;
    double finishStartTime;
    Vector3f runOutStartVelocity;
    float runOutStartSpeed;
    Vector3f runOutStartPoint;
    Vector3f runOutStartSpin;
    Vector3f runOutStartForward;
    float runOutDuration;
    float runOutJerk;
    uint8_t settled;
    float settleTimer;
    float finishFadeTime;
    uint8_t finishFade;
    uint32_t randomState[MwcRandom::kStateWords];
    RigidBodyStateP2 mainBody;
    int32_t state;
    float pushOffTimer;
    float baseWeight;
    int32_t gateAnimationState;
    float gateAnimationWeight;
    int32_t gateAnimationVariant;
    uint8_t mainBodyDisabled;
    uint8_t ragdoll;
    uint8_t poseOutput;
    uint8_t followAnimationHeight;
};

} // namespace Ro3
