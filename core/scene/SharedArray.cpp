/*
 * Holds the code of the shared array template and instantiates it for the listed element types,
 * giving each its type record and factory. An array owns a single heap buffer, handed over at
 * construction or allocated by a load, and frees it when replaced or destroyed. Load builds the
 * new contents aside and swaps them in only once the whole record has been read. Save writes the
 * fields in the order Load reads them, and the disk size counts the same fields, so the three must
 * change together.
 */
#include "core/scene/SharedArray.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <new>

namespace Ro3 {

template <class T> SharedArray<T>::SharedArray()
    : mExternal(1), mQuantity(0), mMaxQuantity(0), mElements(nullptr), mHandles(1, 1)
{
}

template <class T>
SharedArray<T>::SharedArray(int32_t quantity, T* elements, int32_t external)
    : mExternal(external), mQuantity(quantity), mMaxQuantity(quantity), mElements(elements), mHandles(1, 1)
{
    // Ownership passes even when the arguments describe an empty array: a buffer given with
    // quantity 0 or less is freed here, so the caller must not use it afterwards. With no buffer
    // the delete[] does nothing, and the counts drop to 0 to match the null pointer.
    if (mQuantity <= 0 || mElements == nullptr) {
        delete[] mElements;
        mElements = nullptr;
        mQuantity = 0;
        mMaxQuantity = 0;
    }
}

template <class T> SharedArray<T>::~SharedArray() { delete[] mElements; }

template <class T> const char* SharedArray<T>::GetClassName() const
{
    const char* name = TYPE.GetName();
    // The tests stop at the first mismatch, so a name shorter than the prefix is not read past its
    // terminator. "Ro3.FloatArray" gives "FloatArray"; a name without the prefix is returned
    // whole.
    return name[0] == 'R' && name[1] == 'o' && name[2] == '3' && name[3] == '.' ? name + 4 : name;
}

template <class T> void SharedArray<T>::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t quantity = 0;
    int32_t maxQuantity = 0;
    stream.Read4(quantity);
    stream.Read4(maxQuantity);
    if (stream.HasLoadFailed())
        return;
    // Everything is checked before anything is allocated or changed: a refused
    // record leaves the array as it was.
    const char* className = GetClassName();
    if (quantity < 0 || maxQuantity < 0) {
        LogError("%s::Load: negative count (quantity %d, maximum quantity %d)", className, quantity, maxQuantity);
        stream.FailLoad();
        return;
    }
    // With both counts known to be non-negative, this also guarantees that the subtraction for the
    // spare room below neither overflows nor goes negative.
    if (quantity > maxQuantity) {
        LogError("%s::Load: quantity %d exceeds maximum quantity %d", className, quantity, maxQuantity);
        stream.FailLoad();
        return;
    }
    // The elements and the 4-byte external flag behind them.
    if (static_cast<int64_t>(quantity) * ELEMENT_SIZE + 4 > stream.GetRemaining()) {
        LogError("%s::Load: %d elements of %d bytes do not fit into the %d bytes left", className, quantity,
                 ELEMENT_SIZE, stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    // The product is taken in 64 bits because it can exceed an int32. With 4-byte elements the
    // largest maximum quantity accepted is 67,108,864.
    if (static_cast<int64_t>(maxQuantity) * ELEMENT_SIZE > MAX_BUFFER_BYTES) {
        LogError("%s::Load: maximum quantity %d needs more than %lld bytes", className, maxQuantity,
                 static_cast<long long>(MAX_BUFFER_BYTES));
        stream.FailLoad();
        return;
    }
    // The stored elements are backed by the file's bytes; the room beyond them
    // comes out of the load's budget, or a tiny file could ask for gigabytes.
    const int64_t spareBytes = static_cast<int64_t>(maxQuantity - quantity) * static_cast<int64_t>(sizeof(T));
    // Asked last of the checks, so a record refused for its counts makes no request. For 4-byte
    // elements, quantity 10 and maximum 15 ask for 20 bytes.
    if (!stream.GrantSpareBytes(spareBytes)) {
        LogError("%s::Load: maximum quantity %d asks for %lld bytes beyond the %d stored elements; the load has "
                 "%lld left",
                 className, maxQuantity, static_cast<long long>(spareBytes), quantity,
                 static_cast<long long>(stream.GetSpareBytesLeft()));
        stream.FailLoad();
        return;
    }
    // Value types that zero themselves (colours, matrices) come out zero; the
    // others are left as allocated.
    T* elements = nullptr;
    // A maximum of 0 implies a quantity of 0, and the pointer stays null as in an empty array.
    if (maxQuantity > 0) {
        elements = new (std::nothrow) T[static_cast<size_t>(maxQuantity)];
        if (elements == nullptr) {
            LogError("%s::Load: no memory for %d elements", className, maxQuantity);
            stream.FailLoad();
            return;
        }
    }
    ReadStreamElements(stream, quantity, elements);
    int32_t external = 0;
    stream.Read4(external);
    // One test covers both the elements and the flag. Until here only the local buffer has been
    // filled, so freeing it leaves the old elements and counts in place.
    if (stream.HasLoadFailed()) {
        delete[] elements;
        return;
    }
    // Pointers obtained earlier from GetData dangle after this.
    delete[] mElements;
    mElements = elements;
    mQuantity = quantity;
    mMaxQuantity = maxQuantity;
    mExternal = external;
}

template <class T> bool SharedArray<T>::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // A default-constructed array has the flag set, so it takes the owner's name unless the flag
    // is cleared. Without an owner the caller's text goes through unchanged.
    if (mExternal != 0 && owner != nullptr)
        referenceText = owner->GetName().GetText();
    return SceneObject::Register(stream, owner, referenceText);
}

template <class T> void SharedArray<T>::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mQuantity);
    stream.Write4(mMaxQuantity);
    // Only the live elements are written, although the maximum is stored too: the contents of the
    // spare room are lost, and a load allocates that room anew.
    WriteStreamElements(stream, mQuantity, mElements);
    stream.Write4(mExternal);
}

