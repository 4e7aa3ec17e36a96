#pragma once
// Type checks by the type records of classes that live in the layers above.
namespace Ro3 {

class RttiObject;

// The object when its type derives from "Ro3.KeyEvent", else null.
RttiObject* AsKeyEvent(RttiObject* object);
// The object when its type derives from "Ro3.HttpProtocol", else null.
RttiObject* AsHttpProtocol(RttiObject* object);
// True when the object's type derives from the record of that name (false
// when no record has the name).
bool IsOfTypeName(const RttiObject* object, const char* typeName);

} // namespace Ro3
