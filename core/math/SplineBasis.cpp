/*
 * Builds knot vectors and evaluates B-spline basis functions with the Cox–de Boor recursion. Both
 * creators go through Prepare, which empties the basis, checks the sizes and allocates, and then
 * they fill the knots. Compute normalises the parameter and finds its span through GetSpan, then
 * builds the table rows from degree 0 upwards; Get reads the last row. The tables are mutable
 * state behind const methods, so one basis must not be evaluated from two threads at once, and a
 * new Compute overwrites the values of the previous one.
 */
#include "core/math/SplineBasis.h"

#include "core/math/MathTypes.h"
#include "core/system/Log.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

template <class Real> SplineBasis<Real>::SplineBasis() : mQuantity(0), mDegree(0), mOpen(0), mUniform(0) {}

template <class Real> void SplineBasis<Real>::Clear()
{
    mQuantity = 0;
    mDegree = 0;
    mKnots.clear();
    // Compute allocates a derivative table when it finds it empty, so clearing them here is what
    // gives them the right size for the next basis.
    for (std::vector<Real>& table : mValues)
        table.clear();
}

template <class Real> bool SplineBasis<Real>::Prepare(int32_t count, int32_t degree)
{
    // Clearing before the checks leaves a refused basis empty rather than holding its former
    // knots.
    Clear();
    // The knot spacing is 1 / (count − degree), and the recursion needs at least
    // one span of positive length.
    if (degree < 1 || count <= degree || degree > MAX_DEGREE || count > MAX_QUANTITY) {
        LogError("SplineBasis::Create: %d control points cannot carry degree %d", count, degree);
        return false;
    }
    mQuantity = count;
    mDegree = degree;
    // Five control points of degree 3 give 9 knots and a table of 4 rows by 8 columns.
    mKnots.assign(static_cast<size_t>(count) + static_cast<size_t>(degree) + 1, Real(0));
    mValues[0].assign((static_cast<size_t>(degree) + 1) * (static_cast<size_t>(count) + static_cast<size_t>(degree)),
                      Real(0));
    return true;
}

template <class Real> bool SplineBasis<Real>::CreateUniform(int32_t count, int32_t degree, bool open)
{
    mUniform = 1;
    mOpen = open ? 1 : 0;
    if (!Prepare(count, degree))
        return false;
    const Real spacing = Real(1) / Real(count - degree);
    // Repeating each end knot degree + 1 times clamps the curve to its end points: count 5 and
    // degree 3 give 0, 0, 0, 0, 0.5, 1, 1, 1, 1.
    if (open) {
        for (int32_t i = 0; i <= degree; ++i)
            mKnots[i] = Real(0);
        for (int32_t i = degree + 1; i < count; ++i)
            mKnots[i] = Real(i - degree) * spacing;
        for (int32_t i = count; i <= count + degree; ++i)
            mKnots[i] = Real(1);
    } else {
        // The even spacing runs on past both ends: count 5 and degree 3 give −1.5 to 2.5 in steps
        // of 0.5, with 0 at index degree and 1 at index count.
        for (int32_t i = 0; i <= count + degree; ++i)
            mKnots[i] = Real(i - degree) * spacing;
    }
    return true;
}

template <class Real> bool SplineBasis<Real>::CreateFromKnots(int32_t count, int32_t degree, const Real* interiorKnots)
{
    mUniform = 0;
    mOpen = 1;
    if (!Prepare(count, degree))
        return false;
    // The span search relies on rising knots; a knot outside [0, 1] or below its
    // predecessor would make spans of negative length.
    Real previous = Real(0);
    for (int32_t i = 0; i < count - degree - 1; ++i) {
        const Real knot = interiorKnots[i];
        // Written as a negated test so that a NaN knot, which fails both comparisons, is refused
        // too.
        if (!(knot >= previous && knot <= Real(1))) {
            LogError("SplineBasis::Create: stored knot %d (%g) is out of order", i, static_cast<double>(knot));
            // Prepare has already set the quantity, so without this the basis would report itself
            // valid.
            Clear();
            return false;
        }
        previous = knot;
    }
    for (int32_t i = 0; i <= degree; ++i)
        mKnots[i] = Real(0);
    for (int32_t i = degree + 1; i < count; ++i)
        mKnots[i] = interiorKnots[i - degree - 1];
    for (int32_t i = count; i <= count + degree; ++i)
        mKnots[i] = Real(1);
    return true;
}

