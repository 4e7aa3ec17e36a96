#pragma once
// The engine's chained hash set of 32-bit numbers or pointers, with the same
// bucket rule and iteration order as HashTable but no values and no reflection.
#include "core/containers/HashChain.h"
#include "core/containers/HashKey.h"

#include <cstdint>

namespace Ro3 {

template <class K> class HashSet {
public:
    using HashFunction = int32_t (*)(const K* key);
    struct Node {
        K key;
        Node* next;
    };

    explicit HashSet(int32_t bucketCount) : mHashFunction(nullptr), mChain(bucketCount) {}

    // Copies the bucket count and every chain in its order.
    HashSet(const HashSet& other)
        : mHashFunction(other.mHashFunction),
          mChain(other.mChain, [](const Node& node) { return new Node{node.key, nullptr}; })
    {
    }
    HashSet& operator=(const HashSet&) = delete;

    void SetHashFunction(HashFunction function) { mHashFunction = function; }
    int32_t GetCount() const { return mChain.GetCount(); }
    int32_t GetBucketCount() const { return mChain.GetBucketCount(); }

    int32_t BucketOf(const K& key) const
    {
        if (mHashFunction != nullptr)
            return mHashFunction(&key);
        return GoldenRatioBucket(HashKey<K>::Value(key), static_cast<uint32_t>(mChain.GetBucketCount()));
    }

    // The key's node: the existing one when present, else a new one at the chain's head.
    Node* Insert(const K& key)
    {
        const int32_t bucket = BucketOf(key);
        if (Node* node = mChain.Find(bucket, key))
            return node;
        return mChain.PushFront(bucket, new Node{key, nullptr});
    }

    bool Contains(const K& key) const { return mChain.Find(BucketOf(key), key) != nullptr; }

    bool Remove(const K& key) { return mChain.Remove(BucketOf(key), key); }

    void RemoveAll() { mChain.RemoveAll(); }

    // First and next key in bucket order, then chain order; null at the end.
    const K* GetFirst() { return KeyOf(mChain.First()); }
    const K* GetNext() { return KeyOf(mChain.Next()); }

private:
    static const K* KeyOf(const Node* node) { return node != nullptr ? &node->key : nullptr; }

    HashFunction mHashFunction;
    HashChain<Node> mChain;
};

} // namespace Ro3
