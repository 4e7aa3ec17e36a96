#pragma once
// The reference count every Direct3D 9 object of the layer carries: made
// with one reference, deleted by the Release that drops the last.
#include <cstdint>

namespace Ro3 {

class D3d9Object {
public:
    D3d9Object() = default;
    virtual ~D3d9Object() = default;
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

private:
    uint32_t mReferences = 1;
};

} // namespace Ro3