template <class Real> Real SplineBasis<Real>::GetKnot(int32_t i) const
{
    // Access index 0 is the first knot after the degree + 1 leading zeros; the upper bound below
    // keeps out the trailing ones.
    const int32_t index = i + mDegree + 1;
    if (!mUniform && mQuantity > 0 && index >= mDegree + 1 && index <= mQuantity - 1)
        return mKnots[index];
    return Math<Real>::MAX_REAL;
}

// Changes t in place, because the recursion in Compute has to use the clamped or wrapped value
// that belongs to the returned span.
template <class Real> int32_t SplineBasis<Real>::GetSpan(Real& t) const
{
    if (mOpen) {
        if (t <= Real(0)) {
            t = Real(0);
            return mDegree;
        }
        if (t >= Real(1)) {
            t = Real(1);
            return mQuantity - 1;
        }
    } else if (t < Real(0) || t >= Real(1)) {
        // Keeps the fractional part: −0.25 becomes 0.75 and 2.25 becomes 0.25.
        t -= std::floor(t);
    }
    // Must follow the wrap, since an infinite parameter minus its floor is NaN as well; converting
    // NaN to an integer below would be undefined.
    if (std::isnan(t))
        t = Real(0);

    int32_t span;
    if (mUniform) {
        // Equal spans allow a direct index: count 5, degree 3 and t = 0.6 give 3 + int(1.2) = 4.
        span = mDegree + static_cast<int32_t>(t * Real(mQuantity - mDegree));
    } else {
        // The last knot in degree … count at or below t (the knots rise).
        const Real* first = mKnots.data() + mDegree + 1;
        const Real* last = mKnots.data() + mQuantity + 1;
        // upper_bound finds the first knot above t, so with repeated knots the step back lands on
        // the last of the equals: in 0, 0, 0, 0.5, 0.5, 1, 1, 1 with degree 2, t = 0.5 gives span
        // 4.
        span = static_cast<int32_t>(std::upper_bound(first, last, t) - mKnots.data()) - 1;
    }
    // A wrapped parameter just below 0 rounds up to exactly 1, which would name the
    // span past the last control point; the last span gives the same point.
    if (span > mQuantity - 1)
        span = mQuantity - 1;
    if (span < mDegree)
        span = mDegree;
    return span;
}

