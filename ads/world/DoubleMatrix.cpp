#include "ads/world/DoubleMatrix.h"

#include <cmath>
#include <utility>

namespace Ro3 {

DoubleMatrix::DoubleMatrix(int32_t rows, int32_t columns)
    : mRows(rows < 1 || columns < 1 ? 0 : rows), mColumns(rows < 1 || columns < 1 ? 0 : columns),
      mValues(static_cast<size_t>(mRows) * mColumns, 0.0)
{
}

DoubleMatrix DoubleMatrix::Transpose() const
{
    DoubleMatrix result(mColumns, mRows);
    for (int32_t r = 0; r < mRows; ++r)
        for (int32_t c = 0; c < mColumns; ++c)
            result.At(c, r) = At(r, c);
    return result;
}

DoubleMatrix DoubleMatrix::Multiply(const DoubleMatrix& other) const
{
    if (mColumns != other.mRows)
        return DoubleMatrix(0, 0);
    DoubleMatrix result(mRows, other.mColumns);
    for (int32_t r = 0; r < mRows; ++r)
        for (int32_t c = 0; c < other.mColumns; ++c) {
            double sum = 0.0;
            for (int32_t k = 0; k < mColumns; ++k)
                sum += At(r, k) * other.At(k, c);
            result.At(r, c) = sum;
        }
    return result;
}

std::vector<double> DoubleMatrix::MultiplyVector(const std::vector<double>& vector) const
{
    std::vector<double> result(static_cast<size_t>(mRows), 0.0);
    if (static_cast<size_t>(mColumns) != vector.size())
        return result;
    for (int32_t r = 0; r < mRows; ++r) {
        double sum = 0.0;
        for (int32_t k = 0; k < mColumns; ++k)
            sum += At(r, k) * vector[static_cast<size_t>(k)];
        result[static_cast<size_t>(r)] = sum;
    }
    return result;
}

bool DoubleMatrix::Invert(DoubleMatrix& out) const
{
    if (mRows != mColumns || mRows == 0)
        return false;
    const int32_t n = mRows;
    out = *this;
    std::vector<bool> used(static_cast<size_t>(n), false);
    std::vector<std::pair<int32_t, int32_t>> swaps;
    for (int32_t step = 0; step < n; ++step) {
        double best = 0.0;
        int32_t row = -1, column = -1;
        for (int32_t r = 0; r < n; ++r) {
            if (used[static_cast<size_t>(r)])
                continue;
            for (int32_t c = 0; c < n; ++c) {
                if (used[static_cast<size_t>(c)])
                    continue;
                if (std::fabs(out.At(r, c)) > best) {
                    best = std::fabs(out.At(r, c));
                    row = r;
                    column = c;
                }
            }
        }
        if (row < 0 || best == 0.0)
            return false;
        const int32_t k = column;
        used[static_cast<size_t>(k)] = true;
        if (row != k)
            for (int32_t c = 0; c < n; ++c)
                std::swap(out.At(row, c), out.At(k, c));
        swaps.emplace_back(row, k);
        const double pivot = out.At(k, k);
        out.At(k, k) = 1.0;
        for (int32_t c = 0; c < n; ++c)
            out.At(k, c) /= pivot;
        for (int32_t r = 0; r < n; ++r) {
            if (r == k)
                continue;
            const double factor = out.At(r, k);
            out.At(r, k) = 0.0;
            for (int32_t c = 0; c < n; ++c)
                out.At(r, c) -= factor * out.At(k, c);
        }
    }
    for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
        if (it->first == it->second)
            continue;
        for (int32_t r = 0; r < n; ++r)
            std::swap(out.At(r, it->first), out.At(r, it->second));
    }
    return true;
}

} // namespace Ro3
