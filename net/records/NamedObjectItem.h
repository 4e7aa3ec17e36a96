#pragma once
// A list item of the player statistics: an integer, a name and an object.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class NamedObjectItem {
public:
    explicit NamedObjectItem(int32_t value = 0) : mValue(value) {}

    int32_t GetValue() const { return mValue; }
    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    Object* GetObject() const { return mObject.Get(); }
    void SetObject(Object* object) { mObject = object; }

private:
    int32_t mValue;
    String mName;
    Ptr<Object> mObject;
};

} // namespace Ro3
