#pragma once
// Places a scene element: a rotation, a translation and a per-axis scale kept
// apart whenever possible, with flags that let the frequent cases (identity, a
// rotation with one uniform scale) take shortcuts. Points are mapped scale
// first, then rotation, then translation. A plain value, copied freely, written
// inside its owner's record as 63 bytes. Aligned to 16 bytes, so that the
// update's four-float blocks of it never straddle two cache lines.
#include "core/math/MathTypes.h"
#include "core/math/Sphere.h"

#include <cmath>
#include <cstdint>

namespace Ro3 {

class StreamBuffer;

class alignas(16) Transform {
public:
    static constexpr int32_t DISK_SIZE = 63;

    // The identity: identity matrix, no translation, scale 1, all flags set.
    Transform();
    void MakeIdentity();

    // Each setter clears IsIdentity; only construction and MakeIdentity set it.
    // The matrix becomes the rotation of the rotation-scale form.
    void SetRotate(const Matrix3f& rotation);
    void SetTranslate(const Vector3f& translation);
    // Returns whether the three components are exactly equal (IsUniformScale).
    bool SetScale(const Vector3f& scale);
    void SetUniformScale(float scale);
    // General form: any linear map; Scale is ignored from now on.
    void SetMatrix(const Matrix3f& matrix);

    const Matrix3f& GetMatrix() const { return mMatrix; }
    // The matrix with the scale applied: a rotation's columns scaled by the
    // scale's x, y and z; a general matrix as it stands.
    Matrix3f GetScaledMatrix() const;
    const Vector3f& GetTranslate() const { return mTranslate; }
    const Vector3f& GetScale() const { return mScale; }
    bool IsIdentity() const { return mIsIdentity; }
    bool IsRSMatrix() const { return mIsRSMatrix; }
    bool IsUniformScale() const { return mIsUniformScale; }

    // The largest stretch the transform applies: the largest absolute scale in
    // rotation-scale form, the largest absolute column sum in general form.
    float GetNorm() const
    {
        if (mIsRSMatrix) {
            const float x = std::fabs(mScale.x);
            const float y = std::fabs(mScale.y);
            const float z = std::fabs(mScale.z);
            const float largest = x > y ? x : y;
            return largest > z ? largest : z;
        }
        return GetColumnSumNorm();
    }

    // Inline: the update pass maps every element's bound with it.
    Vector3f ApplyForward(const Vector3f& point) const
    {
        if (mIsIdentity)
            return point;
        if (mIsRSMatrix) {
            const Vector3f scaled(mScale.x * point.x, mScale.y * point.y, mScale.z * point.z);
            return mMatrix.TimesVector(scaled) + mTranslate;
        }
        return mMatrix.TimesVector(point) + mTranslate;
    }
    // A uniform scale of exactly 0 answers the largest float in every component.
    Vector3f ApplyInverse(const Vector3f& point) const;
    Vector3f ApplyInverseVector(const Vector3f& direction) const;
    // As ApplyInverse on each point, with the inverse computed once (a uniform
    // scale of 0 is not guarded here).
    void ApplyInverseToArray(int32_t count, const Vector3f* input, Vector3f* output) const;

    // this = a ∘ b: b applied first, then a. Either operand may be this transform.
    // Inline: the update pass composes every world transform here, nearly
    // always from two rotation-scale forms.
    void SetProduct(const Transform& a, const Transform& b)
    {
        if (&a != this && &b != this && !a.mIsIdentity && !b.mIsIdentity && a.mIsRSMatrix && b.mIsRSMatrix &&
            a.mIsUniformScale)
            SetUniformProduct(a, b);
        else
            SetOtherProduct(a, b);
    }

    // The sphere with its centre mapped forward and its radius times the
    // norm, as the update pass maps every sphere bound; mapped may be sphere.
    void ApplyToSphere(const Sphere& sphere, Sphere& mapped) const;

    // Row-major 4x4 matrix for shaders and geometry code: the linear part
    // (rotation × diag(Scale) in rotation-scale form, as ApplyForward maps
    // points), Translate in the last column, (0, 0, 0, 1) at the bottom.
    Matrix4f GetHomogeneous() const;

    // The 63-byte stream form: nine matrix floats row by row, translation,
    // scale, then IsIdentity, IsRSMatrix and IsUniformScale as one byte each.
    void Load(StreamBuffer& stream);
    void Save(StreamBuffer& stream) const;

    // Every field, flags included, compared exactly.
    bool operator==(const Transform& other) const;
    bool operator!=(const Transform& other) const { return !(*this == other); }

private:
    float GetColumnSumNorm() const;
    // The product when both are in rotation-scale form, neither is the
    // identity and a's scale is uniform; neither operand is this transform.
    void SetUniformProduct(const Transform& a, const Transform& b);
    // Every other product (an operand may be this transform).
    void SetOtherProduct(const Transform& a, const Transform& b);

    Matrix3f mMatrix;
    Vector3f mTranslate;
    Vector3f mScale;
    bool mIsIdentity;
    bool mIsRSMatrix;
    bool mIsUniformScale;
};

} // namespace Ro3
