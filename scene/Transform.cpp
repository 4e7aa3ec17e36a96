#include "scene/Transform.h"

#include "core/math/StreamElements.h"
#include "core/streams/StreamBuffer.h"
#include "scene/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace Ro3 {

namespace {

// The matrix with its columns multiplied by the scale's components.
Matrix3f TimesDiagonal(const Matrix3f& matrix, const Vector3f& scale)
{
    const float* m = matrix.m;
    return Matrix3f(m[0] * scale.x, m[1] * scale.y, m[2] * scale.z, m[3] * scale.x, m[4] * scale.y, m[5] * scale.z,
                    m[6] * scale.x, m[7] * scale.y, m[8] * scale.z);
}

// The linear part that maps points: rotation × diag(scale) in rotation-scale form.
Matrix3f LinearPart(const Matrix3f& matrix, const Vector3f& scale, bool isRSMatrix)
{
    return isRSMatrix ? TimesDiagonal(matrix, scale) : matrix;
}

// product = left × right, written out.
inline void Multiply(const Matrix3f& left, const Matrix3f& right, Matrix3f& product)
{
    // Copies, so that writing the product cannot be taken to change the
    // operands and every element need not be read again after each store.
    const Matrix3f leftCopy = left;
    const Matrix3f rightCopy = right;
    const float* l = leftCopy.m;
    const float* r = rightCopy.m;
    float* p = product.m;
    p[0] = l[0] * r[0] + l[1] * r[3] + l[2] * r[6];
    p[1] = l[0] * r[1] + l[1] * r[4] + l[2] * r[7];
    p[2] = l[0] * r[2] + l[1] * r[5] + l[2] * r[8];
    p[3] = l[3] * r[0] + l[4] * r[3] + l[5] * r[6];
    p[4] = l[3] * r[1] + l[4] * r[4] + l[5] * r[7];
    p[5] = l[3] * r[2] + l[4] * r[5] + l[5] * r[8];
    p[6] = l[6] * r[0] + l[7] * r[3] + l[8] * r[6];
    p[7] = l[6] * r[1] + l[7] * r[4] + l[8] * r[7];
    p[8] = l[6] * r[2] + l[7] * r[5] + l[8] * r[8];
}

bool IsBitwiseOne(const Vector3f& scale)
{
    static const Vector3f one(1.0f, 1.0f, 1.0f);
    return std::memcmp(&scale, &one, sizeof(Vector3f)) == 0;
}

} // namespace

Transform::Transform() { MakeIdentity(); }

void Transform::MakeIdentity()
{
    mMatrix.MakeIdentity();
    mTranslate = Vector3f::ZERO;
    mScale = Vector3f(1.0f, 1.0f, 1.0f);
    mIsIdentity = true;
    mIsRSMatrix = true;
    mIsUniformScale = true;
}

void Transform::SetRotate(const Matrix3f& rotation)
{
    mMatrix = rotation;
    mIsIdentity = false;
    mIsRSMatrix = true;
}

void Transform::SetTranslate(const Vector3f& translation)
{
    mTranslate = translation;
    mIsIdentity = false;
}

bool Transform::SetScale(const Vector3f& scale)
{
    mScale = scale;
    mIsIdentity = false;
    mIsUniformScale = scale.x == scale.y && scale.y == scale.z;
    return mIsUniformScale;
}

void Transform::SetUniformScale(float scale)
{
    mScale = Vector3f(scale, scale, scale);
    mIsIdentity = false;
    mIsUniformScale = true;
}

void Transform::SetMatrix(const Matrix3f& matrix)
{
    mMatrix = matrix;
    mIsIdentity = false;
    mIsRSMatrix = false;
    mIsUniformScale = false;
}

float Transform::GetColumnSumNorm() const
{
    float norm = 0.0f;
    for (int column = 0; column < 3; ++column) {
        const float sum = std::fabs(mMatrix(0, column)) + std::fabs(mMatrix(1, column)) + std::fabs(mMatrix(2, column));
        norm = std::max(norm, sum);
    }
    return norm;
}

