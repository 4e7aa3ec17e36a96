#pragma once
// The reference count every Direct3D 9 object of the layer carries: made
// with one reference, deleted by the Release that drops the last.
#include <cstdint>
#include <memory>

namespace Ro3 {

class D3d9Object {
public:
    D3d9Object() = default;
    virtual ~D3d9Object()
    {
        if (mPoolCount != nullptr)
            --*mPoolCount;
    }
    D3d9Object(const D3d9Object&) = delete;
    D3d9Object& operator=(const D3d9Object&) = delete;

    uint32_t AddRef() { return ++mReferences; }
    // The references left; the object is gone when this answers 0.
    uint32_t Release()
    {
        const uint32_t left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

    // Counts the object among its device's default-pool resources until it
    // goes: a device cannot be reset while any of them lives.
    void CountIn(const std::shared_ptr<int32_t>& count)
    {
        if (mPoolCount != nullptr || count == nullptr)
            return;
        mPoolCount = count;
        ++*mPoolCount;
    }

private:
    uint32_t mReferences = 1;
    std::shared_ptr<int32_t> mPoolCount;
};

} // namespace Ro3
