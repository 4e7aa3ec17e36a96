/*
 * Looks up the type record by name on each call, so this layer needs no header of the tested
 * classes; a null object fails before the lookup.
 */
#include "app/application/EventTypes.h"

#include "core/objects/Rtti.h"
#include "core/objects/RttiObject.h"

namespace Ro3 {

bool IsOfTypeName(const RttiObject* object, const char* typeName)
{
    if (object == nullptr)
        return false;
    const Rtti* type = Rtti::Find(typeName);
    return type != nullptr && object->IsDerived(*type);
}

RttiObject* AsKeyEvent(RttiObject* object)
{
    return IsOfTypeName(object, "Ro3.KeyEvent") ? object : nullptr;
}

RttiObject* AsHttpProtocol(RttiObject* object)
{
    return IsOfTypeName(object, "Ro3.HttpProtocol") ? object : nullptr;
}

} // namespace Ro3
