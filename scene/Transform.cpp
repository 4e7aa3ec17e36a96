#include "scene/Transform.h"

#include "core/math/StreamElements.h"
#include "core/streams/StreamBuffer.h"

#include <algorithm>
#include <cmath>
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

void Transform::SetProduct(const Transform& a, const Transform& b)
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
        // Written out, as the update pass composes every world transform
        // here: the rotations' product, a's uniform scale on b's translation.
        Multiply(a.mMatrix, b.mMatrix, mMatrix);
        const float scale = a.mScale.x;
        const Vector3f moved = a.mMatrix.TimesVector(b.mTranslate);
        mTranslate = Vector3f(moved.x * scale + a.mTranslate.x, moved.y * scale + a.mTranslate.y,
                              moved.z * scale + a.mTranslate.z);
        mIsIdentity = false;
        mIsRSMatrix = true;
        if (b.mIsUniformScale)
            SetUniformScale(scale * b.mScale.x);
        else
            SetScale(Vector3f(b.mScale.x * scale, b.mScale.y * scale, b.mScale.z * scale));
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

} // namespace Ro3
