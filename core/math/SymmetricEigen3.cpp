/*
 * Solves a symmetric 3×3 matrix in place: the elements set by the caller are replaced by the
 * eigenvectors. Solve first reduces the matrix to a diagonal and a sub-diagonal, then rotates the
 * sub-diagonal away while applying the same rotations to mMatrix, and finally sorts values and
 * columns together. mIsRotation follows the sign of the determinant through these steps, so that
 * one column can be negated at the end if needed. A further Solve needs the input elements set
 * afresh.
 */
#include "core/math/SymmetricEigen3.h"

#include <cmath>
#include <utility>

namespace Ro3 {

SymmetricEigen3::SymmetricEigen3(int32_t size)
    : mSize(size), mMatrix(), mDiagonal{0.0f, 0.0f, 0.0f}, mSubDiagonal{0.0f, 0.0f, 0.0f}, mIsRotation(false)
{
}

// Tridiagonalize reads just the diagonal and the elements above it, so a value set only below the
// diagonal has no effect on the result.
void SymmetricEigen3::SetElement(int32_t row, int32_t column, float value)
{
    if (row >= 0 && row < 3 && column >= 0 && column < 3)
        mMatrix(row, column) = value;
}

float SymmetricEigen3::GetElement(int32_t row, int32_t column) const
{
    if (row >= 0 && row < 3 && column >= 0 && column < 3)
        return mMatrix(row, column);
    return Mathf::MAX_REAL;
}

bool SymmetricEigen3::Solve()
{
    if (mSize != 3)
        return false;
    Tridiagonalize();
    const bool converged = QlIterations();
    SortIncreasing();
    // An eigenvector stays one when negated, so turning the first column is enough to change a
    // determinant of −1 into +1.
    if (!mIsRotation) {
        for (int32_t row = 0; row < 3; ++row)
            mMatrix(row, 0) = -mMatrix(row, 0);
        mIsRotation = true;
    }
    return converged;
}

float SymmetricEigen3::GetEigenvalue(int32_t i) const
{
    if (mSize != 3 || i < 0 || i >= 3)
        return Mathf::MAX_REAL;
    return mDiagonal[i];
}

Vector3f SymmetricEigen3::GetEigenvector(int32_t i) const
{
    if (mSize != 3)
        return Vector3f::ZERO;
    if (i < 0 || i >= 3)
        return Vector3f(Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL);
    return mMatrix.GetColumn(i);
}

// Mirrors the second and third axes so that element (0, 2) vanishes. With a01 = 3 and a02 = 4,
// length is 5, u is 0.6 and v is 0.8. If a11 = 1, a12 = 0 and a22 = 2, then q is 0.8, the diagonal
// ends in 1.64 and 1.36, whose sum is still 3, and the last sub-diagonal element is −0.48.
void SymmetricEigen3::Tridiagonalize()
{
    const float a00 = mMatrix(0, 0), a01 = mMatrix(0, 1), a02 = mMatrix(0, 2);
    const float a11 = mMatrix(1, 1), a12 = mMatrix(1, 2), a22 = mMatrix(2, 2);
    mDiagonal[0] = a00;
    mSubDiagonal[2] = 0.0f;
    if (a02 == 0.0f) {
        mDiagonal[1] = a11;
        mDiagonal[2] = a22;
        mSubDiagonal[0] = a01;
        mSubDiagonal[1] = a12;
        mMatrix.MakeIdentity();
        mIsRotation = true;
        return;
    }
    const float length = std::sqrt(a01 * a01 + a02 * a02);
    const float u = a01 / length;
    const float v = a02 / length;
    const float q = 2.0f * u * a12 + v * (a22 - a11);
    mDiagonal[1] = a11 + v * q;
    mDiagonal[2] = a22 - v * q;
    mSubDiagonal[0] = length;
    mSubDiagonal[1] = a12 - u * q;
    // A reflection: determinant −1.
    mMatrix = Matrix3f(1.0f, 0.0f, 0.0f, 0.0f, u, v, 0.0f, v, -u);
    mIsRotation = false;
}

bool SymmetricEigen3::QlIterations()
{
    const int32_t size = 3;
    for (int32_t i0 = 0; i0 < size; ++i0) {
        int32_t iteration;
        for (iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
            // The first off-diagonal element from i0 on that counts as zero in
            // float arithmetic splits the matrix.
            int32_t i2;
            for (i2 = i0; i2 <= size - 2; ++i2) {
                const float diagonalSum = std::fabs(mDiagonal[i2]) + std::fabs(mDiagonal[i2 + 1]);
                if (std::fabs(mSubDiagonal[i2]) + diagonalSum == diagonalSum)
                    break;
            }
            // Nothing couples diagonal element i0 to the next one any more, so it is final.
            if (i2 == i0)
                break;

            float g = (mDiagonal[i0 + 1] - mDiagonal[i0]) / (2.0f * mSubDiagonal[i0]);
            float r = std::sqrt(g * g + 1.0f);
            // The root takes the sign of g, so the two add up in the divisor instead of
            // cancelling.
            if (g < 0.0f)
                g = mDiagonal[i2] - mDiagonal[i0] + mSubDiagonal[i0] / (g - r);
            else
                g = mDiagonal[i2] - mDiagonal[i0] + mSubDiagonal[i0] / (g + r);
            float sine = 1.0f, cosine = 1.0f, p = 0.0f;
            for (int32_t i3 = i2 - 1; i3 >= i0; --i3) {
                const float f = sine * mSubDiagonal[i3];
                const float b = cosine * mSubDiagonal[i3];
                // Dividing the smaller magnitude by the larger keeps the quotient within −1 … 1.
                if (std::fabs(f) >= std::fabs(g)) {
                    cosine = g / f;
                    r = std::sqrt(cosine * cosine + 1.0f);
                    mSubDiagonal[i3 + 1] = f * r;
                    sine = 1.0f / r;
                    cosine *= sine;
                } else {
                    sine = f / g;
                    r = std::sqrt(sine * sine + 1.0f);
                    mSubDiagonal[i3 + 1] = g * r;
                    cosine = 1.0f / r;
                    sine *= cosine;
                }
                g = mDiagonal[i3 + 1] - p;
                r = (mDiagonal[i3] - g) * sine + 2.0f * b * cosine;
                p = sine * r;
                mDiagonal[i3 + 1] = g + p;
                g = cosine * r - b;
                // These plane rotations have determinant +1, so mIsRotation stays as it is.
                for (int32_t row = 0; row < size; ++row) {
                    const float column1 = mMatrix(row, i3 + 1);
                    mMatrix(row, i3 + 1) = sine * mMatrix(row, i3) + cosine * column1;
                    mMatrix(row, i3) = cosine * mMatrix(row, i3) - sine * column1;
                }
            }
            mDiagonal[i0] -= p;
            mSubDiagonal[i0] = g;
            // The first rotation of the sweep wrote to this element, which must be zero again.
            mSubDiagonal[i2] = 0.0f;
        }
        if (iteration == MAX_ITERATIONS)
            return false;
    }
    return true;
}

// Values 3, 1, 2 take two swaps, so mIsRotation ends as it began.
void SymmetricEigen3::SortIncreasing()
{
    // Selection sort; ties keep the earlier value, and every swap of two columns
    // flips the sign of the determinant.
    for (int32_t i0 = 0; i0 < 2; ++i0) {
        int32_t smallest = i0;
        for (int32_t i1 = i0 + 1; i1 < 3; ++i1)
            if (mDiagonal[i1] < mDiagonal[smallest])
                smallest = i1;
        if (smallest == i0)
            continue;
        std::swap(mDiagonal[i0], mDiagonal[smallest]);
        for (int32_t row = 0; row < 3; ++row)
            std::swap(mMatrix(row, i0), mMatrix(row, smallest));
        mIsRotation = !mIsRotation;
    }
}

} // namespace Ro3
