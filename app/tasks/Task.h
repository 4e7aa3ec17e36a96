#pragma once
// One work item of the task manager: the function to run, the object it works
// on and its id. The task holds a reference on the object, so the object lives
// at least until its task has run and been removed.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

// Runs the work on the object; true for success.
using TaskFunction = bool (*)(Object* object);

struct Task {
    TaskFunction function = nullptr;
    Ptr<Object> object;
    uint32_t id = 0;
};

} // namespace Ro3
