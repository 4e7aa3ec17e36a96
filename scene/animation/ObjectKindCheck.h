#pragma once
// A controller's check of the object it is attached to or drives: an object
// of another kind than the controller animates is reported once per
// controller, however often it is attached or updated.
#include "core/objects/Rtti.h"

namespace Ro3 {

class Object;

class ObjectKindCheck {
public:
    // True when the object is null or of the type; otherwise false, and the
    // first time an error is logged with the format, which takes the
    // controller's name and then the object's.
    bool Accepts(const Object* object, const Rtti& type, const Object& controller, const char* format);

private:
    bool mReported = false;
};

} // namespace Ro3
