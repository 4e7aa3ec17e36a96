/*
 * Tests an object's type for a controller and keeps a flag so that repeated mismatches log only
 * once.
 */
#include "scene/animation/ObjectKindCheck.h"

#include "core/objects/Object.h"
#include "core/system/Log.h"

namespace Ro3 {

bool ObjectKindCheck::Accepts(const Object* object, const Rtti& type, const Object& controller, const char* format)
{
    // Null passes, so callers that need an object must test for it.
    if (object == nullptr || object->IsDerived(type))
        return true;
    if (!mReported) {
        mReported = true;
        LogError(format, controller.GetName().GetText(), object->GetName().GetText());
    }
    return false;
}

} // namespace Ro3
