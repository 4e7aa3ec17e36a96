/*
 * Non-template entry points that carry math values and plain int and float runs to and from a
 * StreamBuffer. They forward to ReadStreamElements and WriteStreamElements, where the element type
 * picks the component width and the number of components; a single value travels as a run of one.
 * The array forms store no count, so the caller has to save it separately and pass the same number
 * when reading. A count of zero or less moves no bytes.
 */
#include "core/math/StreamElements.h"

namespace Ro3 {

void WriteVector3f(StreamBuffer& stream, const Vector3f& value) { WriteStreamElements(stream, 1, &value); }

// The caller provides room for count elements; nothing is allocated here. A count of 2 fills 24
// bytes.
void ReadVector3fArray(StreamBuffer& stream, int32_t count, Vector3f* values)
{
    ReadStreamElements(stream, count, values);
}

void WriteVector3fArray(StreamBuffer& stream, int32_t count, const Vector3f* values)
{
    WriteStreamElements(stream, count, values);
}

void WriteVector3d(StreamBuffer& stream, const Vector3d& value) { WriteStreamElements(stream, 1, &value); }

void ReadVector3dArray(StreamBuffer& stream, int32_t count, Vector3d* values)
{
    ReadStreamElements(stream, count, values);
}

// Doubles leave one at a time, so a count of 2 makes six 8-byte writes.
void WriteVector3dArray(StreamBuffer& stream, int32_t count, const Vector3d* values)
{
    WriteStreamElements(stream, count, values);
}

void ReadVector2fArray(StreamBuffer& stream, int32_t count, Vector2f* values)
{
    ReadStreamElements(stream, count, values);
}

void WriteVector2fArray(StreamBuffer& stream, int32_t count, const Vector2f* values)
{
    WriteStreamElements(stream, count, values);
}

void ReadColorRGB(StreamBuffer& stream, ColorRGB& value) { ReadStreamElements(stream, 1, &value); }

void WriteColorRGB(StreamBuffer& stream, const ColorRGB& value) { WriteStreamElements(stream, 1, &value); }

void ReadColorRGBA(StreamBuffer& stream, ColorRGBA& value) { ReadStreamElements(stream, 1, &value); }

void WriteColorRGBA(StreamBuffer& stream, const ColorRGBA& value) { WriteStreamElements(stream, 1, &value); }

void ReadMatrix3f(StreamBuffer& stream, Matrix3f& value) { ReadStreamElements(stream, 1, &value); }

void WriteMatrix3f(StreamBuffer& stream, const Matrix3f& value) { WriteStreamElements(stream, 1, &value); }

void ReadMatrix4f(StreamBuffer& stream, Matrix4f& value) { ReadStreamElements(stream, 1, &value); }

void WriteMatrix4f(StreamBuffer& stream, const Matrix4f& value) { WriteStreamElements(stream, 1, &value); }

void WriteMatrix2d(StreamBuffer& stream, const Matrix2d& value) { WriteStreamElements(stream, 1, &value); }

void WriteMatrix3d(StreamBuffer& stream, const Matrix3d& value) { WriteStreamElements(stream, 1, &value); }

void WriteMatrix4d(StreamBuffer& stream, const Matrix4d& value) { WriteStreamElements(stream, 1, &value); }

// The stream gets the bare numbers, 4 bytes apiece, without a length in front.
void WriteIntArray(StreamBuffer& stream, int32_t count, const int32_t* values)
{
    WriteStreamElements(stream, count, values);
}

void WriteFloatArray(StreamBuffer& stream, int32_t count, const float* values)
{
    WriteStreamElements(stream, count, values);
}

} // namespace Ro3
