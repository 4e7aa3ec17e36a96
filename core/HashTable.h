#pragma once
// The engine's chained hash table from keys to values, with a fixed bucket count
// (it never rehashes). New entries go to the head of their chain; iteration runs
// over buckets in index order, within a bucket most recent first, and keeps its
// state in the table, so one iteration runs at a time per table.
#include "core/ContainerTraits.h"
#include "core/HashKey.h"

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

    explicit HashTable(int32_t bucketCount)
        : mHashFunction(nullptr), mBucketCount(bucketCount < 1 ? 1 : bucketCount), mCount(0),
          mBuckets(new Node*[mBucketCount]()), mIterationBucket(0), mIterationNode(nullptr)
    {
    }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable() override
    {
        RemoveAll();
        delete[] mBuckets;
    }

    void SetHashFunction(HashFunction function) { mHashFunction = function; }
    int32_t GetBucketCount() const { return mBucketCount; }
    int32_t GetCount() const override { return mCount; }

    int32_t BucketOf(const K& key) const
    {
        if (mHashFunction != nullptr)
            return mHashFunction(&key);
        return GoldenRatioBucket(HashKey<K>::Value(key), static_cast<uint32_t>(mBucketCount));
    }

    // False, changing nothing, when the key is present.
    bool Insert(const K& key, const V& value)
    {
        const int32_t bucket = BucketOf(key);
        for (Node* node = mBuckets[bucket]; node != nullptr; node = node->next)
            if (node->key == key)
                return false;
        mBuckets[bucket] = new Node{key, value, mBuckets[bucket]};
        ++mCount;
        return true;
    }

    V* Find(const K& key)
    {
        for (Node* node = mBuckets[BucketOf(key)]; node != nullptr; node = node->next)
            if (node->key == key)
                return &node->value;
        return nullptr;
    }

    bool Remove(const K& key)
    {
        Node** link = &mBuckets[BucketOf(key)];
        for (Node* node = *link; node != nullptr; link = &node->next, node = node->next) {
            if (node->key == key) {
                if (mIterationNode == node)
                    mIterationNode = nullptr;
                *link = node->next;
                delete node;
                --mCount;
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        for (int32_t bucket = 0; bucket < mBucketCount && mCount > 0; ++bucket) {
            while (Node* node = mBuckets[bucket]) {
                mBuckets[bucket] = node->next;
                delete node;
                --mCount;
            }
        }
        mIterationNode = nullptr;
    }

    V* GetFirst(K* keyOut = nullptr)
    {
        mIterationBucket = -1;
        mIterationNode = nullptr;
        if (mCount == 0)
            return nullptr;
        return Advance(keyOut);
    }

    V* GetNext(K* keyOut = nullptr)
    {
        if (mCount == 0 || (mIterationNode == nullptr && mIterationBucket >= mBucketCount))
            return nullptr;
        return Advance(keyOut);
    }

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

    // Moves to the next node in bucket order, then chain order.
    V* Advance(K* keyOut)
    {
        if (mIterationNode != nullptr)
            mIterationNode = mIterationNode->next;
        while (mIterationNode == nullptr) {
            ++mIterationBucket;
            if (mIterationBucket >= mBucketCount)
                return nullptr;
            mIterationNode = mBuckets[mIterationBucket];
        }
        if (keyOut != nullptr)
            *keyOut = mIterationNode->key;
        return &mIterationNode->value;
    }

    HashFunction mHashFunction;
    int32_t mBucketCount;
    int32_t mCount;
    Node** mBuckets;
    int32_t mIterationBucket;
    Node* mIterationNode;
};

} // namespace Ro3