Vector3f Transform::ApplyInverse(const Vector3f& point) const
{
    if (mIsIdentity)
        return point;
    return ApplyInverseVector(point - mTranslate);
}

Vector3f Transform::ApplyInverseVector(const Vector3f& direction) const
{
    if (mIsIdentity)
        return direction;
    if (!mIsRSMatrix)
        return mMatrix.Inverse().TimesVector(direction);
    const Vector3f v = mMatrix.Transpose().TimesVector(direction);
    if (mIsUniformScale)
        return v / mScale.x;
    // Each component divided by its own scale through one reciprocal.
    const float r = 1.0f / ((mScale.x * mScale.y) * mScale.z);
    return Vector3f(v.x * (mScale.y * mScale.z * r), v.y * (mScale.x * mScale.z * r), v.z * (mScale.x * mScale.y * r));
}

void Transform::ApplyInverseToArray(int32_t count, const Vector3f* input, Vector3f* output) const
{
    if (count <= 0 || input == nullptr || output == nullptr)
        return;
    if (mIsIdentity) {
        for (int32_t i = 0; i < count; ++i)
            output[i] = input[i];
        return;
    }
    if (!mIsRSMatrix) {
        const Matrix3f inverse = mMatrix.Inverse();
        for (int32_t i = 0; i < count; ++i)
            output[i] = inverse.TimesVector(input[i] - mTranslate);
        return;
    }
    const Matrix3f transpose = mMatrix.Transpose();
    if (mIsUniformScale) {
        const float reciprocal = 1.0f / mScale.x;
        for (int32_t i = 0; i < count; ++i)
            output[i] = transpose.TimesVector(input[i] - mTranslate) * reciprocal;
        return;
    }
    const float r = 1.0f / ((mScale.x * mScale.y) * mScale.z);
    const Vector3f factor(mScale.y * mScale.z * r, mScale.x * mScale.z * r, mScale.x * mScale.y * r);
    for (int32_t i = 0; i < count; ++i) {
        const Vector3f v = transpose.TimesVector(input[i] - mTranslate);
        output[i] = Vector3f(v.x * factor.x, v.y * factor.y, v.z * factor.z);
    }
}

void Transform::SetOtherProduct(const Transform& a, const Transform& b)
{
    if (&a == this || &b == this) {
        const Transform first(a);
        const Transform second(b);
        SetProduct(first, second);
        return;
    }
    if (a.mIsIdentity) {
        *this = b;
        return;
    }
    if (b.mIsIdentity) {
        *this = a;
        return;
    }
    if (a.mIsRSMatrix && b.mIsRSMatrix && a.mIsUniformScale) {
        SetUniformProduct(a, b);
        return;
    }
    const Matrix3f ma = LinearPart(a.mMatrix, a.mScale, a.mIsRSMatrix);
    const Matrix3f mb = LinearPart(b.mMatrix, b.mScale, b.mIsRSMatrix);
    Multiply(ma, mb, mMatrix);
    mTranslate = ma.TimesVector(b.mTranslate) + a.mTranslate;
    mIsIdentity = false;
    mIsRSMatrix = false;
    mIsUniformScale = false;
}

