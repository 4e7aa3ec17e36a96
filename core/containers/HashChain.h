#pragma once
// The bucket array and chains that HashTable and HashSet share: a fixed number
// of buckets, each a singly linked chain with new nodes at its head, and one
// iteration at a time over buckets in index order, then chain order. Node is
// any struct with a key and a next pointer; the bucket rule stays with the owner.
#include <cstdint>

namespace Ro3 {

template <class Node> class HashChain {
public:
    explicit HashChain(int32_t bucketCount)
        : mBucketCount(bucketCount < 1 ? 1 : bucketCount), mCount(0), mBuckets(new Node*[mBucketCount]()),
          mIterationBucket(0), mIterationNode(nullptr)
    {
    }
    // Copies the bucket count and every chain in its order; makeCopy(node) returns a
    // new node with the node's contents and a null next.
    template <class MakeCopy>
    HashChain(const HashChain& other, MakeCopy makeCopy)
        : mBucketCount(other.mBucketCount), mCount(other.mCount), mBuckets(new Node*[mBucketCount]()),
          mIterationBucket(0), mIterationNode(nullptr)
    {
        for (int32_t bucket = 0; bucket < mBucketCount; ++bucket) {
            Node** tail = &mBuckets[bucket];
            for (const Node* node = other.mBuckets[bucket]; node != nullptr; node = node->next) {
                *tail = makeCopy(*node);
                tail = &(*tail)->next;
            }
        }
    }
    HashChain(const HashChain&) = delete;
    HashChain& operator=(const HashChain&) = delete;
    ~HashChain()
    {
        RemoveAll();
        delete[] mBuckets;
    }

    int32_t GetBucketCount() const { return mBucketCount; }
    int32_t GetCount() const { return mCount; }

    template <class K> Node* Find(int32_t bucket, const K& key) const
    {
        for (Node* node = mBuckets[bucket]; node != nullptr; node = node->next)
            if (node->key == key)
                return node;
        return nullptr;
    }

    // Puts the node (its next is set here) at the head of the bucket's chain.
    Node* PushFront(int32_t bucket, Node* node)
    {
        node->next = mBuckets[bucket];
        mBuckets[bucket] = node;
        ++mCount;
        return node;
    }

    // Removing the node an iteration stands on moves that iteration on to the
    // next bucket.
    template <class K> bool Remove(int32_t bucket, const K& key)
    {
        Node** link = &mBuckets[bucket];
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

    // First and next node in bucket order, then chain order; null at the end.
    Node* First()
    {
        mIterationBucket = -1;
        mIterationNode = nullptr;
        return mCount == 0 ? nullptr : Advance();
    }
    Node* Next()
    {
        if (mCount == 0 || (mIterationNode == nullptr && mIterationBucket >= mBucketCount))
            return nullptr;
        return Advance();
    }

private:
    Node* Advance()
    {
        if (mIterationNode != nullptr)
            mIterationNode = mIterationNode->next;
        while (mIterationNode == nullptr) {
            ++mIterationBucket;
            if (mIterationBucket >= mBucketCount)
                return nullptr;
            mIterationNode = mBuckets[mIterationBucket];
        }
        return mIterationNode;
    }

    int32_t mBucketCount;
    int32_t mCount;
    Node** mBuckets;
    int32_t mIterationBucket;
    Node* mIterationNode;
};

} // namespace Ro3
