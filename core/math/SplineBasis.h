#pragma once
// The B-spline basis of a spline curve: its knot vector (open or periodic, uniform
// or from stored interior knots) and the tables of basis values and their first
// three derivatives at the last parameter computed. In float (SplineBasisf) and
// double (SplineBasisd).
#include <cstdint>
#include <vector>

namespace Ro3 {

template <class Real> class SplineBasis {
public:
    // Limits that keep the tables ((degree + 1) × (count + degree) values) and the
    // cost of one evaluation (degree² steps) sane; curves in use are cubic.
    static constexpr int32_t MAX_DEGREE = 16;
    static constexpr int32_t MAX_QUANTITY = 1 << 24;

    // An empty basis; Compute on it gives an empty index range.
    SplineBasis();
    virtual ~SplineBasis() = default;

    // A uniform basis for `count` control points. Open: clamped knots, the
    // parameter is clamped to [0, 1]; otherwise periodic, the parameter wraps.
    // Refused (false, the basis stays empty) unless 1 <= degree < count and both
    // are within the limits above.
    bool CreateUniform(int32_t count, int32_t degree, bool open);
    // An open, non-uniform basis from the count − degree − 1 interior knots.
    // Refused like CreateUniform, and also when the knots do not rise (equal
    // neighbours allowed) within [0, 1].
    bool CreateFromKnots(int32_t count, int32_t degree, const Real* interiorKnots);

    bool IsValid() const { return mQuantity > 0; }
    int32_t GetQuantity() const { return mQuantity; }
    int32_t GetDegree() const { return mDegree; }
    bool IsOpen() const { return mOpen != 0; }
    bool IsUniform() const { return mUniform != 0; }
    const std::vector<Real>& GetKnots() const { return mKnots; }

    // The stored interior knot i of a non-uniform basis (0 … count − degree − 2);
    // the largest representable value otherwise, and for every index of a
    // uniform basis.
    Real GetKnot(int32_t i) const;

    // Fills the tables up to the derivative order (0 … 3) at t and gives the range
    // of basis functions that are non-zero there.
    void Compute(Real t, int32_t order, int32_t& minIndex, int32_t& maxIndex) const;

    // Basis value i and its derivatives at the last computed parameter (row
    // `degree` of each table); 0 outside the table or before that order was computed.
    Real GetD0(int32_t i) const { return Get(mValues[0], i); }
    Real GetD1(int32_t i) const { return Get(mValues[1], i); }
    Real GetD2(int32_t i) const { return Get(mValues[2], i); }
    Real GetD3(int32_t i) const { return Get(mValues[3], i); }

private:
    void Clear();
    bool Prepare(int32_t count, int32_t degree);
    // Normalises t into the knot range and returns its span index, always within
    // degree … count − 1.
    int32_t GetSpan(Real& t) const;
    Real Get(const std::vector<Real>& table, int32_t i) const;

    int32_t mQuantity;
    int32_t mDegree;
    std::vector<Real> mKnots;
    uint8_t mOpen;
    uint8_t mUniform;
    // Tables of degree + 1 rows of quantity + degree columns. The derivative tables
    // are allocated on the first request of their order and kept.
    mutable std::vector<Real> mValues[4];
};

extern template class SplineBasis<float>;
extern template class SplineBasis<double>;

using SplineBasisf = SplineBasis<float>;
using SplineBasisd = SplineBasis<double>;

} // namespace Ro3