void Transform::SetUniformProduct(const Transform& a, const Transform& b)
{
    // Four floats at a time. Each lane adds its products in the order the
    // scalar formulas do, so every result is the one they give, bit for bit.
    // The result is written as four 16-byte blocks that do not overlap, and
    // ApplyToSphere reads those same blocks back: the update maps the
    // element's bound with this transform a moment after writing it, and a
    // read that spans two writes would wait for both to reach the cache.
    static_assert(offsetof(Transform, mMatrix) == 0 && offsetof(Transform, mTranslate) == 36 &&
                      offsetof(Transform, mScale) == 48 && offsetof(Transform, mIsIdentity) == 60 &&
                      offsetof(Transform, mIsRSMatrix) == 61 && offsetof(Transform, mIsUniformScale) == 62 &&
                      sizeof(Transform) == 64,
                  "the blocks hold the fields at these offsets");
    const char* aBytes = reinterpret_cast<const char*>(&a);
    const char* bBytes = reinterpret_cast<const char*>(&b);
    const Float4 a0 = LoadFloat4(aBytes);
    const Float4 a1 = LoadFloat4(aBytes + 12);
    const Float4 a2 = LoadFloat4(aBytes + 24);
    const Float4 aTranslate = LoadFloat4(aBytes + 36);
    const Float4 scale = BroadcastLane<0>(LoadFloat4(aBytes + 48));
    const Float4 b0 = LoadFloat4(bBytes);
    const Float4 b1 = LoadFloat4(bBytes + 12);
    const Float4 b2 = LoadFloat4(bBytes + 24);
    const Float4 bTranslate = LoadFloat4(bBytes + 36);
    const Float4 bScale = LoadFloat4(bBytes + 48);

    // Row i of a·b: a(i,0)·(b's row 0) + a(i,1)·(row 1) + a(i,2)·(row 2).
    const Float4 p0 = BroadcastLane<0>(a0) * b0 + BroadcastLane<1>(a0) * b1 + BroadcastLane<2>(a0) * b2;
    const Float4 p1 = BroadcastLane<0>(a1) * b0 + BroadcastLane<1>(a1) * b1 + BroadcastLane<2>(a1) * b2;
    const Float4 p2 = BroadcastLane<0>(a2) * b0 + BroadcastLane<1>(a2) * b1 + BroadcastLane<2>(a2) * b2;

    // a's matrix times b's translation as a's columns weighted, then a's
    // uniform scale and a's translation.
    const Float4 column0 = ShuffleFloat4<0, 2, 0, 0>(ShuffleFloat4<0, 0, 0, 0>(a0, a1), a2);
    const Float4 column1 = ShuffleFloat4<0, 2, 1, 1>(ShuffleFloat4<1, 1, 1, 1>(a0, a1), a2);
    const Float4 column2 = ShuffleFloat4<0, 2, 2, 2>(ShuffleFloat4<2, 2, 2, 2>(a0, a1), a2);
    const Float4 moved = column0 * BroadcastLane<0>(bTranslate) + column1 * BroadcastLane<1>(bTranslate) +
                         column2 * BroadcastLane<2>(bTranslate);
    const Float4 translate = moved * scale + aTranslate;

    // b's scale times a's: all three from b's first when b's is uniform.
    // The fourth lane, which holds the flags (a tiny float, slow to compute
    // with on some processors), repeats the third.
    const Float4 product =
        (b.mIsUniformScale ? BroadcastLane<0>(bScale) : PermuteFloat4<0, 1, 2, 2>(bScale)) * scale;
    const float x = FirstLane(product);
    const float y = FirstLane(BroadcastLane<1>(product));
    const float z = FirstLane(BroadcastLane<2>(product));
    const bool uniform = b.mIsUniformScale || (x == y && y == z);

    // The flags and the padding byte after them as the last block's fourth float.
    const uint8_t flagBytes[4] = {0, 1, static_cast<uint8_t>(uniform ? 1 : 0), 0};
    float flagWord;
    std::memcpy(&flagWord, flagBytes, sizeof(flagWord));
    const Float4 flags = {flagWord, flagWord, flagWord, flagWord};

    char* bytes = reinterpret_cast<char*>(this);
    StoreFloat4(bytes, ShuffleFloat4<0, 1, 0, 2>(p0, ShuffleFloat4<2, 2, 0, 0>(p0, p1)));
    StoreFloat4(bytes + 16, ShuffleFloat4<1, 2, 0, 1>(p1, p2));
    StoreFloat4(bytes + 32, ShuffleFloat4<0, 2, 1, 2>(ShuffleFloat4<2, 2, 0, 0>(p2, translate), translate));
    StoreFloat4(bytes + 48, ShuffleFloat4<0, 1, 0, 2>(product, ShuffleFloat4<2, 2, 0, 0>(product, flags)));
}

