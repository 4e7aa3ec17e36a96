#pragma once
// Everything a physics world steps besides the bodies themselves: joints, and
// the skeleton and controllers built on them. The world calls the operations in
// a fixed order during every step of an active, enabled constraint.
#include <cstdint>

namespace Ro3 {

class PhysicsWorldP2;

class ConstraintP2 {
public:
    ConstraintP2() : mActive(false), mEnabled(true), mIndex(-1), mActiveIndex(-1) {}
    virtual ~ConstraintP2() = default;
    ConstraintP2(const ConstraintP2&) = delete;
    ConstraintP2& operator=(const ConstraintP2&) = delete;

    // At the start of every step.
    virtual void BeginStep() {}
    // After the body forces, before the momenta advance; also on activation.
    virtual void ApplyForces(PhysicsWorldP2& world) = 0;
    // After the contacts are prepared; also on activation.
    virtual void PrepareSolve(PhysicsWorldP2& world) = 0;
    // In each solver pass: (i, 3) three times, (1, 1) twice, (i, 15) four times.
    virtual void Solve(PhysicsWorldP2& world, int32_t iteration, int32_t mode)
    {
        (void)iteration;
        (void)mode;
        SolveDefault(world);
    }
    virtual void SolveDefault(PhysicsWorldP2& world) { (void)world; }
    // At the end of every step.
    virtual void EndStep() {}
    // When one of its bodies falls asleep: true takes it out of the active list.
    virtual bool CanDeactivate() const = 0;
    // When one of its bodies wakes up: true puts it back.
    virtual bool CanActivate() const = 0;

    bool IsActive() const { return mActive; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    int32_t GetIndex() const { return mIndex; }
    int32_t GetActiveIndex() const { return mActiveIndex; }

private:
    // The world keeps these: set while in its active list, and the positions in its two lists.
    friend class PhysicsWorldP2;
    bool mActive;
    bool mEnabled;
    int32_t mIndex;
    int32_t mActiveIndex;
};

} // namespace Ro3
