#pragma once
// Eigenvalues and eigenvectors of a symmetric 3×3 float matrix: Householder
// reduction to tridiagonal form, then QL iterations with implicit shifts. The
// eigenvalues come out in increasing order and the eigenvectors, the columns of
// the matrix, always form a rotation.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class SymmetricEigen3 {
public:
    static constexpr int32_t MAX_ITERATIONS = 32;

    // Only size 3 is solved; any other size keeps the matrix as given.
    explicit SymmetricEigen3(int32_t size = 3);

    int32_t GetSize() const { return mSize; }
    // Element (row, column) of the input matrix; indices outside 0 … 2 are ignored.
    void SetElement(int32_t row, int32_t column, float value);
    float GetElement(int32_t row, int32_t column) const;

    // Solves in place. False when some eigenvalue did not settle within
    // MAX_ITERATIONS; the values reached so far are kept.
    bool Solve();

    // Eigenvalue i (increasing with i); the largest float outside 0 … 2 or for a
    // size other than 3.
    float GetEigenvalue(int32_t i) const;
    // Eigenvector i (column i); the zero vector for a size other than 3 and a
    // vector of three largest floats for an index outside 0 … 2.
    Vector3f GetEigenvector(int32_t i) const;
    // True when the eigenvector matrix has determinant +1 (after Solve, always).
    bool IsRotation() const { return mIsRotation; }

private:
    void Tridiagonalize();
    bool QlIterations();
    void SortIncreasing();

    int32_t mSize;
    Matrix3f mMatrix;
    float mDiagonal[3];
    float mSubDiagonal[3];
    bool mIsRotation;
};

} // namespace Ro3
