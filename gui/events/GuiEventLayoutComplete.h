#pragma once
// Sent to a dialog once it is built and laid out, and to a model after it got a
// new scene (the flag asks it to fit its camera). Meant for every element.
#include "gui/events/GuiEvent.h"

#include <cstdint>

namespace Ro3 {

class GuiEventLayoutComplete : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    GuiEventLayoutComplete() : GuiEvent(nullptr), mFlag(1) {}

    int32_t GetFlag() const { return mFlag; }
    void SetFlag(int32_t flag) { mFlag = flag; }

    void CopyFrom(const RttiObject& other) override;

private:
    int32_t mFlag;
};

} // namespace Ro3
