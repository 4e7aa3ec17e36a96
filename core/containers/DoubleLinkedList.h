#pragma once
// A doubly linked list of values with an iteration cursor kept in the list (one
// iteration at a time). DoubleLinkedListBase lets attribute code walk and extend
// a list without knowing the element type.
#include "core/containers/ContainerTraits.h"

#include <cstdint>

namespace Ro3 {

class DoubleLinkedListBase {
public:
    virtual ~DoubleLinkedListBase() = default;
    virtual int32_t GetQuantity() const = 0;
    virtual const char* GetElementTypeName(bool attributeClass) const = 0;
    virtual int32_t GetElementSize() const = 0;
    // First element's address (starts the cursor) and the next one's; null at the end.
    virtual void* GetFirstAddress() = 0;
    virtual void* GetNextAddress() = 0;
    // Appends a default element at the tail and returns its address.
    virtual void* AppendDefaultAddress() = 0;
    virtual const Rtti* GetElementObjectType() const { return nullptr; }
};

template <class T> class DoubleLinkedList : public DoubleLinkedListBase {
public:
    struct Node {
        T value;
        Node* next;
        Node* previous;
    };

    DoubleLinkedList() : mHead(nullptr), mTail(nullptr), mCursor(nullptr), mCount(0) {}
    DoubleLinkedList(const DoubleLinkedList&) = delete;
    DoubleLinkedList& operator=(const DoubleLinkedList&) = delete;
    ~DoubleLinkedList() override { RemoveAll(); }

    int32_t GetQuantity() const override { return mCount; }
    const char* GetElementTypeName(bool attributeClass) const override
    {
        return ContainerTraits<T>::TypeName(attributeClass);
    }
    int32_t GetElementSize() const override { return static_cast<int32_t>(sizeof(T)); }
    const Rtti* GetElementObjectType() const override { return ElementObjectType<T>(); }

    T* Append(const T& value)
    {
        Node* node = new Node{value, nullptr, mTail};
        Link(node);
        return &node->value;
    }
    T* AppendDefault()
    {
        Node* node = new Node{T(), nullptr, mTail};
        Link(node);
        return &node->value;
    }

    T* GetFirst()
    {
        mCursor = mHead;
        return mCursor != nullptr ? &mCursor->value : nullptr;
    }
    T* GetNext()
    {
        if (mCursor != nullptr)
            mCursor = mCursor->next;
        return mCursor != nullptr ? &mCursor->value : nullptr;
    }
    Node* GetHead() const { return mHead; }

    void RemoveAll()
    {
        // From the tail, so counted pointers are released last to first.
        while (mTail != nullptr) {
            Node* node = mTail;
            mTail = node->previous;
            delete node;
        }
        mHead = nullptr;
        mCursor = nullptr;
        mCount = 0;
    }

    void* GetFirstAddress() override { return GetFirst(); }
    void* GetNextAddress() override { return GetNext(); }
    void* AppendDefaultAddress() override { return AppendDefault(); }

private:
    void Link(Node* node)
    {
        if (mTail != nullptr)
            mTail->next = node;
        else
            mHead = node;
        mTail = node;
        ++mCount;
    }

    Node* mHead;
    Node* mTail;
    Node* mCursor;
    int32_t mCount;
};

} // namespace Ro3
