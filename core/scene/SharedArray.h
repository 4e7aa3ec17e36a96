#pragma once
// The typed shared arrays: streamable blocks of plain values (positions, normals,
// texture coordinates, colours, indices, key times, rotations, matrices, planes)
// that several scene objects share through counted pointers. Each member is its
// own scene object with a type record "Ro3.<Class>" (base "Ro3.SceneObject") and
// a factory, and is saved as its own record.
//
// Record after the scene-object part: int32 quantity, int32 maximum quantity,
// quantity elements (their members in order, see StreamElements.h), int32
// external flag. Loading refuses negative counts, a quantity above the maximum,
// elements that run past the end of the data, a maximum whose buffer would
// exceed MAX_BUFFER_BYTES, and room beyond the stored elements that the load's
// budget for unbacked bytes (Stream::GrantSpareBytes) cannot cover; the array
// then keeps what it held and the load fails.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/math/StreamElements.h"
#include "core/scene/SceneObject.h"

#include <cstdint>

namespace Ro3 {

template <class T> class SharedArray : public SceneObject {
public:
    static Rtti TYPE;
    const Rtti& GetType() const override { return TYPE; }

    static constexpr int32_t ELEMENT_SIZE = StreamElementSize<T>();
    // The largest buffer a load allocates: the maximum quantity is not backed by
    // bytes of the file, so it must not decide the allocation alone.
    static constexpr int64_t MAX_BUFFER_BYTES = int64_t(256) << 20;

    // Empty: quantity and maximum 0, no buffer, external flag 1 (the factory's array).
    SharedArray();
    // Takes ownership of elements (allocated with new T[quantity]); quantity and
    // maximum quantity both become quantity. A negative quantity, or no buffer,
    // gives an empty array.
    SharedArray(int32_t quantity, T* elements, int32_t external = 1);
    ~SharedArray() override;

    int32_t GetQuantity() const { return mQuantity; }
    int32_t GetMaxQuantity() const { return mMaxQuantity; }
    // Owners read and write the elements in place.
    T* GetData() { return mElements; }
    const T* GetData() const { return mElements; }
    int32_t GetExternal() const { return mExternal; }
    void SetExternal(int32_t external) { mExternal = external; }
    const Array<uint32_t>& GetHandles() const { return mHandles; }

    void Load(Stream& stream, StreamLink& link) override;
    // With the external flag and an owner, the array is entered as an external
    // reference named by the owner's name instead of being saved here.
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    // The array's own fields (36 bytes) and its live elements.
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // The class name for log lines ("Vector3fArray").
    const char* GetClassName() const;

    int32_t mExternal;
    int32_t mQuantity;
    int32_t mMaxQuantity;
    T* mElements;
    // Created and freed with the array; nothing of the family uses it.
    Array<uint32_t> mHandles;
};

using IntArray = SharedArray<int32_t>;
using FloatArray = SharedArray<float>;
using DoubleArray = SharedArray<double>;
using Vector2fArray = SharedArray<Vector2f>;
using Vector2dArray = SharedArray<Vector2d>;
using Vector3fArray = SharedArray<Vector3f>;
using Vector3dArray = SharedArray<Vector3d>;
using Vector4fArray = SharedArray<Vector4f>;
using Vector4dArray = SharedArray<Vector4d>;
using ColorRGBArray = SharedArray<ColorRGB>;
using ColorRGBAArray = SharedArray<ColorRGBA>;
using Matrix2fArray = SharedArray<Matrix2f>;
using Matrix2dArray = SharedArray<Matrix2d>;
using Matrix3fArray = SharedArray<Matrix3f>;
using Matrix3dArray = SharedArray<Matrix3d>;
using Matrix4fArray = SharedArray<Matrix4f>;
using Matrix4dArray = SharedArray<Matrix4d>;
using QuaternionfArray = SharedArray<Quaternionf>;
using QuaterniondArray = SharedArray<Quaterniond>;
using Plane3fArray = SharedArray<Plane3f>;
using Plane3dArray = SharedArray<Plane3d>;

// The records and all code of the 21 members live in SharedArray.cpp.
#define RO3_SHARED_ARRAY_MEMBER(Element)                                                                   \
    template <> Rtti SharedArray<Element>::TYPE;                                                            \
    extern template class SharedArray<Element>

RO3_SHARED_ARRAY_MEMBER(int32_t);
RO3_SHARED_ARRAY_MEMBER(float);
RO3_SHARED_ARRAY_MEMBER(double);
RO3_SHARED_ARRAY_MEMBER(Vector2f);
RO3_SHARED_ARRAY_MEMBER(Vector2d);
RO3_SHARED_ARRAY_MEMBER(Vector3f);
RO3_SHARED_ARRAY_MEMBER(Vector3d);
RO3_SHARED_ARRAY_MEMBER(Vector4f);
RO3_SHARED_ARRAY_MEMBER(Vector4d);
RO3_SHARED_ARRAY_MEMBER(ColorRGB);
RO3_SHARED_ARRAY_MEMBER(ColorRGBA);
RO3_SHARED_ARRAY_MEMBER(Matrix2f);
RO3_SHARED_ARRAY_MEMBER(Matrix2d);
RO3_SHARED_ARRAY_MEMBER(Matrix3f);
RO3_SHARED_ARRAY_MEMBER(Matrix3d);
RO3_SHARED_ARRAY_MEMBER(Matrix4f);
RO3_SHARED_ARRAY_MEMBER(Matrix4d);
RO3_SHARED_ARRAY_MEMBER(Quaternionf);
RO3_SHARED_ARRAY_MEMBER(Quaterniond);
RO3_SHARED_ARRAY_MEMBER(Plane3f);
RO3_SHARED_ARRAY_MEMBER(Plane3d);

#undef RO3_SHARED_ARRAY_MEMBER

} // namespace Ro3
