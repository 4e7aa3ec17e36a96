#pragma once
// A plain dense matrix of doubles for the least-squares fit of ad patches,
// zero-filled; a size below 1 gives an empty one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

class DoubleMatrix {
public:
    DoubleMatrix(int32_t rows, int32_t columns);

    int32_t GetRows() const { return mRows; }
    int32_t GetColumns() const { return mColumns; }
    double& At(int32_t row, int32_t column) { return mValues[static_cast<size_t>(row) * mColumns + column]; }
    double At(int32_t row, int32_t column) const { return mValues[static_cast<size_t>(row) * mColumns + column]; }

    DoubleMatrix Transpose() const;
    // Empty when the sizes do not fit together.
    DoubleMatrix Multiply(const DoubleMatrix& other) const;
    std::vector<double> MultiplyVector(const std::vector<double>& vector) const;
    // Gauss-Jordan with full pivoting; false for a matrix that is not square
    // or is singular (out is then of no use).
    bool Invert(DoubleMatrix& out) const;

private:
    int32_t mRows;
    int32_t mColumns;
    std::vector<double> mValues;
};

} // namespace Ro3
