#pragma once
// The engine's growable array. It grows only in Append, by the larger of the grow
// step and 10 % of the capacity; element access clamps the index into range.
// ArrayBase lets attribute code reach the elements without knowing the type.
#include "core/containers/ContainerTraits.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Ro3 {

class ArrayBase {
public:
    virtual ~ArrayBase() = default;
    virtual int32_t GetQuantity() const = 0;
    virtual const char* GetElementTypeName(bool attributeClass) const = 0;
    virtual int32_t GetElementSize() const = 0;
    virtual void* GetBuffer() = 0;
    // The address of the element at the clamped index, or null when the array is empty.
    virtual void* AtAddress(int32_t index) = 0;
    // Appends a copy of the element at the given address; returns the stored copy's address.
    virtual void* AppendAddress(const void* element) = 0;
    virtual void SetQuantity(int32_t count) = 0;
    // For arrays of counted object pointers: the type record every element must derive from.
    virtual const Rtti* GetElementObjectType() const { return nullptr; }
};

template <class T> class Array : public ArrayBase {
public:
    explicit Array(int32_t capacity = 0, int32_t growStep = 1)
        : mCount(0), mCapacity(std::max(capacity, 0)), mGrowStep(std::max(growStep, 0)), mElements(nullptr)
    {
        if (mCapacity >= 1)
            mElements = new T[mCapacity]();
    }

    Array(const Array& other) : mCount(0), mCapacity(0), mGrowStep(1), mElements(nullptr) { Assign(other); }
    Array& operator=(const Array& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ~Array() override { Free(); }

    int32_t GetQuantity() const override { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetGrowStep() const { return mGrowStep; }
    void SetGrowStep(int32_t growStep) { mGrowStep = std::max(growStep, 0); }
    const char* GetElementTypeName(bool attributeClass) const override
    {
        return ContainerTraits<T>::TypeName(attributeClass);
    }
    int32_t GetElementSize() const override { return static_cast<int32_t>(sizeof(T)); }
    void* GetBuffer() override { return mElements; }
    T* GetElements() { return mElements; }
    const T* GetElements() const { return mElements; }

    // newCapacity <= 0 frees everything; with keep the old slots (also those past
    // the count) are copied, otherwise the count drops to 0.
    void Reserve(int32_t newCapacity, bool keep)
    {
        if (newCapacity <= 0) {
            Free();
            return;
        }
        if (newCapacity == mCapacity)
            return;
        T* elements = new T[newCapacity]();
        if (keep) {
            const int32_t kept = std::min(mCapacity, newCapacity);
            for (int32_t i = 0; i < kept; ++i)
                elements[i] = std::move(mElements[i]);
            mCount = std::min(mCount, newCapacity);
        } else {
            mCount = 0;
        }
        DestroyBuffer();
        mElements = elements;
        mCapacity = newCapacity;
    }

    // A full array with grow step 0 does not grow: the element replaces the last
    // one. With no slot at all there is nothing to replace, so it is dropped (null).
    T* Append(const T& element)
    {
        if (mCount + 1 > mCapacity) {
            if (mGrowStep >= 1) {
                const int32_t byStep = mCapacity + mGrowStep;
                const int32_t byTenPercent = static_cast<int32_t>(static_cast<double>(mCapacity) * 1.1);
                // Copy first: the element may live in the buffer that Reserve replaces.
                T copy(element);
                Reserve(std::max(byStep, byTenPercent), true);
                mElements[mCount] = std::move(copy);
                return &mElements[mCount++];
            }
            if (mCapacity == 0)
                return nullptr;
            mElements[mCount - 1] = element;
            return &mElements[mCount - 1];
        }
        mElements[mCount] = element;
        return &mElements[mCount++];
    }

    // Clamps the index into [0, count); null when the array is empty.
    T* At(int32_t index)
    {
        if (mCount <= 0)
            return nullptr;
        return &mElements[std::clamp(index, 0, mCount - 1)];
    }
    const T* At(int32_t index) const { return const_cast<Array*>(this)->At(index); }

    // Unchecked access for loops that already respect the count.
    T& operator[](int32_t index) { return mElements[index]; }
    const T& operator[](int32_t index) const { return mElements[index]; }
    T* begin() { return mElements; }
    T* end() { return mElements + mCount; }
    const T* begin() const { return mElements; }
    const T* end() const { return mElements + mCount; }

    void SetQuantity(int32_t newCount) override
    {
        newCount = std::max(newCount, 0);
        if (newCount > mCapacity)
            Reserve(newCount, true);
        for (int32_t i = newCount; i < mCount; ++i)
            mElements[i] = T();
        mCount = newCount;
    }

    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= mCount)
            return;
        for (int32_t i = index; i + 1 < mCount; ++i)
            mElements[i] = std::move(mElements[i + 1]);
        mElements[mCount - 1] = T();
        --mCount;
    }

    // Copies count, capacity and grow step and every one of the capacity's slots.
    void Assign(const Array& other)
    {
        if (this == &other)
            return;
        T* elements = other.mCapacity > 0 ? new T[other.mCapacity]() : nullptr;
        for (int32_t i = 0; i < other.mCapacity; ++i)
            elements[i] = other.mElements[i];
        DestroyBuffer();
        mElements = elements;
        mCount = other.mCount;
        mCapacity = other.mCapacity;
        mGrowStep = other.mGrowStep;
    }

    // Exchanges the contents (count, capacity, grow step and buffer) with another
    // array, so that a result built aside can replace this one without a copy.
    void Swap(Array& other)
    {
        std::swap(mCount, other.mCount);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mGrowStep, other.mGrowStep);
        std::swap(mElements, other.mElements);
    }

    void* AtAddress(int32_t index) override { return At(index); }
    void* AppendAddress(const void* element) override { return Append(*static_cast<const T*>(element)); }
    const Rtti* GetElementObjectType() const override { return ElementObjectType<T>(); }

private:
    void DestroyBuffer()
    {
        if (mElements == nullptr)
            return;
        // delete[] destroys from the last element to the first, the order in
        // which counted pointers must be released.
        delete[] mElements;
        mElements = nullptr;
    }
    void Free()
    {
        DestroyBuffer();
        mCount = 0;
        mCapacity = 0;
    }

    int32_t mCount;
    int32_t mCapacity;
    int32_t mGrowStep;
    T* mElements;
};

} // namespace Ro3
