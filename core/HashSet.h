/*
 * Stores unique keys in a fixed array of singly linked chains that never grows, so lookups slow
 * down as chains lengthen. Insert, Contains and Remove pick a chain through BucketOf and then
 * compare keys with ==. GetFirst and GetNext walk the chains through a cursor held in the set
 * itself, so only one walk can run at a time, and removal resets that cursor when it frees the
 * node it rests on. The set owns its nodes, and pointers to them or their keys last until the node
 * is removed.
 */
#pragma once
// The engine's chained hash set of 32-bit numbers or pointers, with the same
// bucket rule and iteration order as HashTable but no values and no reflection.
#include "core/HashKey.h"

#include <cstdint>

namespace Ro3 {

template <class K> class HashSet {
public:
    using HashFunction = int32_t (*)(const K* key);
    struct Node {
        K key;
        Node* next;
    };

    explicit HashSet(int32_t bucketCount)
        : mHashFunction(nullptr), mBucketCount(bucketCount < 1 ? 1 : bucketCount), mCount(0),
          mBuckets(new Node*[mBucketCount]()), mIterationBucket(0), mIterationNode(nullptr)
    {
    }

    // Copies the bucket count and every chain in its order.
    HashSet(const HashSet& other)
        : mHashFunction(other.mHashFunction), mBucketCount(other.mBucketCount), mCount(other.mCount),
          mBuckets(new Node*[mBucketCount]()), mIterationBucket(0), mIterationNode(nullptr)
    {
        for (int32_t bucket = 0; bucket < mBucketCount; ++bucket) {
            // Appending through the tail link keeps each chain in its original order; head
            // insertion would reverse it.
            Node** tail = &mBuckets[bucket];
            for (const Node* node = other.mBuckets[bucket]; node != nullptr; node = node->next) {
                *tail = new Node{node->key, nullptr};
                tail = &(*tail)->next;
            }
        }
    }
    HashSet& operator=(const HashSet&) = delete;
    ~HashSet()
    {
        RemoveAll();
        delete[] mBuckets;
    }

    void SetHashFunction(HashFunction function) { mHashFunction = function; }
    int32_t GetCount() const { return mCount; }
    int32_t GetBucketCount() const { return mBucketCount; }

    int32_t BucketOf(const K& key) const
    {
        // An installed function's result is used directly as an index, so it must lie in [0,
        // bucket count), and it must be set before keys are inserted or they will be sought in
        // other chains. By default, with 10 buckets, key 13 gives 13 % 10 = 3, 3 * 0.618 = 1.854,
        // and bucket floor(10 * 0.854) = 8.
        if (mHashFunction != nullptr)
            return mHashFunction(&key);
        return GoldenRatioBucket(HashKey<K>::Value(key), static_cast<uint32_t>(mBucketCount));
    }

    // The key's node: the existing one when present, else a new one at the chain's head.
    Node* Insert(const K& key)
    {
        const int32_t bucket = BucketOf(key);
        if (Node* node = FindNode(bucket, key))
            return node;
        mBuckets[bucket] = new Node{key, mBuckets[bucket]};
        ++mCount;
        return mBuckets[bucket];
    }

    bool Contains(const K& key) const { return FindNode(BucketOf(key), key) != nullptr; }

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

    // First and next key in bucket order, then chain order; null at the end.
    const K* GetFirst()
    {
        // Advance increments before it looks, so starting at -1 makes bucket 0 the first one
        // examined.
        mIterationBucket = -1;
        mIterationNode = nullptr;
        return mCount == 0 ? nullptr : Advance();
    }
    const K* GetNext()
    {
        // After the end the cursor stays at the bucket count, so further calls keep returning null
        // until GetFirst restarts the walk.
        if (mCount == 0 || (mIterationNode == nullptr && mIterationBucket >= mBucketCount))
            return nullptr;
        return Advance();
    }

private:
    Node* FindNode(int32_t bucket, const K& key) const
    {
        for (Node* node = mBuckets[bucket]; node != nullptr; node = node->next)
            if (node->key == key)
                return node;
        return nullptr;
    }

    const K* Advance()
    {
        if (mIterationNode != nullptr)
            mIterationNode = mIterationNode->next;
        while (mIterationNode == nullptr) {
            ++mIterationBucket;
            if (mIterationBucket >= mBucketCount)
                return nullptr;
            mIterationNode = mBuckets[mIterationBucket];
        }
        return &mIterationNode->key;
    }

    HashFunction mHashFunction;
    // Must stay declared before mBuckets, whose initialiser reads it.
    int32_t mBucketCount;
    int32_t mCount;
    Node** mBuckets;
    int32_t mIterationBucket;
    Node* mIterationNode;
};

} // namespace Ro3
