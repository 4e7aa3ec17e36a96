#pragma once
// A set kept in an array: unique elements in insertion order, found by linear
// search. SetBase lets attribute code size and reach the elements without knowing
// the element type.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class SetBase {
public:
    virtual ~SetBase() = default;
    virtual int32_t GetQuantity() const = 0;
    // Sets the element count; new elements hold default values.
    virtual void Resize(int32_t count) = 0;
    // The address of the element at the clamped index, or null when empty.
    virtual void* AtAddress(int32_t index) = 0;
    // Without the attribute-class flag the short name ("Int"); the element
    // attribute's type is "Ro3.Attribute" followed by it.
    virtual const char* GetElementTypeName(bool attributeClass) const = 0;
    virtual int32_t GetElementSize() const = 0;
    virtual const Rtti* GetElementObjectType() const { return nullptr; }
};

template <class T> class ArraySet : public SetBase {
public:
    explicit ArraySet(int32_t capacity = 1, int32_t growStep = 1) : mElements(capacity, growStep) {}

    int32_t GetQuantity() const override { return mElements.GetQuantity(); }
    void Resize(int32_t count) override { mElements.SetQuantity(count); }
    void* AtAddress(int32_t index) override { return mElements.At(index); }
    const char* GetElementTypeName(bool attributeClass) const override
    {
        return ContainerTraits<T>::TypeName(attributeClass);
    }
    int32_t GetElementSize() const override { return static_cast<int32_t>(sizeof(T)); }
    const Rtti* GetElementObjectType() const override { return ElementObjectType<T>(); }

    T* At(int32_t index) { return mElements.At(index); }
    T* GetElements() { return mElements.GetElements(); }

    bool Contains(const T& element) const
    {
        for (const T& stored : mElements)
            if (stored == element)
                return true;
        return false;
    }
    // False when the element is already present.
    bool Insert(const T& element)
    {
        if (Contains(element))
            return false;
        mElements.Append(element);
        return true;
    }
    // The last element takes the removed one's place.
    bool Remove(const T& element)
    {
        const int32_t count = mElements.GetQuantity();
        for (int32_t i = 0; i < count; ++i) {
            if (mElements[i] == element) {
                mElements[i] = mElements[count - 1];
                mElements.SetQuantity(count - 1);
                return true;
            }
        }
        return false;
    }
    // Stores the element at a position without changing the count.
    void SetAt(int32_t index, const T& element)
    {
        if (T* slot = mElements.At(index))
            *slot = element;
    }
    // Empties the set and gives it a fresh buffer of the capacity.
    void Reset(int32_t capacity)
    {
        mElements.Reserve(0, false);
        mElements.Reserve(capacity, false);
    }

private:
    Array<T> mElements;
};

} // namespace Ro3
