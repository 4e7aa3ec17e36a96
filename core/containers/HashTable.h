#pragma once
// The engine's chained hash table from keys to values, with a fixed bucket count
// (it never rehashes). New entries go to the head of their chain; iteration runs
// over buckets in index order, within a bucket most recent first, and keeps its
// state in the table, so one iteration runs at a time per table.
#include "core/containers/ContainerTraits.h"
#include "core/containers/HashChain.h"
#include "core/containers/HashKey.h"

#include <cstdint>

namespace Ro3 {

class HashTableBase {
public:
    virtual ~HashTableBase() = default;
    virtual int32_t GetQuantity() const { return GetCount(); }
    virtual const char* GetKeyTypeName(bool attributeClass) const = 0;
    virtual const char* GetValueTypeName(bool attributeClass) const = 0;
    virtual void* FindAddress(const void* key) = 0;
    virtual void Reserved(const void* /*key*/, const void* /*value*/) {}
    virtual int32_t GetKeySize() const = 0;
    virtual int32_t GetValueSize() const = 0;
    virtual void* GetFirstAddress(void* keyOut) = 0;
    virtual void* GetNextAddress(void* keyOut) = 0;
    virtual int32_t GetCount() const = 0;
    // The value stored under the key, inserting a default value first when the key
    // is absent (the attribute loader fills entries in place this way).
    virtual void* FindOrInsertAddress(const void* key) = 0;
    // For values that are counted object pointers: the type record they must derive from.
    virtual const Rtti* GetValueObjectType() const { return nullptr; }
};

template <class K, class V> class HashTable : public HashTableBase {
public:
    // Takes the key's address and returns the bucket index itself, in [0, bucket count).
    using HashFunction = int32_t (*)(const K* key);

    explicit HashTable(int32_t bucketCount) : mHashFunction(nullptr), mChain(bucketCount) {}
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    void SetHashFunction(HashFunction function) { mHashFunction = function; }
    int32_t GetBucketCount() const { return mChain.GetBucketCount(); }
    int32_t GetCount() const override { return mChain.GetCount(); }

    int32_t BucketOf(const K& key) const
    {
        if (mHashFunction != nullptr)
            return mHashFunction(&key);
        return GoldenRatioBucket(HashKey<K>::Value(key), static_cast<uint32_t>(mChain.GetBucketCount()));
    }

    // False, changing nothing, when the key is present.
    bool Insert(const K& key, const V& value)
    {
        const int32_t bucket = BucketOf(key);
        if (mChain.Find(bucket, key) != nullptr)
            return false;
        mChain.PushFront(bucket, new Node{key, value, nullptr});
        return true;
    }

    V* Find(const K& key)
    {
        Node* node = mChain.Find(BucketOf(key), key);
        return node != nullptr ? &node->value : nullptr;
    }

    bool Remove(const K& key) { return mChain.Remove(BucketOf(key), key); }

    void RemoveAll() { mChain.RemoveAll(); }

    V* GetFirst(K* keyOut = nullptr) { return ValueOf(mChain.First(), keyOut); }
    V* GetNext(K* keyOut = nullptr) { return ValueOf(mChain.Next(), keyOut); }

    const char* GetKeyTypeName(bool attributeClass) const override { return ContainerTraits<K>::TypeName(attributeClass); }
    const char* GetValueTypeName(bool attributeClass) const override { return ContainerTraits<V>::TypeName(attributeClass); }
    void* FindAddress(const void* key) override { return Find(*static_cast<const K*>(key)); }
    int32_t GetKeySize() const override { return static_cast<int32_t>(sizeof(K)); }
    int32_t GetValueSize() const override { return static_cast<int32_t>(sizeof(V)); }
    void* GetFirstAddress(void* keyOut) override { return GetFirst(static_cast<K*>(keyOut)); }
    void* GetNextAddress(void* keyOut) override { return GetNext(static_cast<K*>(keyOut)); }
    void* FindOrInsertAddress(const void* key) override
    {
        const K& typedKey = *static_cast<const K*>(key);
        if (V* value = Find(typedKey))
            return value;
        Insert(typedKey, V());
        return Find(typedKey);
    }
    const Rtti* GetValueObjectType() const override { return ElementObjectType<V>(); }

private:
    struct Node {
        K key;
        V value;
        Node* next;
    };

    // The node's value, its key copied out when asked; null without a node.
    static V* ValueOf(Node* node, K* keyOut)
    {
        if (node == nullptr)
            return nullptr;
        if (keyOut != nullptr)
            *keyOut = node->key;
        return &node->value;
    }

    HashFunction mHashFunction;
    HashChain<Node> mChain;
};

} // namespace Ro3
