/*
 * Compares what the element writers put on a stream with byte sequences built by hand. The
 * expected side comes from a small chained builder, the actual side from a helper that saves into
 * a buffer of a stated size and returns the written bytes. Element sizes, member order, arrays
 * read back, and reads with too large, zero or negative counts are covered.
 */
#include "core/math/StreamElements.h"

#include "core/streams/StreamBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace StreamElementsTestLocal {

using namespace Ro3;

namespace {

// Little-endian bytes of a sequence of float32 / float64 values, written by hand.
class Bytes {
public:
    // Returns the builder so that a whole expected sequence fits in one chained expression. The
    // bytes are copied from memory, so they are little-endian on a little-endian host.
    Bytes& F(float value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        data.insert(data.end(), raw, raw + 4);
        return *this;
    }
    Bytes& D(double value)
    {
        uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        data.insert(data.end(), raw, raw + 8);
        return *this;
    }
    Bytes& I(int32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        data.insert(data.end(), raw, raw + 4);
        return *this;
    }
    std::vector<uint8_t> data;
};

// The size must be exactly what the callback writes: the final position is compared with it, so a
// writer that stops short fails here even though nothing overran.
template <class Write> std::vector<uint8_t> Written(int32_t size, Write write)
{
    StreamBuffer stream;
    EXPECT_TRUE(stream.BeginSave(size));
    write(stream);
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(stream.GetPosition(), size);
    int32_t taken = 0;
    uint8_t* buffer = stream.TakeSavedBuffer(taken);
    std::vector<uint8_t> bytes(buffer, buffer + taken);
    // The taken buffer now belongs to this function, so it is freed once its bytes are copied.
    delete[] buffer;
    return bytes;
}

} // namespace

TEST(StreamElements, ElementSizesAreTheirMembers)
{
    EXPECT_EQ(StreamElementSize<int32_t>(), 4);
    EXPECT_EQ(StreamElementSize<Vector2d>(), 16);
    EXPECT_EQ(StreamElementSize<Vector3f>(), 12);
    EXPECT_EQ(StreamElementSize<ColorRGB>(), 12);
    EXPECT_EQ(StreamElementSize<Matrix3f>(), 36);
    // Nine doubles of 8 bytes give 72; no padding is counted.
    EXPECT_EQ(StreamElementSize<Matrix3d>(), 72);
    EXPECT_EQ(StreamElementSize<Matrix4d>(), 128);
    EXPECT_EQ(StreamElementSize<Quaterniond>(), 32);
    EXPECT_EQ(StreamElementSize<Plane3f>(), 16);
}

TEST(StreamElements, SingleValuesGoOutMemberByMemberInStorageOrder)
{
    EXPECT_EQ(Written(12, [](StreamBuffer& s) { WriteVector3f(s, Vector3f(1.5f, -2.0f, 3.25f)); }),
              Bytes().F(1.5f).F(-2.0f).F(3.25f).data);
    // 0.1 has no exact binary form, so a detour through float would change these bytes.
    EXPECT_EQ(Written(24, [](StreamBuffer& s) { WriteVector3d(s, Vector3d(0.1, 0.2, 0.3)); }),
              Bytes().D(0.1).D(0.2).D(0.3).data);
    EXPECT_EQ(Written(16, [](StreamBuffer& s) { WriteColorRGBA(s, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f)); }),
              Bytes().F(0.25f).F(0.5f).F(0.75f).F(1.0f).data);
    EXPECT_EQ(Written(12, [](StreamBuffer& s) { WriteColorRGB(s, ColorRGB(1.0f, 2.0f, 3.0f)); }),
              Bytes().F(1.0f).F(2.0f).F(3.0f).data);
    // Row after row.
    EXPECT_EQ(Written(32, [](StreamBuffer& s) { WriteMatrix2d(s, Matrix2d(1, 2, 3, 4)); }),
              Bytes().D(1).D(2).D(3).D(4).data);
    Matrix3d m3;
    // Nine different values make a transposed write visible: 1.5 must come second and 3.5 fourth.
    for (int i = 0; i < 9; ++i)
        m3.m[i] = i + 0.5;
    Bytes expected3;
    for (int i = 0; i < 9; ++i)
        expected3.D(i + 0.5);
    EXPECT_EQ(Written(72, [&](StreamBuffer& s) { WriteMatrix3d(s, m3); }), expected3.data);
}

TEST(StreamElements, ArraysRoundTripAndKeepTheirLayout)
{
    const Vector2f points[2] = {Vector2f(1, 2), Vector2f(3, 4)};
    const std::vector<uint8_t> bytes = Written(16, [&](StreamBuffer& s) { WriteVector2fArray(s, 2, points); });
    EXPECT_EQ(bytes, Bytes().F(1).F(2).F(3).F(4).data);

    StreamBuffer reader;
    reader.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    Vector2f read[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    ReadVector2fArray(reader, 2, read);
    EXPECT_EQ(read[0], points[0]);
    EXPECT_EQ(read[1], points[1]);
    EXPECT_EQ(reader.GetRemaining(), 0);

    const int32_t ints[3] = {7, -1, 65536};
    EXPECT_EQ(Written(12, [&](StreamBuffer& s) { WriteIntArray(s, 3, ints); }), Bytes().I(7).I(-1).I(65536).data);
}

TEST(StreamElements, QuaternionsGoOutWFirstAndPlanesNormalFirst)
{
    // A quaternion attribute saves its value in another order, with w last.
    const Quaternionf q(0.5f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(Written(16, [&](StreamBuffer& s) { WriteStreamElements(s, 1, &q); }),
              Bytes().F(0.5f).F(1.0f).F(2.0f).F(3.0f).data);
    const Plane3d plane(Vector3d(0, 1, 0), -4.0);
    EXPECT_EQ(Written(32, [&](StreamBuffer& s) { WriteStreamElements(s, 1, &plane); }),
              Bytes().D(0).D(1).D(0).D(-4.0).data);
}

TEST(StreamElements, RunPastTheEndReadsNothingAndMarksTheStream)
{
    // One vector takes 12 bytes and the read asks for two, so 24 would be needed.
    const std::vector<uint8_t> bytes = Bytes().F(1).F(2).F(3).data;
    StreamBuffer reader;
    reader.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    Vector3f read[2] = {Vector3f(9, 9, 9), Vector3f(9, 9, 9)};
    ReadVector3fArray(reader, 2, read);
    EXPECT_TRUE(reader.HasOverrun());

    StreamBuffer zero;
    zero.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    // A count of zero or below means nothing to read and is no overrun: the position stays at 0
    // and the stream is unmarked.
    ReadVector3fArray(zero, 0, read);
    ReadVector3fArray(zero, -3, read);
    EXPECT_EQ(zero.GetPosition(), 0);
    EXPECT_FALSE(zero.HasOverrun());
}

} // namespace StreamElementsTestLocal
