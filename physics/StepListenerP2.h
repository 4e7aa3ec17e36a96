#pragma once
// Told of every step of a physics world it was added to. Listeners are owned by
// whoever adds them; the world calls them in the order they were added.
namespace Ro3 {

class StepListenerP2 {
public:
    virtual ~StepListenerP2() = default;
    // At the start of a step, with the simulated time of the step's start.
    virtual void PreStep(double time) = 0;
    // At the end of a step, with the simulated time of its end.
    virtual void PostStep(double time) = 0;
    // Whenever the listener is taken out of a world's listeners.
    virtual void Release() {}
};

} // namespace Ro3
