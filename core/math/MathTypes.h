#pragma once
// The engine's small value types: vectors, colours, quaternions, matrices and
// planes. Each is a plain record of IEEE floats with no virtual table, copied
// freely, stored byte for byte in typed arrays and attributes, so the field order
// and the sizes below are part of every file the engine writes. Numeric types come
// in float (f) and double (d) twins; colours exist in float only. Vectors,
// quaternions and planes are left unset by default construction; colours and
// matrices are zero-filled.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace Ro3 {

// Scalar constants of one precision. They are constant expressions so that code
// running in other static initialisers already sees the final values.
template <class Real> struct Math {
    static constexpr Real PI = Real(3.141592653589793238462643383279502884L);
    static constexpr Real TWO_PI = PI + PI;
    static constexpr Real HALF_PI = PI * Real(0.5);
    static constexpr Real DEG_TO_RAD = PI / Real(180);
    static constexpr Real RAD_TO_DEG = Real(180) / PI;
    // Out-of-range accessors and solvers that do not converge answer this value.
    static constexpr Real MAX_REAL = std::numeric_limits<Real>::max();
};
using Mathf = Math<float>;
using Mathd = Math<double>;

template <class Real> struct Vector2 {
    Real x, y;

    Vector2() = default;
    constexpr Vector2(Real x_, Real y_) : x(x_), y(y_) {}

    void SetZero() { x = y = Real(0); }
    Real& operator[](int i) { return i == 0 ? x : y; }
    Real operator[](int i) const { return i == 0 ? x : y; }

    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }
    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(Real s) const { return Vector2(x * s, y * s); }
    friend Vector2 operator*(Real s, const Vector2& v) { return v * s; }

    Real Dot(const Vector2& v) const { return x * v.x + y * v.y; }
    Real SquaredLength() const { return x * x + y * y; }
    Real Length() const { return std::sqrt(SquaredLength()); }

    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;
};

