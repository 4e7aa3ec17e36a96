#pragma once
// Counted pointers to objects. While a pointer holds an object, the object's
// reference count includes it; the last release deletes the object.
#include "core/containers/ContainerTraits.h"
#include "core/objects/Object.h"

#include <cstddef>
#include <utility>

namespace Ro3 {

// The untyped part of every Ptr<T>: one object pointer. Attribute code reaches
// object-valued members of any pointee type through it, so it stays a plain
// standard-layout class whose address is that of the Ptr<T> it belongs to.
class PtrBase {
public:
    Object* GetObject() const { return mObject; }

    // Counted assignment: nothing when the target is the same; otherwise the new
    // target gains its reference before the old one loses its own.
    void SetObject(Object* object)
    {
        if (object == mObject)
            return;
        if (object != nullptr)
            object->IncrementReferences();
        Object* old = mObject;
        mObject = object;
        if (old != nullptr)
            Object::Release(old);
    }

protected:
    PtrBase() : mObject(nullptr) {}
    explicit PtrBase(Object* object) : mObject(object)
    {
        if (mObject != nullptr)
            mObject->IncrementReferences();
    }
    PtrBase(const PtrBase& other) : PtrBase(other.mObject) {}
    PtrBase(PtrBase&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
    ~PtrBase()
    {
        if (mObject != nullptr)
            Object::Release(mObject);
    }
    PtrBase& operator=(const PtrBase&) = delete;

    void MoveFrom(PtrBase& other)
    {
        if (&other == this)
            return;
        Object* old = mObject;
        mObject = other.mObject;
        other.mObject = nullptr;
        if (old != nullptr)
            Object::Release(old);
    }

    Object* mObject;
};

template <class T> class Ptr : public PtrBase {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* object) : PtrBase(object) {}
    Ptr(const Ptr& other) : PtrBase(other) {}
    Ptr(Ptr&& other) noexcept : PtrBase(std::move(other)) {}
    // Only conversions that need no cast (a pointer to a subclass) are offered.
    template <class U> Ptr(const Ptr<U>& other) : PtrBase(Upcast(other.Get())) {}
    ~Ptr() = default;

    Ptr& operator=(T* object)
    {
        SetObject(object);
        return *this;
    }
    Ptr& operator=(const Ptr& other)
    {
        SetObject(other.mObject);
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept
    {
        MoveFrom(other);
        return *this;
    }
    template <class U> Ptr& operator=(const Ptr<U>& other)
    {
        SetObject(Upcast(other.Get()));
        return *this;
    }

    T* Get() const { return static_cast<T*>(mObject); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }
    explicit operator bool() const { return mObject != nullptr; }

private:
    static T* Upcast(T* object) { return object; }
};

// Containers of counted pointers present their elements as object attributes,
// which accept only objects whose type derives from the pointee's record.
template <class T> struct ContainerTraits<Ptr<T>> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeObject" : "Object"; }
    static const Rtti* ObjectType() { return &T::TYPE; }
};

} // namespace Ro3
