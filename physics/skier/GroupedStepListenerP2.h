#pragma once
// A world step listener that a StepListenerGroupP2 switches in and out of its
// world's listeners, and that the group updates once per rendered frame while
// it is switched in.
#include "physics/StepListenerP2.h"

#include <cstdint>

namespace Ro3 {

class StepListenerGroupP2;

class GroupedStepListenerP2 : public StepListenerP2 {
public:
    ~GroupedStepListenerP2() override = default;

    void PreStep(double time) override = 0;
    void PostStep(double time) override = 0;
    void Release() override = 0;
    // Once per rendered frame while enabled.
    virtual void Update(double time) = 0;

    // Set while the listener is in its group's enabled list and in the world's listeners.
    bool IsEnabled() const { return mEnabled != 0; }
    // Its place in the group's enabled list (meaningful while enabled).
    int32_t GetEnabledIndex() const { return mEnabledIndex; }

protected:
    GroupedStepListenerP2() = default;

private:
    friend class StepListenerGroupP2;

    uint8_t mEnabled = 0;
    int32_t mEnabledIndex = 0;
};

} // namespace Ro3