template <class Real> struct Vector3 {
    Real x, y, z;

    Vector3() = default;
    constexpr Vector3(Real x_, Real y_, Real z_) : x(x_), y(y_), z(z_) {}

    void SetZero() { x = y = z = Real(0); }
    Real& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    Real operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Exact component comparison: a change in the last bit counts.
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(Real s) const { return Vector3(x * s, y * s, z * s); }
    friend Vector3 operator*(Real s, const Vector3& v) { return v * s; }
    // Division by zero gives the largest value in every component, never infinities.
    Vector3 operator/(Real s) const
    {
        Vector3 result(*this);
        result /= s;
        return result;
    }
    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(Real s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(Real s)
    {
        if (s != Real(0)) {
            x /= s;
            y /= s;
            z /= s;
        } else {
            x = y = z = Math<Real>::MAX_REAL;
        }
        return *this;
    }

    Real Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector3 Cross(const Vector3& v) const { return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    Real SquaredLength() const { return x * x + y * y + z * z; }
    Real Length() const { return std::sqrt(SquaredLength()); }

    // Normalises in place and returns the former length; a vector of length
    // 0.000001 or less becomes the zero vector and 0 is returned.
    Real Normalize()
    {
        Real length = Length();
        if (length > Real(0.000001)) {
            Real inverse = Real(1) / length;
            x *= inverse;
            y *= inverse;
            z *= inverse;
        } else {
            length = Real(0);
            x = y = z = Real(0);
        }
        return length;
    }

    // Two unit vectors u and v perpendicular to w and to each other, with
    // (u, v, w) right-handed; w is normalised first unless the caller says it is.
    static void OrthonormalBasis(Vector3& u, Vector3& v, Vector3& w, bool wIsUnit)
    {
        if (!wIsUnit)
            w.Normalize();
        if (std::fabs(w.x) >= std::fabs(w.y)) {
            const Real inverse = Real(1) / std::sqrt(w.x * w.x + w.z * w.z);
            u = Vector3(-w.z * inverse, Real(0), w.x * inverse);
        } else {
            const Real inverse = Real(1) / std::sqrt(w.y * w.y + w.z * w.z);
            u = Vector3(Real(0), w.z * inverse, -w.y * inverse);
        }
        v = w.Cross(u);
    }

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;
};

template <class Real> struct Vector4 {
    Real x, y, z, w;

    Vector4() = default;
    constexpr Vector4(Real x_, Real y_, Real z_, Real w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(const Vector3<Real>& v, Real w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    void SetZero() { x = y = z = w = Real(0); }
    Real& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    Real operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4& v) const { return !(*this == v); }

    Vector3<Real> XYZ() const { return Vector3<Real>(x, y, z); }

    static const Vector4 ZERO;
    static const Vector4 UNIT_X;
    static const Vector4 UNIT_Y;
    static const Vector4 UNIT_Z;
    static const Vector4 UNIT_W;
};

template <class Real> struct Matrix3;

// Stored w, x, y, z.
template <class Real> struct Quaternion {
    Real w, x, y, z;

    Quaternion() = default;
    constexpr Quaternion(Real w_, Real x_, Real y_, Real z_) : w(w_), x(x_), y(y_), z(z_) {}

    bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
    Quaternion operator+(const Quaternion& q) const { return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z); }
    Quaternion operator-(const Quaternion& q) const { return Quaternion(w - q.w, x - q.x, y - q.y, z - q.z); }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    Quaternion operator*(Real s) const { return Quaternion(w * s, x * s, y * s, z * s); }

    Real Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    Real Length() const { return std::sqrt(Dot(*this)); }

    // Sets this quaternion from a rotation matrix (row after row).
    void FromRotationMatrix(const Matrix3<Real>& rotation);
    // The rotation matrix (row after row) of this unit quaternion.
    void ToRotationMatrix(Matrix3<Real>& rotation) const;
};

// Row after row: element (r, c) at index 2r + c.
template <class Real> struct Matrix2 {
    Real m[4];

    constexpr Matrix2() : m{} {}
    constexpr Matrix2(Real m00, Real m01, Real m10, Real m11) : m{m00, m01, m10, m11} {}

    void SetZero()
    {
        for (Real& value : m)
            value = Real(0);
    }
    Real& operator()(int row, int column) { return m[2 * row + column]; }
    Real operator()(int row, int column) const { return m[2 * row + column]; }
    bool operator==(const Matrix2& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix2& o) const { return !(*this == o); }
};

// Row after row: element (r, c) at index 3r + c. Matrices multiply column
// vectors: (M × v).x = m00·v.x + m01·v.y + m02·v.z.
template <class Real> struct Matrix3 {
    Real m[9];

    constexpr Matrix3() : m{} {}
    constexpr Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20, Real m21, Real m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    void SetZero()
    {
        for (Real& value : m)
            value = Real(0);
    }
    void MakeIdentity()
    {
        SetZero();
        m[0] = m[4] = m[8] = Real(1);
    }
    static Matrix3 FromColumns(const Vector3<Real>& c0, const Vector3<Real>& c1, const Vector3<Real>& c2)
    {
        return Matrix3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
    }

    Real& operator()(int row, int column) { return m[3 * row + column]; }
    Real operator()(int row, int column) const { return m[3 * row + column]; }
    Vector3<Real> GetRow(int row) const { return Vector3<Real>(m[3 * row], m[3 * row + 1], m[3 * row + 2]); }
    Vector3<Real> GetColumn(int column) const { return Vector3<Real>(m[column], m[3 + column], m[6 + column]); }
    void SetColumn(int column, const Vector3<Real>& v)
    {
        m[column] = v.x;
        m[3 + column] = v.y;
        m[6 + column] = v.z;
    }

    bool operator==(const Matrix3& o) const
    {
        for (int i = 0; i < 9; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    // This matrix times the argument.
    Matrix3 Multiply(const Matrix3& o) const
    {
#if defined(__GNUC__) && !defined(RO3_SCALAR_MATRICES)
        if constexpr (std::is_same_v<Real, float>)
            return MultiplyByRows(o);
#endif
        Matrix3 product;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                product.m[3 * r + c] = m[3 * r] * o.m[c] + m[3 * r + 1] * o.m[3 + c] + m[3 * r + 2] * o.m[6 + c];
        return product;
    }
#if defined(__GNUC__) && !defined(RO3_SCALAR_MATRICES)
    // Multiply for floats, four lanes at a time: product row r is the
    // argument's rows scaled by this matrix's row r and summed in the order of
    // the scalar expression, so every element has the same bits (the fourth
    // lane is thrown away). Simulations replay on these products, and this is
    // the physics step's most frequent one. RO3_SCALAR_MATRICES builds the
    // scalar form only.
    Matrix3 MultiplyByRows(const Matrix3& o) const
    {
        typedef float Lanes __attribute__((vector_size(16)));
        Lanes row0;
        Lanes row1;
        Lanes row2;
        __builtin_memcpy(&row0, o.m, sizeof(Lanes));
        __builtin_memcpy(&row1, o.m + 3, sizeof(Lanes));
        // Elements 5 to 8, turned so that the third row comes first.
        __builtin_memcpy(&row2, o.m + 5, sizeof(Lanes));
        row2 = __builtin_shufflevector(row2, row2, 1, 2, 3, 0);
        Lanes sums[3];
        for (int r = 0; r < 3; ++r) {
            const Lanes first = row0 * m[3 * r];
            const Lanes second = row1 * m[3 * r + 1];
            const Lanes third = row2 * m[3 * r + 2];
            sums[r] = (first + second) + third;
        }
        Matrix3 product;
        __builtin_memcpy(product.m, &sums[0], sizeof(Lanes));
        __builtin_memcpy(product.m + 3, &sums[1], sizeof(Lanes));
        // Elements 5 to 8: the second row's last, then the third row.
        const Lanes tail = __builtin_shufflevector(sums[1], sums[2], 2, 4, 5, 6);
        __builtin_memcpy(product.m + 5, &tail, sizeof(Lanes));
        return product;
    }
#endif
    Matrix3 operator*(const Matrix3& o) const { return Multiply(o); }
    Vector3<Real> TimesVector(const Vector3<Real>& v) const
    {
        return Vector3<Real>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                             m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
    Vector3<Real> operator*(const Vector3<Real>& v) const { return TimesVector(v); }
    Matrix3 Transpose() const { return Matrix3(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]); }
    Real Determinant() const
    {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    }

    // The adjugate times 1 / determinant, the determinant taken along the first
    // row of cofactors. A matrix whose determinant is 0.000001 or less in
    // magnitude has no usable inverse and gives the zero matrix, so a body with
    // such an inertia never turns.
    Matrix3 Inverse() const
    {
        Matrix3 inverse(m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]);
        const Real determinant = m[0] * inverse.m[0] + m[1] * inverse.m[3] + m[2] * inverse.m[6];
        if (std::fabs(determinant) <= Real(0.000001))
            return Matrix3();
        const Real scale = Real(1) / determinant;
        for (Real& value : inverse.m)
            value *= scale;
        return inverse;
    }

    // Every element times 1 / s; s = 0 gives the largest value in every element,
    // never infinities.
    Matrix3 Divide(Real s) const
    {
        Matrix3 result;
        if (s == Real(0)) {
            for (Real& value : result.m)
                value = Math<Real>::MAX_REAL;
            return result;
        }
        const Real scale = Real(1) / s;
        for (int i = 0; i < 9; ++i)
            result.m[i] = m[i] * scale;
        return result;
    }

    // Classical Gram-Schmidt on the columns, in place: the first column is
    // normalised, the second loses its part along the first, the third its parts
    // along the second and then the first, each dot product taken with columns
    // already normalised.
    void Orthonormalize()
    {
        Vector3<Real> c0 = GetColumn(0);
        Vector3<Real> c1 = GetColumn(1);
        Vector3<Real> c2 = GetColumn(2);
        c0 = c0 / c0.Length();
        c1 = c1 - c0 * c0.Dot(c1);
        c1 = c1 / c1.Length();
        c2 = c2 - c1 * c1.Dot(c2) - c0 * c0.Dot(c2);
        c2 = c2 / c2.Length();
        SetColumn(0, c0);
        SetColumn(1, c1);
        SetColumn(2, c2);
    }

    // The rotation by the angle (radians, counter-clockwise looking against the
    // axis) about a unit axis.
    static Matrix3 FromAxisAngle(const Vector3<Real>& axis, Real angle)
    {
        const Real cosine = std::cos(angle);
        const Real sine = std::sin(angle);
        const Real oneMinusCosine = Real(1) - cosine;
        const Real x2 = axis.x * axis.x;
        const Real y2 = axis.y * axis.y;
        const Real z2 = axis.z * axis.z;
        const Real xym = axis.x * axis.y * oneMinusCosine;
        const Real xzm = axis.x * axis.z * oneMinusCosine;
        const Real yzm = axis.y * axis.z * oneMinusCosine;
        const Real xSine = axis.x * sine;
        const Real ySine = axis.y * sine;
        const Real zSine = axis.z * sine;
        return Matrix3(x2 * oneMinusCosine + cosine, xym - zSine, xzm + ySine, xym + zSine,
                       y2 * oneMinusCosine + cosine, yzm - xSine, xzm - ySine, yzm + xSine,
                       z2 * oneMinusCosine + cosine);
    }
};

// Row after row: element (r, c) at index 4r + c.
template <class Real> struct Matrix4 {
    Real m[16];

    constexpr Matrix4() : m{} {}

    void SetZero()
    {
        for (Real& value : m)
            value = Real(0);
    }
    void MakeIdentity()
    {
        SetZero();
        m[0] = m[5] = m[10] = m[15] = Real(1);
    }
    Real& operator()(int row, int column) { return m[4 * row + column]; }
    Real operator()(int row, int column) const { return m[4 * row + column]; }
    bool operator==(const Matrix4& o) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const Matrix4& o) const { return !(*this == o); }
};

// The set of points p with normal · p = constant.
template <class Real> struct Plane3 {
    Vector3<Real> normal;
    Real constant;

    Plane3() = default;
    constexpr Plane3(const Vector3<Real>& normal_, Real constant_) : normal(normal_), constant(constant_) {}

    // Positive on the side the normal points to.
    Real DistanceTo(const Vector3<Real>& point) const { return normal.Dot(point) - constant; }
};

// Float only. Zero on default construction.
struct ColorRGB {
    float r, g, b;

    constexpr ColorRGB() : r(0.0f), g(0.0f), b(0.0f) {}
    constexpr ColorRGB(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

    bool operator==(const ColorRGB& c) const { return r == c.r && g == c.g && b == c.b; }
    bool operator!=(const ColorRGB& c) const { return !(*this == c); }
};

// Float only. Zero on default construction. Comparisons are exact, component by
// component: render states and GUI elements use them to decide whether a colour
// changed, so a difference in the last bit counts.
struct ColorRGBA {
    float r, g, b, a;

    constexpr ColorRGBA() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBA(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void SetZero() { r = g = b = a = 0.0f; }
    bool operator==(const ColorRGBA& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA& c) const { return r != c.r || g != c.g || b != c.b || a != c.a; }
    ColorRGBA operator+(const ColorRGBA& c) const { return ColorRGBA(r + c.r, g + c.g, b + c.b, a + c.a); }
    ColorRGBA operator-(const ColorRGBA& c) const { return ColorRGBA(r - c.r, g - c.g, b - c.b, a - c.a); }
    ColorRGBA operator*(float s) const { return ColorRGBA(r * s, g * s, b * s, a * s); }
    static ColorRGBA ScalarTimesColor(float s, const ColorRGBA& c) { return c * s; }
    friend ColorRGBA operator*(float s, const ColorRGBA& c) { return c * s; }

    // Each component into [0, 1] in place.
    void Clamp()
    {
        for (float* component : {&r, &g, &b, &a}) {
            if (*component > 1.0f)
                *component = 1.0f;
            else if (*component < 0.0f)
                *component = 0.0f;
        }
    }
};

// Constant-initialised, so usable from any static initialiser.
template <class Real> const Vector2<Real> Vector2<Real>::ZERO(0, 0);
template <class Real> const Vector2<Real> Vector2<Real>::UNIT_X(1, 0);
template <class Real> const Vector2<Real> Vector2<Real>::UNIT_Y(0, 1);
template <class Real> const Vector3<Real> Vector3<Real>::ZERO(0, 0, 0);
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_X(1, 0, 0);
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_Y(0, 1, 0);
template <class Real> const Vector3<Real> Vector3<Real>::UNIT_Z(0, 0, 1);
template <class Real> const Vector4<Real> Vector4<Real>::ZERO(0, 0, 0, 0);
template <class Real> const Vector4<Real> Vector4<Real>::UNIT_X(1, 0, 0, 0);
template <class Real> const Vector4<Real> Vector4<Real>::UNIT_Y(0, 1, 0, 0);
template <class Real> const Vector4<Real> Vector4<Real>::UNIT_Z(0, 0, 1, 0);
template <class Real> const Vector4<Real> Vector4<Real>::UNIT_W(0, 0, 0, 1);

template <class Real> void Quaternion<Real>::FromRotationMatrix(const Matrix3<Real>& rotation)
{
    const Real* m = rotation.m;
    const Real trace = m[0] + m[4] + m[8];
    if (trace > Real(0)) {
        Real root = std::sqrt(trace + Real(1));
        w = Real(0.5) * root;
        root = Real(0.5) / root;
        x = (m[7] - m[5]) * root;
        y = (m[2] - m[6]) * root;
        z = (m[3] - m[1]) * root;
        return;
    }
    // The largest diagonal element i, with j and k its successors in x, y, z order.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m[4] > m[0])
        i = 1;
    if (m[8] > m[4 * i])
        i = 2;
    const int j = next[i];
    const int k = next[j];
    Real root = std::sqrt(m[4 * i] - m[4 * j] - m[4 * k] + Real(1));
    Real* component[3] = {&x, &y, &z};
    *component[i] = Real(0.5) * root;
    root = Real(0.5) / root;
    w = (m[3 * k + j] - m[3 * j + k]) * root;
    *component[j] = (m[3 * j + i] + m[3 * i + j]) * root;
    *component[k] = (m[3 * k + i] + m[3 * i + k]) * root;
}

template <class Real> void Quaternion<Real>::ToRotationMatrix(Matrix3<Real>& rotation) const
{
    const Real tx = x + x, ty = y + y, tz = z + z;
    const Real twx = tx * w, twy = ty * w, twz = tz * w;
    const Real txx = tx * x, txy = ty * x, txz = tz * x;
    const Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
    rotation = Matrix3<Real>(Real(1) - (tyy + tzz), txy - twz, txz + twy, txy + twz, Real(1) - (txx + tzz), tyz - twx,
                             txz - twy, tyz + twx, Real(1) - (txx + tyy));
}

using Vector2f = Vector2<float>;
using Vector2d = Vector2<double>;
using Vector3f = Vector3<float>;
using Vector3d = Vector3<double>;
using Vector4f = Vector4<float>;
using Vector4d = Vector4<double>;
using Quaternionf = Quaternion<float>;
using Quaterniond = Quaternion<double>;
using Matrix2f = Matrix2<float>;
using Matrix2d = Matrix2<double>;
using Matrix3f = Matrix3<float>;
using Matrix3d = Matrix3<double>;
using Matrix4f = Matrix4<float>;
using Matrix4d = Matrix4<double>;
using Plane3f = Plane3<float>;
using Plane3d = Plane3<double>;

// Typed arrays, attributes and object files store these records by their bytes.
#define RO3_PLAIN_RECORD(Type, Size)                                                                        \
    static_assert(sizeof(Type) == (Size), #Type " must keep its stored size");                             \
    static_assert(std::is_standard_layout_v<Type> && std::is_trivially_copyable_v<Type>, #Type " must stay a plain record")
RO3_PLAIN_RECORD(Vector2f, 8);
RO3_PLAIN_RECORD(Vector2d, 16);
RO3_PLAIN_RECORD(Vector3f, 12);
RO3_PLAIN_RECORD(Vector3d, 24);
RO3_PLAIN_RECORD(Vector4f, 16);
RO3_PLAIN_RECORD(Vector4d, 32);
RO3_PLAIN_RECORD(ColorRGB, 12);
RO3_PLAIN_RECORD(ColorRGBA, 16);
RO3_PLAIN_RECORD(Quaternionf, 16);
RO3_PLAIN_RECORD(Quaterniond, 32);
RO3_PLAIN_RECORD(Matrix2f, 16);
RO3_PLAIN_RECORD(Matrix2d, 32);
RO3_PLAIN_RECORD(Matrix3f, 36);
RO3_PLAIN_RECORD(Matrix3d, 72);
RO3_PLAIN_RECORD(Matrix4f, 64);
RO3_PLAIN_RECORD(Matrix4d, 128);
RO3_PLAIN_RECORD(Plane3f, 16);
RO3_PLAIN_RECORD(Plane3d, 32);
#undef RO3_PLAIN_RECORD

} // namespace Ro3