void Transform::ApplyToSphere(const Sphere& sphere, Sphere& mapped) const
{
    if (mIsIdentity || !mIsRSMatrix) {
        const Vector3f center = ApplyForward(sphere.center);
        const float radius = GetNorm() * sphere.radius;
        mapped = Sphere(center, radius);
        return;
    }
    static_assert(sizeof(Sphere) == 16 && offsetof(Sphere, radius) == 12, "a sphere is one block of four floats");
    // The four blocks SetUniformProduct writes: m0-m3, m4-m7, m8 and the
    // translation, the scale and the flags.
    const char* bytes = reinterpret_cast<const char*>(this);
    const Float4 v0 = LoadFloat4(bytes);
    const Float4 v1 = LoadFloat4(bytes + 16);
    const Float4 v2 = LoadFloat4(bytes + 32);
    // The scale, its fourth lane (the flags) repeating the third.
    const Float4 scale = PermuteFloat4<0, 1, 2, 2>(LoadFloat4(bytes + 48));
    const Float4 point = LoadFloat4(&sphere);

    // The scale first, then the matrix as its columns weighted (each lane is
    // one row's sum in TimesVector's order), then the translation.
    const Float4 scaled = scale * point;
    const Float4 column0 = ShuffleFloat4<0, 3, 2, 2>(v0, v1);
    const Float4 column1 = PermuteFloat4<0, 2, 3, 3>(ShuffleFloat4<1, 1, 0, 3>(v0, v1));
    const Float4 column2 = ShuffleFloat4<0, 2, 0, 0>(ShuffleFloat4<2, 2, 1, 1>(v0, v1), v2);
    const Float4 center = column0 * BroadcastLane<0>(scaled) + column1 * BroadcastLane<1>(scaled) +
                          column2 * BroadcastLane<2>(scaled) + PermuteFloat4<1, 2, 3, 3>(v2);

    // GetNorm of the rotation-scale form.
    const float x = std::fabs(FirstLane(scale));
    const float y = std::fabs(FirstLane(BroadcastLane<1>(scale)));
    const float z = std::fabs(FirstLane(BroadcastLane<2>(scale)));
    const float largest = x > y ? x : y;
    const float norm = largest > z ? largest : z;
    const float radius = norm * FirstLane(BroadcastLane<3>(point));
    const Float4 radiusLanes = {radius, radius, radius, radius};
    StoreFloat4(&mapped, ShuffleFloat4<0, 1, 0, 2>(center, ShuffleFloat4<2, 2, 0, 0>(center, radiusLanes)));
}

Matrix4f Transform::GetHomogeneous() const
{
    Matrix3f linear = mMatrix;
    if (mIsRSMatrix && !IsBitwiseOne(mScale))
        linear = TimesDiagonal(mMatrix, mScale);
    Matrix4f result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            result(row, column) = linear(row, column);
        result(row, 3) = mTranslate[row];
    }
    result(3, 3) = 1.0f;
    return result;
}

void Transform::Load(StreamBuffer& stream)
{
    ReadMatrix3f(stream, mMatrix);
    ReadStreamElements(stream, 1, &mTranslate);
    ReadStreamElements(stream, 1, &mScale);
    stream.ReadBool(mIsIdentity);
    stream.ReadBool(mIsRSMatrix);
    stream.ReadBool(mIsUniformScale);
}

void Transform::Save(StreamBuffer& stream) const
{
    WriteMatrix3f(stream, mMatrix);
    WriteVector3f(stream, mTranslate);
    WriteVector3f(stream, mScale);
    stream.WriteBool(mIsIdentity);
    stream.WriteBool(mIsRSMatrix);
    stream.WriteBool(mIsUniformScale);
}

bool Transform::operator==(const Transform& other) const
{
    return mMatrix == other.mMatrix && mTranslate == other.mTranslate && mScale == other.mScale &&
           mIsIdentity == other.mIsIdentity && mIsRSMatrix == other.mIsRSMatrix &&
           mIsUniformScale == other.mIsUniformScale;
}

Matrix3f Transform::GetScaledMatrix() const
{
    const float scales[3] = {mScale.x, mScale.y, mScale.z};
    Matrix3f scaled = mMatrix;
    if (mIsRSMatrix)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                scaled(row, column) *= scales[column];
    return scaled;
}

} // namespace Ro3