template <class Real> void SplineBasis<Real>::Compute(Real t, int32_t order, int32_t& minIndex, int32_t& maxIndex) const
{
    if (mQuantity <= 0) {
        // A range of 0 to −1 makes a caller's loop over it run zero times.
        minIndex = 0;
        maxIndex = -1;
        return;
    }
    if (order < 0)
        order = 0;
    if (order > 3)
        order = 3;
    for (int32_t k = 1; k <= order; ++k)
        if (mValues[k].empty())
            mValues[k].assign(mValues[0].size(), Real(0));

    const int32_t columns = mQuantity + mDegree;
    const Real* knot = mKnots.data();
    Real* b0 = mValues[0].data();
    Real* b1 = mValues[1].data();
    Real* b2 = mValues[2].data();
    Real* b3 = mValues[3].data();
    auto at = [columns](Real* table, int32_t row, int32_t column) -> Real& { return table[row * columns + column]; };

    const int32_t i = GetSpan(t);
    // The degree-0 function of the span is 1 with zero derivatives. Row j is filled just in
    // columns i − j … i, so the other columns may hold values from an earlier parameter.
    at(b0, 0, i) = Real(1);
    if (order >= 1)
        at(b1, 0, i) = Real(0);
    if (order >= 2)
        at(b2, 0, i) = Real(0);
    if (order >= 3)
        at(b3, 0, i) = Real(0);

    // The two ends of each row: only one neighbour of the row below is non-zero.
    for (int32_t j = 1; j <= mDegree; ++j) {
        const Real a = t - knot[i];
        const Real b = knot[i + 1] - t;
        // Both differences contain the span from knot[i] to knot[i + 1], so they are positive when
        // that span has positive length.
        const Real p = Real(1) / (knot[i + j] - knot[i]);
        const Real q = Real(1) / (knot[i + 1] - knot[i - j + 1]);
        at(b0, j, i) = a * at(b0, j - 1, i) * p;
        at(b0, j, i - j) = b * at(b0, j - 1, i - j + 1) * q;
        if (order >= 1) {
            // Product rule: the factor a grows with t at rate 1 and b falls at rate 1, hence the
            // plus and the minus. Repeating it gives the factors 2 and 3 for the higher orders.
            // With degree 1, knots 0, 0, 0.5, 1, 1 and t = 0.25, both values are 0.5 and the
            // slopes 2 and −2.
            at(b1, j, i) = p * (a * at(b1, j - 1, i) + at(b0, j - 1, i));
            at(b1, j, i - j) = q * (b * at(b1, j - 1, i - j + 1) - at(b0, j - 1, i - j + 1));
        }
        if (order >= 2) {
            at(b2, j, i) = p * (a * at(b2, j - 1, i) + Real(2) * at(b1, j - 1, i));
            at(b2, j, i - j) = q * (b * at(b2, j - 1, i - j + 1) - Real(2) * at(b1, j - 1, i - j + 1));
        }
        if (order >= 3) {
            at(b3, j, i) = p * (a * at(b3, j - 1, i) + Real(3) * at(b2, j - 1, i));
            at(b3, j, i - j) = q * (b * at(b3, j - 1, i - j + 1) - Real(3) * at(b2, j - 1, i - j + 1));
        }
    }

    // The interior of each row.
    for (int32_t j = 2; j <= mDegree; ++j) {
        // These columns blend two neighbours of the row below, including its ends, which is why
        // the loop above has to finish first.
        for (int32_t k = i - j + 1; k < i; ++k) {
            const Real a = t - knot[k];
            const Real b = knot[k + j + 1] - t;
            const Real p = Real(1) / (knot[k + j] - knot[k]);
            const Real q = Real(1) / (knot[k + j + 1] - knot[k + 1]);
            at(b0, j, k) = a * at(b0, j - 1, k) * p + b * at(b0, j - 1, k + 1) * q;
            if (order >= 1)
                at(b1, j, k) = p * (a * at(b1, j - 1, k) + at(b0, j - 1, k)) +
                               q * (b * at(b1, j - 1, k + 1) - at(b0, j - 1, k + 1));
            if (order >= 2)
                at(b2, j, k) = p * (a * at(b2, j - 1, k) + Real(2) * at(b1, j - 1, k)) +
                               q * (b * at(b2, j - 1, k + 1) - Real(2) * at(b1, j - 1, k + 1));
            if (order >= 3)
                at(b3, j, k) = p * (a * at(b3, j - 1, k) + Real(3) * at(b2, j - 1, k)) +
                               q * (b * at(b3, j - 1, k + 1) - Real(3) * at(b2, j - 1, k + 1));
        }
    }

    // GetSpan returns at least the degree, so this cannot be negative; the range names degree + 1
    // functions.
    minIndex = i - mDegree;
    maxIndex = i;
}

template <class Real> Real SplineBasis<Real>::Get(const std::vector<Real>& table, int32_t i) const
{
    const int32_t columns = mQuantity + mDegree;
    if (table.empty() || i < 0 || i >= columns)
        return Real(0);
    return table[static_cast<size_t>(mDegree) * static_cast<size_t>(columns) + static_cast<size_t>(i)];
}

// The template bodies are in this source file, so another Real type needs an instantiation here
// and an extern declaration in the header.
template class SplineBasis<float>;
template class SplineBasis<double>;

} // namespace Ro3
