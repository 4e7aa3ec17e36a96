#pragma once
// Watches what a world does during a step: every phase of the step as the world
// runs it (the passes with the arguments they were given) and every point the
// collision pass asks the terrain about. Tests check a step's order, its pass
// counts and modes and its terrain samples through it; a debug view may record
// them. It only watches: the world hands over values it computed anyway, so a
// step gives the same bits with a trace as without.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class PhysicsWorldP2;
class RigidBodyP2;

class StepTraceP2 {
public:
    enum Phase : int32_t {
        // The step listeners' PreStep and the constraints' BeginStep.
        PHASE_BEGIN_STEP = 0,
        PHASE_SAVE_STATES,
        // The body force rule (gravity, drag).
        PHASE_BODY_FORCES,
        PHASE_CONSTRAINT_FORCES,
        // The step count has just gone up by one (not in a reset step).
        PHASE_STEP_COUNTED,
        // Force and torque into the momenta.
        PHASE_MOMENTA,
        PHASE_CLEAR_CONTACTS,
        // Poses moved by the momenta: the prediction, and the final move.
        PHASE_INTEGRATE,
        // mode: 1 for the immediate (positional) pass, 0 for the one that finds contacts.
        PHASE_COLLIDE,
        PHASE_SORT_CONTACTS,
        PHASE_RESTORE_STATES,
        PHASE_PREPARE_CONTACTS,
        PHASE_PREPARE_CONSTRAINTS,
        // One contact pass; mode as given to SolveContacts.
        PHASE_SOLVE_CONTACTS,
        // One constraint pass; iteration and mode as given to the constraints.
        PHASE_SOLVE_CONSTRAINTS,
        // The constraints' EndStep and the step listeners' PostStep.
        PHASE_END_STEP,
        PHASE_UPDATE_SLEEP
    };

    virtual ~StepTraceP2() = default;
    // At the start of each phase; iteration and mode are -1 where a phase has none.
    virtual void OnPhase(const PhysicsWorldP2& world, Phase phase, int32_t iteration, int32_t mode)
    {
        (void)world;
        (void)phase;
        (void)iteration;
        (void)mode;
    }
    // Each world-space point the collision pass asks the terrain about for the
    // body: a probe vertex (edge -1) or the sample on probe edge `edge`.
    virtual void OnTerrainSample(const RigidBodyP2& body, int32_t edge, const Vector3f& point)
    {
        (void)body;
        (void)edge;
        (void)point;
    }
};

} // namespace Ro3
