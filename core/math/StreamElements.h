#pragma once
// Readers and writers of the math value types in an object-file stream. A value
// goes out as its members in storage order, each through the 4-byte primitive
// (floats as their raw IEEE bits, int32) or the 8-byte one (doubles), so a
// Vector3f takes 12 bytes, a Matrix3d 72. The typed shared arrays read and write
// their elements this way, and other classes use the single-value forms.
#include "core/math/MathTypes.h"
#include "core/streams/StreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Ro3 {

// How one element is stored: Count members of type Component, in storage order.
template <class T> struct StreamElementForm;

#define RO3_STREAM_ELEMENT_FORM(Type, ComponentType, count)                                                \
    template <> struct StreamElementForm<Type> {                                                            \
        using Component = ComponentType;                                                                   \
        static constexpr int32_t Count = count;                                                            \
    }

RO3_STREAM_ELEMENT_FORM(int32_t, int32_t, 1);
RO3_STREAM_ELEMENT_FORM(float, float, 1);
RO3_STREAM_ELEMENT_FORM(double, double, 1);
RO3_STREAM_ELEMENT_FORM(Vector2f, float, 2);
RO3_STREAM_ELEMENT_FORM(Vector2d, double, 2);
RO3_STREAM_ELEMENT_FORM(Vector3f, float, 3);
RO3_STREAM_ELEMENT_FORM(Vector3d, double, 3);
RO3_STREAM_ELEMENT_FORM(Vector4f, float, 4);
RO3_STREAM_ELEMENT_FORM(Vector4d, double, 4);
RO3_STREAM_ELEMENT_FORM(ColorRGB, float, 3);
RO3_STREAM_ELEMENT_FORM(ColorRGBA, float, 4);
RO3_STREAM_ELEMENT_FORM(Matrix2f, float, 4);
RO3_STREAM_ELEMENT_FORM(Matrix2d, double, 4);
RO3_STREAM_ELEMENT_FORM(Matrix3f, float, 9);
RO3_STREAM_ELEMENT_FORM(Matrix3d, double, 9);
RO3_STREAM_ELEMENT_FORM(Matrix4f, float, 16);
RO3_STREAM_ELEMENT_FORM(Matrix4d, double, 16);
RO3_STREAM_ELEMENT_FORM(Quaternionf, float, 4);
RO3_STREAM_ELEMENT_FORM(Quaterniond, double, 4);
RO3_STREAM_ELEMENT_FORM(Plane3f, float, 4);
RO3_STREAM_ELEMENT_FORM(Plane3d, double, 4);

#undef RO3_STREAM_ELEMENT_FORM

// Bytes of one element in a stream.
template <class T> constexpr int32_t StreamElementSize()
{
    using Form = StreamElementForm<T>;
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) == sizeof(typename Form::Component) * Form::Count, "element with padding");
    return static_cast<int32_t>(sizeof(T));
}

// Reads count elements in order; a count of 0 or less reads nothing. A run that
// does not fit into what remains reads nothing and marks the stream overrun.
template <class T> void ReadStreamElements(StreamBuffer& stream, int32_t count, T* elements)
{
    using Form = StreamElementForm<T>;
    static_assert(StreamElementSize<T>() > 0);
    if (count <= 0)
        return;
    const int64_t components = static_cast<int64_t>(count) * Form::Count;
    if (components > std::numeric_limits<int32_t>::max()) {
        stream.SetPosition(stream.GetEnd());
        return;
    }
    // The primitives copy bytes, so the elements' storage receives the members in order.
    if constexpr (sizeof(typename Form::Component) == 8)
        stream.Read8Array(static_cast<int32_t>(components), reinterpret_cast<double*>(elements));
    else
        stream.Read4Array(static_cast<int32_t>(components), reinterpret_cast<typename Form::Component*>(elements));
}

template <class T> void WriteStreamElements(StreamBuffer& stream, int32_t count, const T* elements)
{
    using Form = StreamElementForm<T>;
    static_assert(StreamElementSize<T>() > 0);
    if (count <= 0)
        return;
    const int64_t components = static_cast<int64_t>(count) * Form::Count;
    if (components > std::numeric_limits<int32_t>::max())
        return;
    if constexpr (sizeof(typename Form::Component) == 8) {
        // There is no 8-byte array writer: one double after the other.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(elements);
        for (int64_t i = 0; i < components; ++i) {
            double value;
            std::memcpy(&value, bytes + i * 8, 8);
            stream.Write8(value);
        }
    } else {
        stream.Write4Array(static_cast<int32_t>(components),
                           reinterpret_cast<const typename Form::Component*>(elements));
    }
}

void WriteVector3f(StreamBuffer& stream, const Vector3f& value);
void ReadVector3fArray(StreamBuffer& stream, int32_t count, Vector3f* values);
void WriteVector3fArray(StreamBuffer& stream, int32_t count, const Vector3f* values);
void WriteVector3d(StreamBuffer& stream, const Vector3d& value);
void ReadVector3dArray(StreamBuffer& stream, int32_t count, Vector3d* values);
void WriteVector3dArray(StreamBuffer& stream, int32_t count, const Vector3d* values);
void ReadVector2fArray(StreamBuffer& stream, int32_t count, Vector2f* values);
void WriteVector2fArray(StreamBuffer& stream, int32_t count, const Vector2f* values);
void ReadColorRGB(StreamBuffer& stream, ColorRGB& value);
void WriteColorRGB(StreamBuffer& stream, const ColorRGB& value);
void ReadColorRGBA(StreamBuffer& stream, ColorRGBA& value);
void WriteColorRGBA(StreamBuffer& stream, const ColorRGBA& value);
void ReadMatrix3f(StreamBuffer& stream, Matrix3f& value);
void WriteMatrix3f(StreamBuffer& stream, const Matrix3f& value);
void ReadMatrix4f(StreamBuffer& stream, Matrix4f& value);
void WriteMatrix4f(StreamBuffer& stream, const Matrix4f& value);
void WriteMatrix2d(StreamBuffer& stream, const Matrix2d& value);
void WriteMatrix3d(StreamBuffer& stream, const Matrix3d& value);
void WriteMatrix4d(StreamBuffer& stream, const Matrix4d& value);
void WriteIntArray(StreamBuffer& stream, int32_t count, const int32_t* values);
void WriteFloatArray(StreamBuffer& stream, int32_t count, const float* values);

} // namespace Ro3
