#pragma once
// What receives the input manager's queue once per pass of the run loop.
#include "core/containers/Array.h"
#include "media/input/InputEvent.h"

#include <cstdint>

namespace Ro3 {

class InputListener {
public:
    virtual ~InputListener() = default;
    // The manager's queue, whose entries the listener may change; listeners
    // after it see the changes.
    virtual void OnInputEvents(Array<InputEvent>* queue) { (void)queue; }
    virtual void SetDeviceCount(int32_t count) { (void)count; }
};

} // namespace Ro3