// Spare room is not counted: 10 live elements of 4 bytes give 76, whatever the maximum.
template <class T> int32_t SharedArray<T>::GetMemoryUsed() const { return 36 + mQuantity * ELEMENT_SIZE; }

template <class T> int32_t SharedArray<T>::GetDiskUsed(const Stream& stream) const
{
    // The 12 bytes are the two counts and the external flag, 4 each.
    return SceneObject::GetDiskUsed(stream) + 12 + mQuantity * ELEMENT_SIZE;
}

// The type record's specialisation has to precede the explicit instantiation, which emits the
// members that the header declares extern.
#define RO3_SHARED_ARRAY_MEMBER(Element, name)                                                             \
    template <> Rtti SharedArray<Element>::TYPE(name, &SceneObject::TYPE);                                 \
    template class SharedArray<Element>;                                                                   \
    RO3_REGISTER_FACTORY(SharedArray<Element>)

// A new element type needs a line here and one in the header's list.
RO3_SHARED_ARRAY_MEMBER(int32_t, "Ro3.IntArray");
RO3_SHARED_ARRAY_MEMBER(float, "Ro3.FloatArray");
RO3_SHARED_ARRAY_MEMBER(double, "Ro3.DoubleArray");
RO3_SHARED_ARRAY_MEMBER(Vector2f, "Ro3.Vector2fArray");
RO3_SHARED_ARRAY_MEMBER(Vector2d, "Ro3.Vector2dArray");
RO3_SHARED_ARRAY_MEMBER(Vector3f, "Ro3.Vector3fArray");
RO3_SHARED_ARRAY_MEMBER(Vector3d, "Ro3.Vector3dArray");
RO3_SHARED_ARRAY_MEMBER(Vector4f, "Ro3.Vector4fArray");
RO3_SHARED_ARRAY_MEMBER(Vector4d, "Ro3.Vector4dArray");
RO3_SHARED_ARRAY_MEMBER(ColorRGB, "Ro3.ColorRGBArray");
RO3_SHARED_ARRAY_MEMBER(ColorRGBA, "Ro3.ColorRGBAArray");
RO3_SHARED_ARRAY_MEMBER(Matrix2f, "Ro3.Matrix2fArray");
RO3_SHARED_ARRAY_MEMBER(Matrix2d, "Ro3.Matrix2dArray");
RO3_SHARED_ARRAY_MEMBER(Matrix3f, "Ro3.Matrix3fArray");
RO3_SHARED_ARRAY_MEMBER(Matrix3d, "Ro3.Matrix3dArray");
RO3_SHARED_ARRAY_MEMBER(Matrix4f, "Ro3.Matrix4fArray");
RO3_SHARED_ARRAY_MEMBER(Matrix4d, "Ro3.Matrix4dArray");
RO3_SHARED_ARRAY_MEMBER(Quaternionf, "Ro3.QuaternionfArray");
RO3_SHARED_ARRAY_MEMBER(Quaterniond, "Ro3.QuaterniondArray");
RO3_SHARED_ARRAY_MEMBER(Plane3f, "Ro3.Plane3fArray");
RO3_SHARED_ARRAY_MEMBER(Plane3d, "Ro3.Plane3dArray");

#undef RO3_SHARED_ARRAY_MEMBER

} // namespace Ro3
