#pragma once
// The root of every engine and game class: it answers its run-time type record.
#include "core/objects/Rtti.h"

namespace Ro3 {

class RttiObject {
public:
    static Rtti TYPE;

    RttiObject() = default;
    RttiObject(const RttiObject&) = default;
    RttiObject& operator=(const RttiObject&) = default;
    virtual ~RttiObject() = default;

    // Every class overrides it with its own static record.
    virtual const Rtti& GetType() const;
    // Classes with plain members copy them here; the root has nothing to copy.
    virtual void CopyFrom(const RttiObject& other);

    bool IsDerived(const Rtti& type) const { return GetType().IsDerived(type); }
    bool IsExactly(const Rtti& type) const { return &GetType() == &type; }
};

} // namespace Ro3
